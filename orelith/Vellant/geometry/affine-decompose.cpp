// Decomposition and interpolation of 2-D affine transforms: two scales, an angle and what remains.
#include "geometry/transform-decompose.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kTwoPiFloat = 6.2831855f;

} // namespace

TN::DecomposedAffine TN::affine_decompose(const DRAffineTransform &affine)
{
    const float a = affine.a, b = affine.b, c = affine.c, d = affine.d;
    float sx = std::sqrt(a * a + b * b);
    float sy = std::sqrt(c * c + d * d);
    if (a * d - b * c < 0) {
        if (a < d)
            sx = -sx;
        else
            sy = -sy;
    }

    // Rows divided by their scales. A scale of 0 has nothing to divide: its row of the remaining matrix
    // becomes the unit row square to the other one (or the axis), so that the remaining matrix stays a
    // rotation and an animation from nothing grows without turning.
    DRAffineTransform m = affine;
    if (sx != 0 && sy != 0) {
        m = DRAffineTransformScale(affine, 1 / sx, 1 / sy);
    } else if (sx == 0 && sy == 0) {
        m = DRAffineTransform{1, 0, 0, 1, affine.tx, affine.ty};
    } else if (sx == 0) {
        const float rc = c / sy, rd = d / sy;
        m = DRAffineTransform{rd, -rc, rc, rd, affine.tx, affine.ty};
    } else {
        const float ra = a / sx, rb = b / sx;
        m = DRAffineTransform{ra, rb, -rb, ra, affine.tx, affine.ty};
    }

    const float angle = std::atan2(m.b, m.a);
    m = DRAffineTransformRotate(m, -angle);
    return DecomposedAffine{sx, sy, angle, m.a, m.b, m.c, m.d, m.tx, m.ty};
}

DRAffineTransform TN::affine_recompose(const DecomposedAffine &d)
{
    DRAffineTransform m = {d.a, d.b, d.c, d.d, d.tx, d.ty};
    m = DRAffineTransformRotate(m, d.angle);
    return DRAffineTransformScale(m, d.scale_x, d.scale_y);
}

DRAffineTransform TN::affine_interpolate(const DRAffineTransform &from, const DRAffineTransform &to, float fraction)
{
    DecomposedAffine f = affine_decompose(from);
    const DecomposedAffine t = affine_decompose(to);

    // Opposite flips: flip the start the other way round, by a half turn.
    if ((f.scale_x < 0 && t.scale_y < 0) || (f.scale_y < 0 && t.scale_x < 0)) {
        f.scale_x = -f.scale_x;
        f.scale_y = -f.scale_y;
        f.angle = float(f.angle < 0 ? f.angle + kPi : f.angle - kPi);
    }

    f.angle = std::fmod(f.angle, kTwoPiFloat);
    float to_angle = std::fmod(t.angle, kTwoPiFloat);
    // The shorter way round.
    if (std::fabs(f.angle - to_angle) > kPi) {
        if (f.angle > to_angle)
            f.angle = float(f.angle - kTwoPi);
        else
            to_angle = float(to_angle - kTwoPi);
    }

    const float *start = &f.scale_x;
    const float end[9] = {t.scale_x, t.scale_y, to_angle, t.a, t.b, t.c, t.d, t.tx, t.ty};
    DecomposedAffine r;
    float *result = &r.scale_x;
    for (int i = 0; i < 9; ++i)
        result[i] = start[i] + (end[i] - start[i]) * fraction;
    return affine_recompose(r);
}
