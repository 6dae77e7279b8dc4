// Regions backed by pixman. pixman keeps its boxes y-x banded with equal bands coalesced; the band words
// are derived from them once, at creation, so every region hands out canonical data.
#include "region.h"

#include "dr-guard.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace dr {

namespace {

// Builds immutable-style region objects from rectangles, serialized words or other regions, and
// answers queries on them. Rectangles are rounded outward to integer boxes within region_min and
// region_max, pixman does the set operations, and adopt_region turns each resulting pixman region
// into a counted object with its band words. Hit tests and bounds read the pixman side, while
// equality and data export read the words. Operations leave their operands alone and return a new
// region, or null on failure, which the caller has to release.
int32_t clamp_coordinate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v < region_min)
        return region_min;
    if (v > region_max)
        return region_max;
    return int32_t(v);
}

// Appends the band words of the region's boxes: spans that touch are joined, a band equal to the one
// right above it extends that band, and a gap between boxes gets an empty band.
void build_words(const pixman_region32_t &region, std::vector<int32_t> &words)
{
    int count = 0;
    const pixman_box32_t *boxes = pixman_region32_rectangles(const_cast<pixman_region32_t *>(&region), &count);
    // Each band is its y, its length in words including these two, then x pairs. A single box from
    // (0, 0) to (10, 5) yields INT_MIN 2, 0 4 0 10, 5 2, INT_MAX; an empty region yields just
    // INT_MIN 2 INT_MAX.
    words.assign({INT_MIN, 2});
    std::vector<int32_t> previous, spans;
    bool have_previous = false;
    int32_t previous_end = 0;
    for (int i = 0; i < count;) {
        const int32_t y1 = boxes[i].y1, y2 = boxes[i].y2;
        spans.clear();
        for (; i < count && boxes[i].y1 == y1; ++i) {
            if (!spans.empty() && spans.back() >= boxes[i].x1)
                spans.back() = std::max(spans.back(), boxes[i].x2);
            else {
                spans.push_back(boxes[i].x1);
                spans.push_back(boxes[i].x2);
            }
        }
        // The empty band closes the one above. Without it, that band would appear to run down to
        // y1, since bottoms are implied by the next y.
        if (have_previous && y1 != previous_end) {
            words.push_back(previous_end);
            words.push_back(2);
            previous.clear();
        }
        // When the band is skipped, only previous_end moves on, so the earlier words cover both
        // heights.
        if (!(have_previous && y1 == previous_end && spans == previous)) {
            words.push_back(y1);
            words.push_back(int32_t(2 + spans.size()));
            words.insert(words.end(), spans.begin(), spans.end());
            previous = spans;
        }
        have_previous = true;
        previous_end = y2;
    }
    if (have_previous) {
        // The last band with spans needs an explicit bottom edge before the terminator.
        words.push_back(previous_end);
        words.push_back(2);
    }
    words.push_back(INT_MAX);
}

// Boxes of well-formed band words; false for anything malformed.
bool parse_words(const int32_t *words, size_t count, std::vector<pixman_box32_t> &boxes)
{
    // Three words are the minimum, which is the empty region. The terminator is checked here so
    // that the loop can stop just short of it.
    if (count < 3 || words[0] != INT_MIN || words[1] != 2 || words[count - 1] != INT_MAX)
        return false;
    size_t pos = 2;
    int64_t previous_y = INT_MIN;
    const int32_t *previous_band = nullptr;
    while (pos < count - 1) {
        if (pos + 1 >= count - 1)
            return false;
        const int32_t y = words[pos], n = words[pos + 1];
        // The length counts the y and itself, so it is even and at least 2, and it may not reach
        // into the terminator. Requiring at least 2 also guarantees that the loop advances.
        if (y <= previous_y || y == INT_MAX || n < 2 || (n & 1) != 0 || size_t(n) > count - 1 - pos)
            return false;
        if (y < region_min || y > region_max)
            return false;
        // Span ends lie after their starts; a span may touch the one before it but not overlap it.
        for (int32_t k = 2; k < n; ++k) {
            const int32_t x = words[pos + k];
            if (x < region_min || x > region_max)
                return false;
            // Odd k is a span's end and must exceed its start; even k is a start and may equal the
            // previous end. So 0 5 5 9 passes, while 0 5 4 9 fails.
            if (k > 2 && ((k & 1) != 0 ? x <= words[pos + k - 1] : x < words[pos + k - 1]))
                return false;
        }
        // Boxes are emitted one band late, because this band's y is the bottom of the previous
        // one.
        if (previous_band != nullptr) {
            const int32_t pn = previous_band[1];
            for (int32_t k = 2; k + 1 < pn; k += 2)
                boxes.push_back(pixman_box32_t{previous_band[k], previous_band[0], previous_band[k + 1], y});
        }
        previous_band = words + pos;
        previous_y = y;
        pos += size_t(n);
    }
    // The band that runs to the terminator must be empty: it has no bottom edge.
    return previous_band == nullptr || previous_band[1] == 2;
}

} // namespace

