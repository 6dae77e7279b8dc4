// Enumeration of a region's rectangles, read from its band words: one rectangle per span, bands from
// top to bottom and spans from left to right.
#include "region.h"

#include <new>

// Walks a region's band words with a cursor: band indexes the band's first word and span the next
// x pair within it, starting at 2 to skip the y and length words. The enumerator holds a reference
// on the region until it is released. Returned pointers refer to current, so the next rectangle
// overwrites the last.
struct DRSRegionEnumeratorState
{
    DRSRegionRef region;
    size_t band;
    size_t span;
    DRRect current;
};

extern "C" {

DR_EXPORT DRSRegionEnumeratorRef DRSRegionEnumerator(DRSRegionRef region)
{
    if (region == nullptr)
        return nullptr;
    auto *e = new (std::nothrow) DRSRegionEnumeratorState{DRSRetainRegion(region), 0, 2, DRRectNull};
    if (e == nullptr)
        DRSReleaseRegion(region);
    return e;
}

DR_EXPORT const DRRect *DRSNextRect(DRSRegionEnumeratorRef e)
{
    if (e == nullptr)
        return nullptr;
    const std::vector<int32_t> &w = e->region->words;
    while (e->band + 1 < w.size()) {
        const int32_t n = w[e->band + 1];
        if (e->span + 1 < size_t(n)) {
            const size_t next = e->band + size_t(n);
            // A band stores no bottom; it ends where the next one starts.
            const int32_t y = w[e->band], bottom = w[next];
            const int32_t x0 = w[e->band + e->span], x1 = w[e->band + e->span + 1];
            e->span += 2;
            e->current = DRRectMake(DRFloat(x0), DRFloat(y), DRFloat(int64_t(x1) - x0), DRFloat(int64_t(bottom) - y));
            return &e->current;
        }
        // The final INT_MAX has no length word after it, which ends the loop.
        e->band += size_t(n);
        e->span = 2;
    }
    return nullptr;
}

DR_EXPORT void DRSReleaseRegionEnumerator(DRSRegionEnumeratorRef e)
{
    if (e == nullptr)
        return;
    DRSReleaseRegion(e->region);
    delete e;
}

}
