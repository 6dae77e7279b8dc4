/*
 * Finds a point on a curved path between two points. interpolate_arc wraps both angles, turns the
 * chord and the reversed chord by them to get two tangents, and uses their crossing as the control
 * point of a quadratic curve. Wrapping comes first because the polynomials are meant for -pi..pi.
 */
#include "render/model/arc.h"

#include <cmath>

namespace TN {
namespace Render {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kOneOverTwoPi = 0.15915494f;

// (x, y) turned by the angle whose sine and cosine are given.
DRPoint turned(float x, float y, float sine, float cosine)
{
    return DRPoint{x * cosine - y * sine, x * sine + y * cosine};
}

} // namespace

float wrap_angle(float x)
{
    if (!(x < -kPi || x > kPi))
        return x;
    // Measured in whole turns from -pi, so dropping the whole part wraps x: 4 gives a = 1.137,
    // fraction 0.137 and the result -2.283.
    const float a = x * kOneOverTwoPi + 0.5f;
    const float fraction = a - std::floor(a);
    return fraction * kTwoPi - kPi;
}

float sin_approx(float x)
{
    const float x2 = x * x;
    return x * (0.9844168f - x2 * (0.1534627f - 0.0054653967f * x2));
}

float cos_approx(float x)
{
    const float x2 = x * x;
    return 0.99860674f - x2 * (0.4953497f - x2 * (0.03922769f - 0.000969668f * x2));
}

void interpolate_arc(float start_angle, float end_angle, double t, DRPoint from, DRPoint to, DRPoint *out)
{
    const float a0 = wrap_angle(start_angle), a1 = wrap_angle(end_angle);
    const float dx = to.x - from.x, dy = to.y - from.y;
    const DRPoint u = turned(dx, dy, sin_approx(a0), cos_approx(a0));
    const DRPoint v = turned(-dx, -dy, sin_approx(a1), cos_approx(a1));
    // Solves from + k u = to + m v for k. A zero divisor makes k infinite or not a number, which
    // selects the chord's midpoint below.
    const float k = ((from.y - to.y) * v.x - (from.x - to.x) * v.y) / (u.x * v.y - v.x * u.y);
    DRPoint control;
    if (std::isfinite(k))
        control = DRPoint{from.x + k * u.x, from.y + k * u.y};
    else
        control = DRPoint{from.x + dx * 0.5f, from.y + dy * 0.5f};
    const float f = float(t), g = 1 - f;
    const float w0 = g * g, w1 = 2 * f * g, w2 = f * f;
    out->x = w0 * from.x + w1 * control.x + w2 * to.x;
    out->y = w0 * from.y + w1 * control.y + w2 * to.y;
}

} // namespace Render
} // namespace TN