// Returns false when no integer box with area remains; box is then not to be used. Otherwise it
// covers the input completely within the coordinate limits: edges 0.5 and 1.5 become 0 and 2.
bool enclosing_box(const DRRect &input, pixman_box32_t &box)
{
    if (DRRectIsEmpty(input))
        return false;
    const DRRect r = DRRectStandardize(input);
    double x0 = r.origin.x, y0 = r.origin.y;
    double x1 = double(r.origin.x) + r.size.width, y1 = double(r.origin.y) + r.size.height;
    // Infinity is judged by size alone, so an origin of 0 would otherwise leave out the negative
    // half.
    if (DRRectIsInfinite(r)) {
        x0 = y0 = region_min;
        x1 = y1 = region_max;
    }
    box.x1 = clamp_coordinate(std::floor(x0));
    box.y1 = clamp_coordinate(std::floor(y0));
    box.x2 = clamp_coordinate(std::ceil(x1));
    box.y2 = clamp_coordinate(std::ceil(y1));
    // A rectangle wholly beyond a limit has both edges clamped to the same value and is rejected
    // here.
    return box.x1 < box.x2 && box.y1 < box.y2;
}

// Takes over the pixman region on success and failure alike: callers must neither use nor finish
// it afterwards. The structure is copied bitwise, so its box storage then belongs to the result.
DRSRegionRef adopt_region(pixman_region32_t &region)
{
    auto *result = new (std::nothrow) DRSRegion;
    if (result == nullptr) {
        pixman_region32_fini(&region);
        return nullptr;
    }
    result->region = region;
    // The vectors in build_words can throw, and the exception must not pass through the C entry
    // points.
    try {
        build_words(result->region, result->words);
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        pixman_region32_fini(&result->region);
        delete result;
        return nullptr;
    }
    return result;
}

} // namespace dr

using dr::adopt_region;

namespace {

// A null box means an empty region, which lets callers turn a rectangle without area into a valid
// operand.
DRSRegionRef region_with_box(const pixman_box32_t *box)
{
    pixman_region32_t r;
    if (box == nullptr)
        pixman_region32_init(&r);
    else
        pixman_region32_init_rect(&r, box->x1, box->y1, uint32_t(box->x2 - box->x1), uint32_t(box->y2 - box->y1));
    return adopt_region(r);
}

using Operation = pixman_bool_t (*)(pixman_region32_t *, const pixman_region32_t *, const pixman_region32_t *);

// Writes into a fresh region, so both operands stay unchanged; on failure that region is finished
// here because adopt_region never received it.
DRSRegionRef combine(DRSRegionRef a, DRSRegionRef b, Operation operation)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    pixman_region32_t r;
    pixman_region32_init(&r);
    if (!operation(&r, &a->region, &b->region)) {
        pixman_region32_fini(&r);
        return nullptr;
    }
    return adopt_region(r);
}

// An empty rectangle takes part as an empty region: union then reproduces the input and
// intersection gives nothing. If the temporary cannot be made, combine returns null and the
// release ignores it.
DRSRegionRef combine_rect(DRSRegionRef region, const DRRect *rect, Operation operation)
{
    if (region == nullptr || rect == nullptr)
        return nullptr;
    pixman_box32_t box;
    DRSRegionRef other = region_with_box(dr::enclosing_box(*rect, box) ? &box : nullptr);
    DRSRegionRef result = combine(region, other, operation);
    DRSReleaseRegion(other);
    return result;
}

} // namespace

