// The back-end makers of the callbacks records, and the update-shape simplification.

#include "ogl/backends.h"

#include "ogl/context.h"
#include "render/update/update.h"

namespace TN {
namespace OGL {

void prepare_update_shape(Context *context, Render::Update *update)
{
    Shape *shape = update->update_shape();
    if (shape == nullptr || shape_is_empty(shape) || shape_is_single_rect(shape))
        return;
    const IntRect bounds = shape_get_bounds(shape);
    // A sparse region (covering at most half of its bounds) is kept and a dense one becomes its
    // bounds: drawing a few more pixels is cheaper than many clip passes, while a sparse region
    // saves more than its passes cost. So two rectangles covering 40 % of their bounds are kept and
    // two covering 60 % are replaced, deliberately, not the other way round.
    if (!(context->_effective_flags & kFeatureRectangles) &&
        double(bounds.width) * double(bounds.height) >= 2.0 * double(shape_area(shape)))
        return;
    Shape *simplified = bounds.is_empty() ? shape_retain(shape_empty()) : shape_new_rect(bounds);
    update->set_shape(simplified);
    shape_release(simplified);
}

} // namespace OGL
} // namespace TN
