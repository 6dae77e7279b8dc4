#ifndef ORELITH_GEOMETRY_INT_RECT_H
#define ORELITH_GEOMETRY_INT_RECT_H

#include <Dravia/DRGeometry.h>

#include <climits>
#include <cstdint>

namespace TN {

// A rectangle of whole pixels. Empty when its width or height is not positive; infinite when its width
// or height is INT_MAX. The canonical infinite rectangle starts at -2^30, so its far edges do not
// overflow.
struct IntRect {
    int32_t x, y, width, height;

    bool is_empty() const { return width <= 0 || height <= 0; }
    bool is_infinite() const { return width == INT_MAX || height == INT_MAX; }
    bool operator==(const IntRect &o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const IntRect &o) const { return !(*this == o); }

    // The smallest integer rectangle around r. A zero size gives the zero rect; a size, origin or far
    // edge that an int cannot hold (NaN included) gives the infinite rect.
    void set_enclosing(const DRRect &r);
    // The largest integer rectangle inside r (zero width and height at the rounded origin when none);
    // the same rules for zero and unrepresentable rects.
    void set_enclosed(const DRRect &r);
    // DRRectNull for an empty rect, DRRectInfinite for an infinite one.
    DRRect get_rect() const;

    // This rect has positive size and inner lies within it (inner may have zero size).
    bool contains(const IntRect &inner) const;
    // Some pixel lies in both (b must have positive size).
    bool intersects(const IntRect &b) const;
    // Becomes the bounding rect of both; false only when both are empty.
    bool unite(const IntRect &b);
    // Becomes the overlap and returns true when there is one; otherwise unchanged and false.
    bool intersect(const IntRect &b);
    // Moves each side inwards (outwards for negative values); an infinite rect stays as it is.
    void inset(int32_t dx, int32_t dy);
    // An infinite rect stays as it is.
    void offset(int32_t dx, int32_t dy);
};

constexpr IntRect kIntRectZero = {0, 0, 0, 0};
constexpr IntRect kIntRectInfinite = {-1073741824, -1073741824, INT_MAX, INT_MAX};

} // namespace TN

#endif
