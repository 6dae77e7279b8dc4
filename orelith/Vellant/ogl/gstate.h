#ifndef ORELITH_OGL_GSTATE_H
#define ORELITH_OGL_GSTATE_H

#include "geometry/shape.h"

#include <Orelith/TNTransform3D.h>

#include <cstdint>

namespace TN {
namespace Render {
class Filter;
}
namespace OGL {

// A user clip plane: points with a x + b y + d w < 0 are cut away (z is not used). Lists are made in
// the frame arena.
struct ClipPlane {
    ClipPlane *next;
    uint32_t index;
    float a, b, c, d;
};

// A linear colour ramp over a shape: points are mapped through the transform, then
// t = ((x - x0) dx + (y - y0) dy) k selects between the two colours (vertex byte order).
struct Gradient {
    TNTransform3D transform;
    uint32_t color0, color1;
    float x0, y0, dx, dy, k;
};

// The drawing state in force: clip, transform, colour treatment and blend mode. Gstates are made on
// the stack or in the frame arena and chained through previous while they are current; nothing here
// is owned.
struct Gstate {
    Gstate *previous;
    Shape *clip;                        // clip region, not owned
    ClipPlane *clip_planes;             // null or a list
    const TNTransform3D *transform;
    const Render::Filter *color_filter; // applied by the primitives, or null
    uint32_t modulation_color;          // packed colour; 0xffffffff = none
    uint8_t shade;                      // multiplies red, green and blue; 255 = none
    uint8_t blend_mode;                 // low 4 bits: blend mode (ogl/primitive.h)
    uint8_t translation_only;           // the transform is a pure translation
    uint8_t axis_aligned;               // regions and occlusion tests hold under this gstate
    uint8_t opacity;                    // multiplies gradient colours; 255 = none
    const Gradient *gradient;           // colours of shapes drawn under this gstate, or null
};

} // namespace OGL
} // namespace TN

#endif
