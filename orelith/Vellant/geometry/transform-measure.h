#ifndef ORELITH_GEOMETRY_TRANSFORM_MEASURE_H
#define ORELITH_GEOMETRY_TRANSFORM_MEASURE_H

#include <Orelith/TNTransform3D.h>

namespace TN {

// True when t maps axis-aligned rectangles to axis-aligned rectangles (quarter turns included): no
// perspective in x or y, m44 of 1, and either no shear terms or no diagonal terms (within 1e-6).
bool transform_is_rectilinear(const TNTransform3D &t);

// The lengths of the images of the x and y unit vectors (divided by m44) and their mean; exactly 1
// when both squared lengths are exactly 1. Either out pointer may be null.
float transform_get_scale(const TNTransform3D &t, float *x_scale = nullptr, float *y_scale = nullptr);

// The reciprocals of those lengths.
void transform_get_inverse_scale(const TNTransform3D &t, float *x_scale, float *y_scale);

// destination may be source.
void transform_transpose(TNTransform3D *destination, const TNTransform3D *source);

} // namespace TN

#endif
