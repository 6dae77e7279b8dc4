// Regions: an immutable pixman region and its canonical band words.
#pragma once

#include <Dravia/DRRegion.h>

#include <pixman.h>

#include <atomic>
#include <vector>

struct DRSRegion
{
    std::atomic<int32_t> count{1};
    pixman_region32_t region;
    std::vector<int32_t> words;
};

namespace dr {

// Coordinates of every region lie within [region_min, region_max], so that every width and height fits
// in 31 bits; the range holds the integer infinite rectangle (origin -2^30, size 2^31 - 1).
constexpr int32_t region_min = -(1 << 30);
constexpr int32_t region_max = (1 << 30) - 1;

// The outwards rounded, clamped rectangle; false when it has no area.
bool enclosing_box(const DRRect &rect, pixman_box32_t &box);
// A region taking ownership of `region` (which it finalises on failure); null when memory is short.
DRSRegionRef adopt_region(pixman_region32_t &region);

} // namespace dr
