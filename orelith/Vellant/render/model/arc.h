#ifndef ORELITH_RENDER_MODEL_ARC_H
#define ORELITH_RENDER_MODEL_ARC_H

#include <Dravia/DRGeometry.h>

// The arc along which a basic animation of a two-component value moves when it has a start or
// end angle, with the fast polynomial sine and cosine it uses (all in floats, rounded after
// every step). Pure functions, safe on any thread.

namespace TN {
namespace Render {

// x wrapped into -pi..pi; x itself when already inside.
float wrap_angle(float x);

// Polynomial sine and cosine for -pi..pi.
float sin_approx(float x);
float cos_approx(float x);

// The point at fraction t of a quadratic curve from `from` to `to` whose control point is where
// the tangents meet: the start tangent is the chord turned by the start angle, the end tangent
// the reversed chord turned by the end angle. Opposite angles give a symmetric arc; a positive
// start angle bends the curve to the left of travel with the y axis up. Tangents that never
// meet (equal angles, or from equal to to) give the straight line.
void interpolate_arc(float start_angle, float end_angle, double t, DRPoint from, DRPoint to, DRPoint *out);

} // namespace Render
} // namespace TN

#endif
