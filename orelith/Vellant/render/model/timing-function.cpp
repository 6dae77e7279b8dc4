#include "render/model/timing-function.h"

#include <cmath>

namespace TN {
namespace Render {

namespace {

constexpr int kNewtonSteps = 8;
constexpr double kFlatSlope = 1e-6;
// From [0, 1], 64 halvings leave an interval far below any float parameter's step.
constexpr int kMaxHalvings = 64;

// One coordinate of the curve as a polynomial: ((a t + b) t + c) t.
struct Cubic {
    Cubic(float p1, float p2) : c(3.0 * p1), b(3.0 * (double(p2) - p1) - c), a(1.0 - c - b) {}

    double value(double t) const { return ((a * t + b) * t + c) * t; }
    double slope(double t) const { return (3.0 * a * t + 2.0 * b) * t + c; }

    double c, b, a;
};

// The parameter at which the cubic takes the value v.
double solve(const Cubic &curve, double v, double epsilon)
{
    double t = v;
    for (int step = 0; step < kNewtonSteps; ++step) {
        const double error = curve.value(t) - v;
        if (std::fabs(error) < epsilon)
            return t;
        const double slope = curve.slope(t);
        if (std::fabs(slope) < kFlatSlope)
            break;
        t -= error / slope;
    }
    t = v;
    if (t < 0)
        return 0;
    if (t > 1)
        return 1;
    double lo = 0, hi = 1;
    for (int halving = 0; lo < hi && halving < kMaxHalvings; ++halving) {
        const double found = curve.value(t);
        if (std::fabs(found - v) < epsilon)
            break;
        if (v > found)
            lo = t;
        else
            hi = t;
        t = (hi - lo) * 0.5 + lo;
    }
    return t;
}

} // namespace

double timing_function_value(const float points[4], double x, double epsilon)
{
    const Cubic xs(points[0], points[2]), ys(points[1], points[3]);
    const float t = float(solve(xs, x, epsilon));
    return ys.value(t);
}

double timing_function_inverse(const float points[4], double y, double epsilon)
{
    const Cubic xs(points[0], points[2]), ys(points[1], points[3]);
    const float t = float(solve(ys, y, epsilon));
    return xs.value(t);
}

} // namespace Render
} // namespace TN
