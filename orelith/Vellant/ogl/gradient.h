#ifndef ORELITH_OGL_GRADIENT_H
#define ORELITH_OGL_GRADIENT_H

// Drawing the colour ramp of a gradient layer over its bounds: "axial" along the axis from the
// start point to the end point (unit coordinates of the bounds), "radial" by the distance from the
// start point, measured in units of the axis on each of x and y. Other types draw nothing.
//
// Runs on the renderer's thread during a frame.

#include "ogl/layer.h"
#include "ogl/shape.h"

namespace TN {
namespace Render {
class GradientLayer;
}
namespace OGL {

class Context;

// Fills the record's bounds (corner radius, edge mask, pixel alignment) with the ramp under the
// current gstate. Nothing without a ramp (no stops, or no memory) or when the bounds miss the clip.
// A zero-length axis gives every pixel the first stop's colour. Leaves unit 0 unbound, its texcoord
// mode plain, the combiner at 0 and blending off.
void render_gradient(Context *context, Layer *record, Render::GradientLayer *gradient);

// The per-vertex texcoords of an axial ramp, for QuadDesc::vertex_callback: a vertex at unit
// position p of the bounds gets u = u0 + (u1 - u0) ((p - s) . d) / |d|^2 on unit 0 (u0 when d is 0).
struct AxialTexcoords {
    float bounds[4];        // x, y, width, height of the layer's bounds
    float start[2];         // s
    float axis[2];          // d = end - start
    float range[2];         // u0, u1: the ramp's texel range
};
void axial_texcoords(const QuadDesc *desc, Vertex *vertices, uint32_t count);

// The radial texcoords at the bounds' corners x0 y0 x1 y1, so that unit position p gets (s - p) / d
// per axis; all 0 when dx or dy is 0.
void radial_texcoords(const float start[2], const float end[2], float out[4]);

} // namespace OGL
} // namespace TN

#endif
