#ifndef ORELITH_GEOMETRY_TRANSFORM_DECOMPOSE_H
#define ORELITH_GEOMETRY_TRANSFORM_DECOMPOSE_H

// Transforms taken apart into scale, shear, rotation, translation and perspective, so that animations
// interpolate those instead of matrix elements.

#include <Orelith/TNTransform3D.h>

#include <cstdint>

namespace TN {

struct DecomposedTransform {
    double scale_x, scale_y, scale_z;
    double shear_xy, shear_xz, shear_yz;
    double translation_x, translation_y, translation_z;
    double perspective_x, perspective_y, perspective_z, perspective_w;
    // Euler angles in radians (x, y, z) or a quaternion (x, y, z, w).
    double rotation_x, rotation_y, rotation_z, rotation_w;
    uint8_t quaternion;
};

struct DecomposedAffine {
    float scale_x, scale_y, angle;
    float a, b, c, d, tx, ty;
};

// False (d untouched) when t has no decomposition: m44 of 0 or a singular upper part. The transform is
// taken divided by m44, which maps points the same way once they are projected.
bool transform_decompose(const TNTransform3D &t, DecomposedTransform *d, bool quaternion);
void transform_recompose(TNTransform3D *t, const DecomposedTransform &d);
// fraction 0 gives from, 1 gives to; when an end has no decomposition (a scale of 0, say) the elements
// are interpolated one by one.
void transform_interpolate(TNTransform3D *out, const TNTransform3D &from, const TNTransform3D &to, double fraction);
// Spherical interpolation along the shorter arc.
void quaternion_slerp(double fraction, const double to[4], const double from[4], double out[4]);
double transform_determinant(const TNTransform3D &t);

DecomposedAffine affine_decompose(const DRAffineTransform &affine);
DRAffineTransform affine_recompose(const DecomposedAffine &d);
DRAffineTransform affine_interpolate(const DRAffineTransform &from, const DRAffineTransform &to, float fraction);

} // namespace TN

#endif
