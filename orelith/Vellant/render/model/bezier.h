#ifndef ORELITH_RENDER_MODEL_BEZIER_H
#define ORELITH_RENDER_MODEL_BEZIER_H

#include <Dravia/DRGeometry.h>

// Cubic Bezier arithmetic shared by render paths and the keyframe animations that move along
// them. Everything is computed in doubles. Pure functions, safe on any thread.

namespace TN {
namespace Render {

struct CurvePoint {
    double x, y;
};

// The point at parameter t of the curve P0, P1, P2, P3, narrowed to floats.
DRPoint bezier_point(const CurvePoint curve[4], double t);

// The direction of the curve's tangent at t, in radians (atan2 of the derivative).
double bezier_angle(const CurvePoint curve[4], double t);

// The curve's length by adaptive halving: a piece whose control polygon exceeds its chord by no
// more than tolerance (scaled down with each halving) counts as the mean of the two. Pieces are
// never halved more than 29 times. A leg whose length is not a number counts as 0.
double bezier_length(const CurvePoint curve[4], double tolerance);

} // namespace Render
} // namespace TN

#endif
