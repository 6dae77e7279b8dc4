#ifndef ORELITH_GEOMETRY_PROJECTION_H
#define ORELITH_GEOMETRY_PROJECTION_H

#include <cmath>

namespace TN {

// The factor that brings a homogeneous coordinate back to w = 1. A w within 1e-6 of 1 is used as it is
// (multiplied, not divided: the error is below the float resolution of the coordinates that matter);
// a w at or behind the eye gives HUGE_VAL, so that the point lands at infinity.
inline float projection_factor(float w)
{
    if (std::fabs(w - 1.0f) < 1e-6)
        return w;
    if (w > 0)
        return 1 / w;
    return float(HUGE_VAL);
}

} // namespace TN

#endif
