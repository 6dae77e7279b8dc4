/*
 * Keeps the live count of surfaces in step from constructor to destructor and logs a surface as
 * its id in hex with its pixel size.
 */
#include "render/images/surface.h"

#include "x-log.h"

namespace TN {
namespace Render {

Surface::Surface(uint32_t surface_id, uint32_t width, uint32_t height, DRColorSpaceRef space)
    : Texture(width, height, space), _surface_id(surface_id)
{
    live_count_add(type_number, 1);
}

Surface::~Surface()
{
    live_count_add(type_number, -1);
}

void Surface::show(int, uint32_t)
{
    x_log("(surface %x [%d %d])", _surface_id, int(width()), int(height()));
}

} // namespace Render
} // namespace TN
