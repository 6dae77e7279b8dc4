#ifndef ORELITH_RENDER_MODEL_TIMING_FUNCTION_H
#define ORELITH_RENDER_MODEL_TIMING_FUNCTION_H

// The cubic timing function that shapes an animation's progress: the Bezier curve from (0, 0) to
// (1, 1) with the control points (x1, y1) and (x2, y2), given as four floats {x1, y1, x2, y2}.
//
// Solving finds the curve parameter for one coordinate by Newton's method (at most 8 steps),
// then by bisection when Newton does not settle; the parameter found is narrowed to a float
// before the other coordinate is evaluated. The bisection stops after a bounded number of
// halvings, so an epsilon below what doubles can resolve still ends. Callers pass
// epsilon = 1 / (200 x duration in seconds), keeping the error under 1/200 of a second.
// Pure functions, safe on any thread.

namespace TN {
namespace Render {

// y at x: the parameter t with x(t) = x, then y(t).
double timing_function_value(const float points[4], double x, double epsilon);

// x at y: the parameter t with y(t) = y, then x(t).
double timing_function_inverse(const float points[4], double y, double epsilon);

} // namespace Render
} // namespace TN

#endif
