#ifndef ORELITH_GEOMETRY_SHAPE_BAND_STEP_H
#define ORELITH_GEOMETRY_SHAPE_BAND_STEP_H

// Walking the band lists of two shapes together (see shape.h for the words).

#include <climits>
#include <cstdint>

namespace TN {

// Moves each list whose next band starts first (both when they start together) onto that band and
// gives the row it starts at; INT_MAX, moving nothing, once either list has reached its terminator.
// `band_*` is the current band of a list, `next_*` the one after it.
inline int32_t shape_step_bands(const int32_t *&band_a, const int32_t *&next_a, const int32_t *&band_b,
                                const int32_t *&next_b)
{
    const int32_t ya = *next_a, yb = *next_b;
    if (ya == INT_MAX || yb == INT_MAX)
        return INT_MAX;
    if (ya <= yb) {
        band_a = next_a;
        next_a += next_a[1];
    }
    if (yb <= ya) {
        band_b = next_b;
        next_b += next_b[1];
    }
    return ya < yb ? ya : yb;
}

} // namespace TN

#endif
