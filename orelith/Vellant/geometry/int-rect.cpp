/*
 * Turns float rectangles into whole-number ones and tests, joins and intersects those.
 * set_enclosing and set_enclosed share one helper and pass it opposite rounding directions; it
 * stores the zero or infinite rectangle itself when there are no usable edges. Comparisons add
 * origin and size in 64 bits, because the far edge can exceed an int32_t. inset and offset leave
 * the infinite rectangle as it is.
 */
#include "geometry/int-rect.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoTo31 = 2147483648.0f;

// Edges beyond this range would overflow the far-edge sums that regions and rectangles compute.
bool fits(float v)
{
    // The upper bound is exclusive because 2^31 itself does not fit an int32_t. NaN fails both
    // comparisons.
    return v >= -kTwoTo31 && v < kTwoTo31;
}

bool fits(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Shared by set_enclosing and set_enclosed: false when r gives the zero or the infinite rect (already
// stored), true when the four rounded edges are representable and returned.
bool rounded_edges(TN::IntRect &rect, const DRRect &r, bool outwards, int64_t edges[4])
{
    const float w = r.size.width, h = r.size.height;
    // Tested before the origin is looked at, so a rectangle without size gives zero even when its
    // origin is infinite or NaN.
    if (w == 0 || h == 0) {
        rect = TN::kIntRectZero;
        return false;
    }
    const float left = r.origin.x, top = r.origin.y, right = left + w, bottom = top + h;
    // With left 0.5 and width 2, rounding outwards gives edges 0 and 3, inwards 1 and 2.
    const float l = outwards ? std::floor(left) : std::ceil(left);
    const float t = outwards ? std::floor(top) : std::ceil(top);
    const float rr = outwards ? std::ceil(right) : std::floor(right);
    const float b = outwards ? std::ceil(bottom) : std::floor(bottom);
    // Written as negations so that a NaN size is caught too.
    if (!(w < kTwoTo31) || !(h < kTwoTo31) || !fits(l) || !fits(t) || !fits(rr) || !fits(b)) {
        rect = TN::kIntRectInfinite;
        return false;
    }
    edges[0] = int64_t(l);
    edges[1] = int64_t(t);
    edges[2] = int64_t(rr);
    edges[3] = int64_t(b);
    // Needed for negative sizes, which pass the test above: left 2000000000 and width -3000000000
    // have both edges in range, but their difference is not.
    if (!fits(edges[2] - edges[0]) || !fits(edges[3] - edges[1])) {
        rect = TN::kIntRectInfinite;
        return false;
    }
    return true;
}

} // namespace

void TN::IntRect::set_enclosing(const DRRect &r)
{
    int64_t e[4];
    if (!rounded_edges(*this, r, true, e))
        return;
    *this = IntRect{int32_t(e[0]), int32_t(e[1]), int32_t(e[2] - e[0]), int32_t(e[3] - e[1])};
}

void TN::IntRect::set_enclosed(const DRRect &r)
{
    int64_t e[4];
    if (!rounded_edges(*this, r, false, e))
        return;
    *this = IntRect{int32_t(e[0]), int32_t(e[1]), int32_t(e[2] - e[0]), int32_t(e[3] - e[1])};
    // Rounding inwards can cross the edges: left 0.2 and width 0.5 give 1 and 0, a width of -1.
    // The origin is kept.
    if (width <= 0 || height <= 0)
        width = height = 0;
}

DRRect TN::IntRect::get_rect() const
{
    if (width == 0 || height == 0)
        return DRRectNull;
    if (is_infinite())
        return DRRectInfinite;
    // A float holds every whole number only up to 2^24, so larger values may be rounded here.
    return DRRect{{float(x), float(y)}, {float(width), float(height)}};
}

bool TN::IntRect::contains(const IntRect &inner) const
{
    // An inner rectangle of zero size is accepted and judged by its position; this one must have
    // an area.
    if (width <= 0 || height <= 0 || inner.width < 0 || inner.height < 0)
        return false;
    return inner.x >= x && inner.y >= y && int64_t(inner.x) + inner.width <= int64_t(x) + width &&
           int64_t(inner.y) + inner.height <= int64_t(y) + height;
}

bool TN::IntRect::intersects(const IntRect &b) const
{
    if (b.width <= 0 || b.height <= 0 || width < 0 || height < 0)
        return false;
    const int64_t w = std::min(int64_t(x) + width, int64_t(b.x) + b.width) - std::max(x, b.x);
    const int64_t h = std::min(int64_t(y) + height, int64_t(b.y) + b.height) - std::max(y, b.y);
    // Rectangles that only share an edge give 0 and do not intersect.
    return w > 0 && h > 0;
}

bool TN::IntRect::unite(const IntRect &b)
{
    const bool a_empty = is_empty(), b_empty = b.is_empty();
    // The result tells whether the union holds anything; an empty b changes nothing.
    if (b_empty)
        return !a_empty;
    if (a_empty) {
        *this = b;
        return true;
    }
    const int64_t left = std::min(x, b.x), top = std::min(y, b.y);
    const int64_t right = std::max(int64_t(x) + width, int64_t(b.x) + b.width);
    const int64_t bottom = std::max(int64_t(y) + height, int64_t(b.y) + b.height);
    // An infinite operand, or edges too far apart for an int, give the infinite rect.
    if (is_infinite() || b.is_infinite() || right - left >= INT_MAX || bottom - top >= INT_MAX) {
        *this = kIntRectInfinite;
        return true;
    }
    *this = IntRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    return true;
}

bool TN::IntRect::intersect(const IntRect &b)
{
    // Each false return leaves this rectangle as it was, so the caller must check the result
    // before using it as the overlap.
    if (width <= 0 || height <= 0 || b.width < 0 || b.height < 0)
        return false;
    const int64_t left = std::max(x, b.x), top = std::max(y, b.y);
    const int64_t w = std::min(int64_t(x) + width, int64_t(b.x) + b.width) - left;
    const int64_t h = std::min(int64_t(y) + height, int64_t(b.y) + b.height) - top;
    if (w <= 0 || h <= 0)
        return false;
    *this = IntRect{int32_t(left), int32_t(top), int32_t(w), int32_t(h)};
    return true;
}

void TN::IntRect::inset(int32_t dx, int32_t dy)
{
    if (is_infinite())
        return;
    x += dx;
    y += dy;
    // Both sides move in by dx: x 0 and width 10 with dx 2 become x 2 and width 6.
    width -= 2 * dx;
    height -= 2 * dy;
}

void TN::IntRect::offset(int32_t dx, int32_t dy)
{
    if (is_infinite())
        return;
    x += dx;
    y += dy;
}
