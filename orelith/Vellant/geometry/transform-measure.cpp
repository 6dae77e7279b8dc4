/*
 * Answers questions about a transform from its matrix elements alone; the two scale functions
 * share squared row lengths, so that an unscaled transform is recognised before a square root is
 * taken.
 */
#include "geometry/transform-measure.h"

#include <cmath>

namespace {

bool near_zero(float v)
{
    return std::fabs(v) < 1e-6;
}

void squared_scales(const TNTransform3D &t, float &sx2, float &sy2)
{
    sx2 = t.m11 * t.m11 + t.m12 * t.m12;
    sy2 = t.m21 * t.m21 + t.m22 * t.m22;
    if (t.m44 != 1) {
        // Squared because the lengths are: m11 = 3, m12 = 4 and m44 = 2 give 25 / 4 = 6.25, a
        // scale of 2.5.
        const float k = 1 / (t.m44 * t.m44);
        sx2 *= k;
        sy2 *= k;
    }
}

} // namespace

bool TN::transform_is_rectilinear(const TNTransform3D &t)
{
    if (!near_zero(t.m14) || !near_zero(t.m24) || !near_zero(t.m44 - 1.0f))
        return false;
    return (near_zero(t.m12) && near_zero(t.m21)) || (near_zero(t.m11) && near_zero(t.m22));
}

float TN::transform_get_scale(const TNTransform3D &t, float *x_scale, float *y_scale)
{
    float sx2, sy2;
    squared_scales(t, sx2, sy2);
    float sx = 1, sy = 1;
    if (!(sx2 == 1 && sy2 == 1)) {
        sx = std::sqrt(sx2);
        sy = std::sqrt(sy2);
    }
    if (x_scale)
        *x_scale = sx;
    if (y_scale)
        *y_scale = sy;
    return sx2 == 1 && sy2 == 1 ? 1.0f : (sx + sy) / 2;
}

// Both pointers are required here. A row of length 0 gives infinity.
void TN::transform_get_inverse_scale(const TNTransform3D &t, float *x_scale, float *y_scale)
{
    float sx2, sy2;
    squared_scales(t, sx2, sy2);
    if (sx2 == 1 && sy2 == 1) {
        *x_scale = 1;
        *y_scale = 1;
        return;
    }
    *x_scale = 1 / std::sqrt(sx2);
    *y_scale = 1 / std::sqrt(sy2);
}

void TN::transform_transpose(TNTransform3D *destination, const TNTransform3D *source)
{
    // Copied first, or the in-place case would read elements already overwritten.
    const TNTransform3D s = *source;
    const float *in = &s.m11;
    float *out = &destination->m11;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = in[4 * j + i];
}
