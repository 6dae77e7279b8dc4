/*
 * Checks integer rectangle arithmetic against tables of hand-worked cases: rounding from float
 * rectangles, conversion back, containment, union, intersection, inset and offset. A test walks
 * its table, copies the starting rectangle into a local where the operation writes in place, then
 * compares the return value and the rectangle left behind. Rectangles are half-open, so a far edge
 * is origin plus size and is not covered.
 */
#include "geometry/int-rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using TN::IntRect;

namespace {

// No case expects this value, so a setter that returned without writing its rectangle would fail
// the comparison.
const IntRect kSentinel = {7, 7, 7, 7};

DRRect rect(float x, float y, float w, float h)
{
    return DRRectMake(x, y, w, h);
}

struct RoundingCase {
    DRRect input;
    IntRect enclosing;
    IntRect enclosed;
};

TEST(IntRect, RoundsOutwardsAndInwards)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Enclosing takes the floor of the near edge and the ceiling of the far edge; enclosed does
    // the reverse. For x = -2.25 and width 4.5 the edges are -2.25 and 2.25, giving -3..3 or
    // -2..2. When one enclosed side comes out empty, both sizes become 0 but the rounded origin
    // stays, as in {-2, -3, 0, 0}.
    const RoundingCase cases[] = {
        {rect(0.5f, 0.5f, 1, 1), {0, 0, 2, 2}, {1, 1, 0, 0}},
        {rect(0.5f, 0.5f, 2, 2), {0, 0, 3, 3}, {1, 1, 1, 1}},
        {rect(-0.5f, 0, 1, 1), {-1, 0, 2, 1}, {0, 0, 0, 0}},
        {rect(3, 4, 5, 6), {3, 4, 5, 6}, {3, 4, 5, 6}},
        {rect(-2.25f, -3.75f, 4.5f, 1.5f), {-3, -4, 6, 2}, {-2, -3, 0, 0}},
        {rect(1, 1, 0, 5), TN::kIntRectZero, TN::kIntRectZero},
        {DRRectNull, TN::kIntRectZero, TN::kIntRectZero},
        {DRRectInfinite, TN::kIntRectInfinite, TN::kIntRectInfinite},
        {rect(0, 0, 2147483648.0f, 1), TN::kIntRectInfinite, TN::kIntRectInfinite},
        // Origins, far edges or sizes an int cannot hold, and NaN, give the infinite rect.
        {rect(3e9f, 0, 1, 1), TN::kIntRectInfinite, TN::kIntRectInfinite},
        {rect(-3e9f, 0, 1, 1), TN::kIntRectInfinite, TN::kIntRectInfinite},
        {rect(2e9f, 0, 2e9f, 1), TN::kIntRectInfinite, TN::kIntRectInfinite},
        {rect(-2e9f, 0, 2e9f * 2, 1), TN::kIntRectInfinite, TN::kIntRectInfinite},
        {rect(nan, 0, 1, 1), TN::kIntRectInfinite, TN::kIntRectInfinite},
        {rect(0, 0, nan, 1), TN::kIntRectInfinite, TN::kIntRectInfinite},
    };
    for (const RoundingCase &c : cases) {
        IntRect r = kSentinel;
        r.set_enclosing(c.input);
        EXPECT_EQ(r, c.enclosing) << c.input.origin.x << " " << c.input.size.width;
        r = kSentinel;
        r.set_enclosed(c.input);
        EXPECT_EQ(r, c.enclosed) << c.input.origin.x << " " << c.input.size.width;
    }
}

TEST(IntRect, GivesFloatRectangles)
{
    EXPECT_TRUE(DRRectIsInfinite(TN::kIntRectInfinite.get_rect()));
    // One zero side is enough to give the null rectangle; the origin 3, 4 is dropped.
    EXPECT_TRUE(DRRectIsNull((IntRect{3, 4, 0, 7}).get_rect()));
    const DRRect r = (IntRect{-3, 4, 5, 6}).get_rect();
    EXPECT_TRUE(DRRectEqualToRect(r, rect(-3, 4, 5, 6)));
}

