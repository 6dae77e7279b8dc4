#ifndef ORELITH_OGL_LAYER_PATTERN_H
#define ORELITH_OGL_LAYER_PATTERN_H

// A layer's background or border drawn with a pattern instead of a colour. Runs during a frame,
// under the layer's gstate.

#include "ogl/shape.h"

#include <cstdint>

namespace TN {
namespace Render {
class Object;
}
namespace OGL {

class Context;
struct Layer;

// Fills the layer's bounds (border: strokes them) with pattern (a Render::Pattern; anything else
// draws nothing) tinted by the gstate's colour. With a corner radius, edges off the grid under an
// edge mask, a pattern matrix that is not rectilinear, or for a border, the pattern goes through a
// mask surface that the shape was drawn into; otherwise it is tiled directly. align holds the
// bounds' alignment bits. Debug tints as for colour fills.
void fill_layer_pattern(Context *context, Layer *record, const FloatRect &bounds, uint32_t align,
                        Render::Object *pattern, bool border);

} // namespace OGL
} // namespace TN

#endif
