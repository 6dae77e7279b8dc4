#include "objects/timing-function-object.h"

#include "objects/interface-class.h"
#include "x-truncate.h"

namespace TN {

bool timing_functions_equal(OBTypeRef a, OBTypeRef b)
{
    const float *p = static_cast<const TNXTimingFunction *>(a)->points;
    const float *q = static_cast<const TNXTimingFunction *>(b)->points;
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == q[3];
}

OBHashCode hash_timing_function(OBTypeRef object)
{
    const float *p = static_cast<const TNXTimingFunction *>(object)->points;
    float h = p[0] * 1024.0f + p[1] * 1024.0f;
    h = h + p[2] * 1024.0f;
    h = h + p[3] * 1024.0f;
    return OBHashCode(x_truncate_i32(h));
}

const OBRuntimeClassRecord kTimingFunctionClassRecord = {
    0, "TNXTimingFunction", nullptr, nullptr, nullptr, timing_functions_equal, hash_timing_function,
    interface_copy_formatting_description, interface_copy_description,
};

} // namespace TN
