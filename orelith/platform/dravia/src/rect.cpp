// Rectangle arithmetic. The null rectangle stands for "no area" (an empty intersection); the infinite
// rectangle for "everything"; both pass through the operations with the usual meaning.
#include <Dravia/DRGeometry.h>

#include <cfloat>
#include <cmath>

extern "C" {

// Gives C callers value-type rectangle arithmetic, with two reserved rectangles standing for
// nothing and everything. Most operations first deal with null and infinite arguments and then
// standardize, so that corner arithmetic sees non-negative sizes. Intersection and union are the
// base: the overlap test asks whether an intersection has area, and containment asks whether a
// union leaves the outer rectangle unchanged. There is no shared mutable state; arguments arrive
// by value and results are returned as new values.
const DRPoint DRPointZero = {0, 0};
const DRSize DRSizeZero = {0, 0};
const DRRect DRRectZero = {{0, 0}, {0, 0}};
const DRRect DRRectNull = {{INFINITY, INFINITY}, {0, 0}};
const DRRect DRRectInfinite = {{-FLT_MAX / 2, -FLT_MAX / 2}, {FLT_MAX, FLT_MAX}};

DR_EXPORT DRPoint DRPointMake(DRFloat x, DRFloat y)
{
    return DRPoint{x, y};
}

DR_EXPORT DRSize DRSizeMake(DRFloat width, DRFloat height)
{
    return DRSize{width, height};
}

DR_EXPORT DRRect DRRectMake(DRFloat x, DRFloat y, DRFloat width, DRFloat height)
{
    return DRRect{{x, y}, {width, height}};
}

DR_EXPORT bool DRPointEqualToPoint(DRPoint p1, DRPoint p2)
{
    return p1.x == p2.x && p1.y == p2.y;
}

DR_EXPORT bool DRSizeEqualToSize(DRSize s1, DRSize s2)
{
    return s1.width == s2.width && s1.height == s2.height;
}

DR_EXPORT bool DRRectIsNull(DRRect r)
{
    // One infinite origin coordinate of either sign is enough, and the size is not looked at, so
    // null rectangles may differ in their fields.
    return std::isinf(r.origin.x) || std::isinf(r.origin.y);
}

DR_EXPORT DRRect DRRectStandardize(DRRect r)
{
    if (DRRectIsNull(r))
        return DRRectNull;
    // The origin must move before the sign flips: {10, 0, -4, 5} becomes {6, 0, 4, 5}, the same
    // area.
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

DR_EXPORT bool DRRectIsInfinite(DRRect r)
{
    if (DRRectIsNull(r))
        return false;
    // Both sides must reach FLT_MAX; a rectangle unbounded in one direction takes the ordinary
    // arithmetic paths. The origin plays no part.
    return std::fabs(r.size.width) >= FLT_MAX && std::fabs(r.size.height) >= FLT_MAX;
}

DR_EXPORT bool DRRectIsEmpty(DRRect r)
{
    // A negative size still counts as area, since standardizing makes it positive; zero and NaN
    // sizes do not.
    return DRRectIsNull(r) || r.size.width == 0 || r.size.height == 0 || std::isnan(r.size.width) ||
           std::isnan(r.size.height);
}

DR_EXPORT bool DRRectIsIntegral(DRRect r)
{
    return std::floor(r.origin.x) == r.origin.x && std::floor(r.origin.y) == r.origin.y &&
           std::floor(r.size.width) == r.size.width && std::floor(r.size.height) == r.size.height;
}

DR_EXPORT DRFloat DRRectGetMinX(DRRect r)
{
    r = DRRectStandardize(r);
    return r.origin.x;
}

DR_EXPORT DRFloat DRRectGetMinY(DRRect r)
{
    r = DRRectStandardize(r);
    return r.origin.y;
}

DR_EXPORT DRFloat DRRectGetMaxX(DRRect r)
{
    r = DRRectStandardize(r);
    return r.origin.x + r.size.width;
}

DR_EXPORT DRFloat DRRectGetMaxY(DRRect r)
{
    r = DRRectStandardize(r);
    return r.origin.y + r.size.height;
}

DR_EXPORT DRFloat DRRectGetWidth(DRRect r)
{
    return std::fabs(r.size.width);
}

DR_EXPORT DRFloat DRRectGetHeight(DRRect r)
{
    return std::fabs(r.size.height);
}

DR_EXPORT bool DRRectEqualToRect(DRRect r1, DRRect r2)
{
    const bool null1 = DRRectIsNull(r1), null2 = DRRectIsNull(r2);
    // Null is settled before the fields are compared, because two null rectangles can hold
    // different values and must still be equal.
    if (null1 || null2)
        return null1 == null2;
    r1 = DRRectStandardize(r1);
    r2 = DRRectStandardize(r2);
    return r1.origin.x == r2.origin.x && r1.origin.y == r2.origin.y && r1.size.width == r2.size.width &&
           r1.size.height == r2.size.height;
}

DR_EXPORT bool DRRectContainsPoint(DRRect r, DRPoint p)
{
    if (DRRectIsNull(r))
        return false;
    r = DRRectStandardize(r);
    // The range is half-open: {0, 0, 10, 10} contains (0, 0) but not (10, 5), so adjoining
    // rectangles never both claim a point on their shared edge.
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

DR_EXPORT DRRect DRRectIntersection(DRRect r1, DRRect r2)
{
    if (DRRectIsNull(r1) || DRRectIsNull(r2))
        return DRRectNull;
    // The infinite constant has finite corners at plus and minus FLT_MAX / 2, so it is bypassed
    // here rather than used for clipping.
    if (DRRectIsInfinite(r1))
        return DRRectStandardize(r2);
    if (DRRectIsInfinite(r2))
        return DRRectStandardize(r1);
    r1 = DRRectStandardize(r1);
    r2 = DRRectStandardize(r2);
    const DRFloat x0 = std::fmax(r1.origin.x, r2.origin.x);
    const DRFloat y0 = std::fmax(r1.origin.y, r2.origin.y);
    const DRFloat x1 = std::fmin(r1.origin.x + r1.size.width, r2.origin.x + r2.size.width);
    const DRFloat y1 = std::fmin(r1.origin.y + r1.size.height, r2.origin.y + r2.size.height);
    // Strict comparison keeps touching edges: {0, 0, 10, 10} and {10, 0, 5, 5} give {10, 0, 0, 5},
    // which is empty but not null.
    if (x1 < x0 || y1 < y0)
        return DRRectNull;
    return DRRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

DR_EXPORT DRRect DRRectUnion(DRRect r1, DRRect r2)
{
    if (DRRectIsNull(r1))
        return DRRectStandardize(r2);
    if (DRRectIsNull(r2))
        return DRRectStandardize(r1);
    if (DRRectIsInfinite(r1) || DRRectIsInfinite(r2))
        return DRRectInfinite;
    r1 = DRRectStandardize(r1);
    r2 = DRRectStandardize(r2);
    // An empty rectangle that is not null still stretches the result: {0, 0, 0, 0} with {5, 5, 1,
    // 1} gives {0, 0, 6, 6}.
    const DRFloat x0 = std::fmin(r1.origin.x, r2.origin.x);
    const DRFloat y0 = std::fmin(r1.origin.y, r2.origin.y);
    const DRFloat x1 = std::fmax(r1.origin.x + r1.size.width, r2.origin.x + r2.size.width);
    const DRFloat y1 = std::fmax(r1.origin.y + r1.size.height, r2.origin.y + r2.size.height);
    return DRRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

DR_EXPORT bool DRRectContainsRect(DRRect r1, DRRect r2)
{
    if (DRRectIsNull(r2))
        return true;
    return DRRectEqualToRect(DRRectUnion(r1, r2), DRRectStandardize(r1));
}

DR_EXPORT bool DRRectIntersectsRect(DRRect r1, DRRect r2)
{
    return !DRRectIsEmpty(DRRectIntersection(r1, r2));
}

DR_EXPORT DRRect DRRectInset(DRRect r, DRFloat dx, DRFloat dy)
{
    if (DRRectIsNull(r) || DRRectIsInfinite(r))
        return r;
    r = DRRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // Insetting {0, 0, 10, 10} by 5 leaves the empty {5, 5, 0, 0}; by 6 the width becomes -2 and
    // the result is null. Negative insets grow the rectangle.
    if (r.size.width < 0 || r.size.height < 0)
        return DRRectNull;
    return r;
}

DR_EXPORT DRRect DRRectOffset(DRRect r, DRFloat dx, DRFloat dy)
{
    if (DRRectIsNull(r) || DRRectIsInfinite(r))
        return r;
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

DR_EXPORT DRRect DRRectIntegral(DRRect r)
{
    if (DRRectIsNull(r) || DRRectIsInfinite(r))
        return r;
    r = DRRectStandardize(r);
    // Edges are rounded, not the size: {0.5, 0.5, 1, 1} reaches 1.5, so it becomes {0, 0, 2, 2}.
    // Rounding the width alone would cut off the far side.
    const DRFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
    const DRFloat x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
    return DRRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

}
