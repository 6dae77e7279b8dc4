#ifndef ORELITH_OGL_PATTERN_FILL_H
#define ORELITH_OGL_PATTERN_FILL_H

// The tiled fill of a rectangle with a render pattern's cell: layer backgrounds and borders whose
// colour is a pattern. Runs during a frame, under the gstate in force.

#include "geometry/int-rect.h"
#include "ogl/shape.h"

#include <cstdint>

namespace TN {
namespace Render {
class Pattern;
}
namespace OGL {

class Context;
struct Layer;

// Tiles pattern's cell over fill (layer coordinates, x y width height) with the state colour.
//   device    the fill's enclosing rectangle on the target;
//   record    supplies the layer node's flip flag (may be null: no flip of its own);
//   opaque    whether the caller's colour is opaque.
// Without a cell the rectangle is filled flat; a cell that cannot be bound, a visible rectangle
// that is infinite, or a drawing transform that cannot be inverted draws nothing. Leaves blending
// off, combiner 0 and unit 0 unbound.
void draw_image(Context *context, const IntRect &device, const Render::Pattern *pattern, const Layer *record,
                const FloatRect &fill, bool opaque);

// One cell along an axis cut to the fill: its extent and the fractions of the texcoord range it
// keeps.
struct PatternSpan {
    float x0, x1;
    float t0, t1;
};
// The cells along one axis over [visible0, visible1) meeting [fill0, fill1): one step wide from
// floor(visible0 / step) x step, each cut to the fill; a step of exactly 1 (and, as nothing else
// would be drawable, a step that is zero, negative or not finite) gives one cell stretched over
// the fill. Writes at most capacity spans; returns how many there are.
uint32_t pattern_spans(float visible0, float visible1, float fill0, float fill1, float step, PatternSpan *out,
                       uint32_t capacity);

} // namespace OGL
} // namespace TN

#endif
