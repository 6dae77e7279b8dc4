/*
 * Supplies the pieces from which the classes' show methods build a nested dump, plus a table of
 * live objects; the matrix helpers start their own line and close their own parenthesis, while an
 * enclosing item is closed by its caller.
 */
#include "render/model/show.h"

#include "geometry/host-time.h"
#include "render/model/object.h"
#include "x-log.h"

namespace TN {
namespace Render {

void show_indent(int level)
{
    // The width pads an empty string: level 3 gives a line break and six spaces. Negative levels
    // count as 0.
    x_log("\n%*s", level > 0 ? 2 * level : 0, "");
}

void show_object(Object *object, int level, uint32_t flags)
{
    if (object)
        object->show(level, flags);
    else
        x_log("()");
}

void show_matrix(int level, const float m[16], const char *name)
{
    show_indent(level + 1);
    x_log("(%s [%g %g %g %g; %g %g %g %g; %g %g %g %g; %g %g %g %g])", name, m[0], m[1], m[2], m[3],
          m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
}

void show_affine(int level, const float a[6], const char *name)
{
    show_indent(level + 1);
    x_log("(%s [%g %g %g %g %g %g])", name, a[0], a[1], a[2], a[3], a[4], a[5]);
}

void show_string(OBStringRef string)
{
    char buffer[512];
    if (string && OBStringGetCString(string, buffer, sizeof buffer, kOBStringEncodingDefault8Bit))
        x_log("%s", buffer);
}

void show_statistics()
{
    x_log("\n** Render objects at time %f **\n\n", TN::host_time_to_seconds(TN::current_host_time()));
    x_log("%20s %s\n", "TYPE", "COUNT");
    for (uint32_t type = 0; type < kObjectTypeCount; ++type) {
        // Counters may change while the loop runs, so the rows need not describe one instant.
        const int32_t count = live_object_counts[type].load(std::memory_order_relaxed);
        if (count != 0)
            x_log("%20s %d\n", type_name(type), count);
    }
}

} // namespace Render
} // namespace TN
