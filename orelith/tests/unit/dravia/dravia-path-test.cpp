// Paths: building, the elements DRPathApply reports, bounds and hit testing.
#include <Dravia/Dravia.h>
#include <Obrion/Obrion.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A path flattened into plain lists for comparison. coordinates holds x, y pairs run together; an
// element adds from none to three points, so an index into types is not an index into coordinates.
struct Recorded
{
    std::vector<int> types;
    std::vector<float> coordinates;
};

void record(void *info, const DRPathElement *e)
{
    auto *r = static_cast<Recorded *>(info);
    r->types.push_back(int(e->type));
    static const int counts[] = {1, 1, 2, 3, 0};
    for (int i = 0; i < counts[e->type]; ++i) {
        r->coordinates.push_back(e->points[i].x);
        r->coordinates.push_back(e->points[i].y);
    }
}

TEST(DraviaPath, ElementsComeBackInOrder)
{
    DRMutablePathRef path = DRPathCreateMutable();
    EXPECT_TRUE(DRPathIsEmpty(path));
    // An empty path has the null rectangle as its bounds, not a zero-sized one at the origin.
    EXPECT_TRUE(DRRectIsNull(DRPathGetBoundingBox(path)));
    DRPathAddLineToPoint(path, nullptr, 1, 2); // no current point: starts a subpath instead
    DRPathAddLineToPoint(path, nullptr, 3, 4);
    DRPathAddQuadCurveToPoint(path, nullptr, 5, 6, 7, 8);
    DRPathAddCurveToPoint(path, nullptr, 9, 10, 11, 12, 13, 14);
    DRPathCloseSubpath(path);
    // The transform is applied as the point is added, so (1, 1) is stored and later reported as
    // (101, 1).
    const DRAffineTransform shift = DRAffineTransformMakeTranslation(100, 0);
    DRPathMoveToPoint(path, &shift, 1, 1);
    Recorded r;
    DRPathApply(path, &r, record);
    EXPECT_EQ(r.types, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(r.coordinates, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 101, 1}));
    const DRRect bounds = DRPathGetBoundingBox(path);
    // The final move counts although nothing is drawn from it: it sets the right edge at 101 and
    // the top at 1. With x from 1 to 101 and y from 1 to 14 the size is 100 x 13.
    EXPECT_TRUE(DRRectEqualToRect(bounds, DRRectMake(1, 1, 100, 13)));

    DRMutablePathRef copy = DRPathCreateMutableCopy(path);
    EXPECT_TRUE(DRPathEqualToPath(path, copy));
    EXPECT_TRUE(OBEqual(path, copy));
    // Changing the copy must leave the original alone, so the two stop being equal.
    DRPathAddLineToPoint(copy, nullptr, 0, 0);
    EXPECT_FALSE(DRPathEqualToPath(path, copy));
    EXPECT_EQ(OBGetTypeID(path), DRPathGetTypeID());
    DRPathRelease(copy);
    DRPathRelease(path);
}

// Paths longer than a few elements: every element kept in order through growth, copies and a path
// added to itself, whichever of the two is the longer.
TEST(DraviaPath, LongPathsKeepEveryElement)
{
    DRMutablePathRef path = DRPathCreateMutable();
    Recorded expected;
    DRPathMoveToPoint(path, nullptr, 0, 0);
    expected.types.push_back(0);
    expected.coordinates.insert(expected.coordinates.end(), {0, 0});
    for (int i = 1; i < 40; ++i) {
        DRPathAddLineToPoint(path, nullptr, float(i), float(2 * i));
        expected.types.push_back(1);
        expected.coordinates.insert(expected.coordinates.end(), {float(i), float(2 * i)});
    }
    Recorded r;
    DRPathApply(path, &r, record);
    EXPECT_EQ(r.types, expected.types);
    EXPECT_EQ(r.coordinates, expected.coordinates);

    DRMutablePathRef copy = DRPathCreateMutableCopy(path);
    EXPECT_TRUE(DRPathEqualToPath(path, copy));
    // Source and destination are the same path here. The append must take just the 40 elements
    // present at the start, even if storage moves as it grows, and end at 80.
    DRPathAddPath(copy, nullptr, copy);
    Recorded doubled;
    DRPathApply(copy, &doubled, record);
    ASSERT_EQ(doubled.types.size(), 80u);
    EXPECT_EQ(std::vector<int>(doubled.types.begin() + 40, doubled.types.end()), expected.types);
    // The 40 elements have one point each, so the second half of the coordinates starts at 40 * 2
    // = 80.
    EXPECT_EQ(std::vector<float>(doubled.coordinates.begin() + 80, doubled.coordinates.end()), expected.coordinates);

    // The reverse case, a short path receiving a longer one: the rectangle adds 5 elements, a
    // move, three lines and a close, and 5 + 40 gives 45.
    DRMutablePathRef shortPath = DRPathCreateMutable();
    DRPathAddRect(shortPath, nullptr, DRRectMake(0, 0, 1, 1));
    DRPathAddPath(shortPath, nullptr, path);
    Recorded joined;
    DRPathApply(shortPath, &joined, record);
    ASSERT_EQ(joined.types.size(), 45u);
    EXPECT_EQ(std::vector<int>(joined.types.begin() + 5, joined.types.end()), expected.types);
    DRPathRelease(shortPath);
    DRPathRelease(copy);
    DRPathRelease(path);
}

TEST(DraviaPath, RectanglesAndHitTesting)
{
    DRMutablePathRef path = DRPathCreateMutable();
    DRPathAddRect(path, nullptr, DRRectMake(0, 0, 10, 10));
    Recorded r;
    DRPathApply(path, &r, record);
    EXPECT_EQ(r.types, (std::vector<int>{0, 1, 1, 1, 4}));
    EXPECT_TRUE(DRPathContainsPoint(path, nullptr, DRPointMake(5, 5), false));
    EXPECT_FALSE(DRPathContainsPoint(path, nullptr, DRPointMake(11, 5), false));
    const DRAffineTransform shift = DRAffineTransformMakeTranslation(8, 0);
    // The point that was inside fails once the transform counts: 5 lies outside 8 to 18, and 5 + 8
    // lies outside 0 to 10.
    EXPECT_FALSE(DRPathContainsPoint(path, &shift, DRPointMake(5, 5), false));

    DRMutablePathRef curve = DRPathCreateMutable();
    DRPathMoveToPoint(curve, nullptr, 0, 0);
    // At its middle the curve reaches y = 0.5 * 20 = 10, half the height of its control point.
    // Testing 9 and 11 therefore tells the curve itself from the triangle of its control points,
    // which would hold both.
    DRPathAddQuadCurveToPoint(curve, nullptr, 10, 20, 20, 0);
    DRPathCloseSubpath(curve);
    EXPECT_TRUE(DRPathContainsPoint(curve, nullptr, DRPointMake(10, 9), false));  // the curve peaks at y = 10
    EXPECT_FALSE(DRPathContainsPoint(curve, nullptr, DRPointMake(10, 11), false));
    // A null path contains nothing, and asking is allowed.
    EXPECT_FALSE(DRPathContainsPoint(nullptr, nullptr, DRPointMake(0, 0), false));
    DRPathRelease(curve);
    DRPathRelease(path);
}

} // namespace