extern "C" {

DR_EXPORT DRSRegionRef DRSNewEmptyRegion(void)
{
    return region_with_box(nullptr);
}

DR_EXPORT DRSRegionRef DRSNewRegionWithRect(const DRRect *rect)
{
    if (rect == nullptr)
        return nullptr;
    pixman_box32_t box;
    return region_with_box(dr::enclosing_box(*rect, box) ? &box : nullptr);
}

DR_EXPORT DRSRegionRef DRSNewRegionWithData(const void *data, size_t length)
{
    if (data == nullptr || length % 4 != 0 || length / 4 < 3)
        return nullptr;
    const size_t count = length / 4;
    // A length beyond what can be held fails in the vector, before the bytes are read.
    return dr::guard(nullptr, [&]() -> DRSRegionRef {
        // The words are copied first: the caller's bytes need not be aligned.
        std::vector<int32_t> words(count);
        std::memcpy(words.data(), data, length);
        std::vector<pixman_box32_t> boxes;
        // pixman takes the box count as an int, hence the limit before the cast.
        if (!dr::parse_words(words.data(), count, boxes) || boxes.size() > size_t(INT_MAX))
            return nullptr;
        pixman_region32_t r;
        if (!pixman_region32_init_rects(&r, boxes.data(), int(boxes.size())))
            return nullptr;
        // The words are rebuilt from pixman's boxes rather than kept, so touching spans or
        // repeated equal bands in the input come out canonical.
        return adopt_region(r);
    });
}

DR_EXPORT DRSRegionRef DRSRetainRegion(DRSRegionRef region)
{
    if (region != nullptr)
        region->count.fetch_add(1, std::memory_order_relaxed);
    return region;
}

DR_EXPORT void DRSReleaseRegion(DRSRegionRef region)
{
    // fetch_sub returns the old count, so 1 marks the last holder. The acquire-release order makes
    // other threads' earlier use of the region visible before it is freed.
    if (region == nullptr || region->count.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    pixman_region32_fini(&region->region);
    delete region;
}

// Hands out a pointer into the region's own storage: it must not be freed and is valid only while
// the region is held. The length is in bytes.
DR_EXPORT bool DRSGetRegionData(DRSRegionRef region, const int32_t **data, size_t *length)
{
    if (region == nullptr || data == nullptr || length == nullptr)
        return false;
    *data = region->words.data();
    *length = region->words.size() * sizeof(int32_t);
    return true;
}

DR_EXPORT bool DRSRegionIsEmpty(DRSRegionRef region)
{
    return region == nullptr || !pixman_region32_not_empty(&region->region);
}

DR_EXPORT bool DRSRegionIsRectangular(DRSRegionRef region)
{
    return region != nullptr && pixman_region32_n_rects(&region->region) == 1;
}

DR_EXPORT bool DRSEqualRegions(DRSRegionRef a, DRSRegionRef b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    // Comparing words suffices because they are canonical: equal areas give equal words however
    // the regions were built.
    return a->words == b->words;
}

DR_EXPORT void DRSGetRegionBounds(DRSRegionRef region, DRRect *bounds)
{
    if (bounds == nullptr)
        return;
    if (DRSRegionIsEmpty(region)) {
        *bounds = DRRectZero;
        return;
    }
    const pixman_box32_t *e = pixman_region32_extents(&region->region);
    *bounds = DRRectMake(DRFloat(e->x1), DRFloat(e->y1), DRFloat(int64_t(e->x2) - e->x1), DRFloat(int64_t(e->y2) - e->y1));
}

DR_EXPORT bool DRSRectInRegion(DRSRegionRef region, const DRRect *rect)
{
    if (region == nullptr || rect == nullptr)
        return false;
    pixman_box32_t box;
    if (!dr::enclosing_box(*rect, box))
        return false;
    // Partial overlap does not count. The test uses the outward-rounded box, so a rectangle from
    // 0.5 to 9.5 needs the region to cover 0 to 10.
    return pixman_region32_contains_rectangle(&region->region, &box) == PIXMAN_REGION_IN;
}

DR_EXPORT bool DRSPointInRegion(DRSRegionRef region, DRPoint point)
{
    if (region == nullptr || !std::isfinite(point.x) || !std::isfinite(point.y))
        return false;
    // Flooring picks the unit cell holding the point, also below zero: -0.5 belongs to cell -1.
    // The range check has to precede the casts to int.
    const double x = std::floor(point.x), y = std::floor(point.y);
    if (x < dr::region_min || x >= dr::region_max || y < dr::region_min || y >= dr::region_max)
        return false;
    return pixman_region32_contains_point(&region->region, int(x), int(y), nullptr);
}

DR_EXPORT DRSRegionRef DRSUnionRegion(DRSRegionRef a, DRSRegionRef b)
{
    return combine(a, b, pixman_region32_union);
}

DR_EXPORT DRSRegionRef DRSIntersectRegion(DRSRegionRef a, DRSRegionRef b)
{
    return combine(a, b, pixman_region32_intersect);
}

DR_EXPORT DRSRegionRef DRSDiffRegion(DRSRegionRef a, DRSRegionRef b)
{
    return combine(a, b, pixman_region32_subtract);
}

DR_EXPORT DRSRegionRef DRSUnionRegionWithRect(DRSRegionRef region, const DRRect *rect)
{
    return combine_rect(region, rect, pixman_region32_union);
}

DR_EXPORT DRSRegionRef DRSIntersectRegionWithRect(DRSRegionRef region, const DRRect *rect)
{
    return combine_rect(region, rect, pixman_region32_intersect);
}

// Returns a moved copy, or null if the extents would leave the coordinate range. Sums are made in
// 64 bits so that a large offset cannot wrap past the check; an empty region has no extents to
// test.
DR_EXPORT DRSRegionRef DRSOffsetRegion(DRSRegionRef region, int32_t dx, int32_t dy)
{
    if (region == nullptr)
        return nullptr;
    const pixman_box32_t *e = pixman_region32_extents(&region->region);
    // Moving past the coordinate limit would leave the range every other call relies on.
    if (pixman_region32_not_empty(&region->region) &&
        (int64_t(e->x1) + dx < dr::region_min || int64_t(e->x2) + dx > dr::region_max ||
         int64_t(e->y1) + dy < dr::region_min || int64_t(e->y2) + dy > dr::region_max))
        return nullptr;
    pixman_region32_t r;
    pixman_region32_init(&r);
    if (!pixman_region32_copy(&r, &region->region)) {
        pixman_region32_fini(&r);
        return nullptr;
    }
    pixman_region32_translate(&r, dx, dy);
    return adopt_region(r);
}

// Maps each box on its own and joins the enclosing boxes of the images. A rotation therefore
// yields upright boxes that can cover more than the exact shape.
DR_EXPORT DRSRegionRef DRSTransformRegion(DRSRegionRef region, DRAffineTransform transform)
{
    if (region == nullptr)
        return nullptr;
    int count = 0;
    const pixman_box32_t *boxes = pixman_region32_rectangles(&region->region, &count);
    std::vector<pixman_box32_t> mapped;
    try {
        // Reserving one slot per box up front means that push_back below never allocates and so
        // cannot throw.
        mapped.reserve(size_t(count));
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        const DRRect r = DRRectMake(DRFloat(boxes[i].x1), DRFloat(boxes[i].y1),
                                    DRFloat(int64_t(boxes[i].x2) - boxes[i].x1),
                                    DRFloat(int64_t(boxes[i].y2) - boxes[i].y1));
        pixman_box32_t box;
        if (dr::enclosing_box(DRRectApplyAffineTransform(r, transform), box))
            mapped.push_back(box);
    }
    pixman_region32_t r;
    pixman_region32_init(&r);
    // Rounding can make neighbours overlap: x ranges 0 to 5 and 5 to 10 at half scale become 0 to
    // 3 and 2 to 5. Joining them one at a time lets pixman merge the overlap.
    for (const pixman_box32_t &box : mapped)
        if (!pixman_region32_union_rect(&r, &r, box.x1, box.y1, uint32_t(box.x2 - box.x1), uint32_t(box.y2 - box.y1))) {
            pixman_region32_fini(&r);
            return nullptr;
        }
    return adopt_region(r);
}

}