struct PairCase {
    IntRect a, b;
    bool contains, intersects;
};

TEST(IntRect, ContainsAndIntersects)
{
    // An empty rectangle inside another is contained but does not intersect, while an empty
    // container contains nothing. The row {5, 5, 6, 1} ends at x = 11, past 10, so it intersects
    // without being contained.
    const PairCase cases[] = {
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true, true},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, true, true},
        {{0, 0, 10, 10}, {5, 5, 0, 0}, true, false},
        {{0, 0, 10, 10}, {5, 5, 6, 1}, false, true},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, false, false},
        {{0, 0, 10, 10}, {-1, -1, 1, 1}, false, false},
        {{0, 0, 0, 10}, {0, 0, 0, 0}, false, false},
        {TN::kIntRectInfinite, {1000000, -5, 7, 7}, true, true},
    };
    for (const PairCase &c : cases) {
        EXPECT_EQ(c.a.contains(c.b), c.contains) << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.a.intersects(c.b), c.intersects) << c.b.x << "," << c.b.y;
    }
}

// The result is the return value, which tells whether there is a non-empty outcome and not whether
// a changed; expected is a after the call.
struct SetCase {
    IntRect a, b;
    bool result;
    IntRect expected;
};

TEST(IntRect, Unites)
{
    const SetCase cases[] = {
        {TN::kIntRectZero, {1, 2, 3, 4}, true, {1, 2, 3, 4}},
        {TN::kIntRectZero, TN::kIntRectZero, false, TN::kIntRectZero},
        {{1, 2, 3, 4}, TN::kIntRectZero, true, {1, 2, 3, 4}},
        {{0, 0, 1, 1}, {5, 6, 2, 2}, true, {0, 0, 7, 8}},
        {{0, 0, 2, 2}, {-1, 1, 2, 5}, true, {-1, 0, 3, 6}},
        // Edges that an int cannot span become the infinite rect rather than overflowing.
        {{-2000000000, 0, 10, 10}, {2000000000, 0, 10, 10}, true, TN::kIntRectInfinite},
        {TN::kIntRectInfinite, {5, 5, 5, 5}, true, TN::kIntRectInfinite},
    };
    for (const SetCase &c : cases) {
        IntRect a = c.a;
        EXPECT_EQ(a.unite(c.b), c.result);
        EXPECT_EQ(a, c.expected);
    }
}

TEST(IntRect, Intersects)
{
    // A failed intersection returns false and leaves a as it was, so callers cannot read emptiness
    // from the rectangle itself.
    const SetCase cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, false, {0, 0, 10, 10}},
        {{0, 0, 10, 10}, {5, -5, 10, 10}, true, {5, 0, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        {{0, 0, 0, 10}, {0, 0, 5, 5}, false, {0, 0, 0, 10}},
        {TN::kIntRectInfinite, {-7, 8, 9, 10}, true, {-7, 8, 9, 10}},
    };
    for (const SetCase &c : cases) {
        IntRect a = c.a;
        EXPECT_EQ(a.intersect(c.b), c.result);
        EXPECT_EQ(a, c.expected);
    }
}

TEST(IntRect, InsetAndOffsetLeaveTheInfiniteRectAlone)
{
    IntRect r = {0, 0, 10, 10};
    // An inset moves both edges of an axis: width 10 - 2 * 2 = 6 and height 10 - 2 * 3 = 4.
    r.inset(2, 3);
    EXPECT_EQ(r, (IntRect{2, 3, 6, 4}));
    r.offset(-2, 5);
    EXPECT_EQ(r, (IntRect{0, 8, 6, 4}));
    IntRect infinite = TN::kIntRectInfinite;
    infinite.inset(5, 5);
    infinite.offset(5, 5);
    EXPECT_EQ(infinite, TN::kIntRectInfinite);
}

} // namespace
