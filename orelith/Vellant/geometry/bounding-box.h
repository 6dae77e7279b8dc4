#ifndef ORELITH_GEOMETRY_BOUNDING_BOX_H
#define ORELITH_GEOMETRY_BOUNDING_BOX_H

namespace TN {

// Grows [low, high] to take in v: the first value starts the range, later values lower the minimum when
// smaller, else raise the maximum when larger, so a NaN after the first never changes the range.
inline void extend_range(float v, float &low, float &high)
{
    if (v < low)
        low = v;
    else if (v > high)
        high = v;
}

} // namespace TN

#endif
