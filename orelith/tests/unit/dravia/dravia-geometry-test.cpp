// Rectangles and affine transforms of the graphics library.
#include <Dravia/DRGeometry.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// EXPECT_FLOAT_EQ allows only 4 units in the last place, which suits these cases because their
// results are small exact numbers.
void expect_rect(DRRect r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

// Uses absolute tolerances because rotating and inverting can leave tiny remainders where 0 is
// expected, and a relative comparison would reject those. The translation is allowed ten times
// more.
void expect_transform(DRAffineTransform t, float a, float b, float c, float d, float tx, float ty)
{
    EXPECT_NEAR(t.a, a, 1e-6);
    EXPECT_NEAR(t.b, b, 1e-6);
    EXPECT_NEAR(t.c, c, 1e-6);
    EXPECT_NEAR(t.d, d, 1e-6);
    EXPECT_NEAR(t.tx, tx, 1e-5);
    EXPECT_NEAR(t.ty, ty, 1e-5);
}

TEST(DraviaGeometry, ConstantsAndPredicates)
{
    EXPECT_TRUE(DRRectIsNull(DRRectNull));
    // The null rectangle counts as empty too, but it is still distinct from DRRectZero, as checked
    // below.
    EXPECT_TRUE(DRRectIsEmpty(DRRectNull));
    EXPECT_FALSE(DRRectIsInfinite(DRRectNull));
    EXPECT_TRUE(DRRectIsInfinite(DRRectInfinite));
    EXPECT_FALSE(DRRectIsNull(DRRectInfinite));
    EXPECT_FALSE(DRRectIsEmpty(DRRectInfinite));
    EXPECT_TRUE(DRRectIsEmpty(DRRectMake(1, 2, 0, 5)));
    EXPECT_FALSE(DRRectIsEmpty(DRRectMake(1, 2, 3, 5)));
    EXPECT_TRUE(DRRectIsIntegral(DRRectMake(1, -2, 3, 5)));
    EXPECT_FALSE(DRRectIsIntegral(DRRectMake(1, -2, 3.5f, 5)));
    // Negative sizes are normalized before comparing: 10 - 4 = 6 and 10 - 2 = 8 give the origin,
    // and the size turns positive.
    EXPECT_TRUE(DRRectEqualToRect(DRRectMake(10, 10, -4, -2), DRRectMake(6, 8, 4, 2)));
    EXPECT_TRUE(DRRectEqualToRect(DRRectNull, DRRectNull));
    EXPECT_FALSE(DRRectEqualToRect(DRRectNull, DRRectZero));
    EXPECT_EQ(DRPointZero.x, 0);
    EXPECT_EQ(DRSizeZero.height, 0);
    EXPECT_TRUE(DRAffineTransformIsIdentity(DRAffineTransformIdentity));
}

TEST(DraviaGeometry, RectOperations)
{
    expect_rect(DRRectStandardize(DRRectMake(10, 10, -4, -2)), 6, 8, 4, 2);
    // Spans x 0 to 25 and y -5 to 10, hence a height of 15.
    expect_rect(DRRectUnion(DRRectMake(0, 0, 10, 10), DRRectMake(20, -5, 5, 5)), 0, -5, 25, 15);
    // Null is the neutral element of a union, just as the infinite rectangle is for an
    // intersection.
    expect_rect(DRRectUnion(DRRectNull, DRRectMake(1, 2, 3, 4)), 1, 2, 3, 4);
    EXPECT_TRUE(DRRectIsInfinite(DRRectUnion(DRRectInfinite, DRRectMake(1, 2, 3, 4))));
    expect_rect(DRRectIntersection(DRRectMake(0, 0, 10, 10), DRRectMake(5, -5, 10, 10)), 5, 0, 5, 5);
    // The rectangles are apart, x ending at 10 and starting at 11, and the result is the null
    // rectangle, not merely an empty one.
    EXPECT_TRUE(DRRectIsNull(DRRectIntersection(DRRectMake(0, 0, 10, 10), DRRectMake(11, 0, 1, 1))));
    expect_rect(DRRectIntersection(DRRectInfinite, DRRectMake(1, 2, 3, 4)), 1, 2, 3, 4);
    // The inset is taken from both sides: 10 - 2 * 2 = 6 wide and 10 - 2 * 3 = 4 high. An inset of
    // 6 would leave a width of -2, which gives null.
    expect_rect(DRRectInset(DRRectMake(0, 0, 10, 10), 2, 3), 2, 3, 6, 4);
    expect_rect(DRRectInset(DRRectMake(0, 0, 10, 10), -2, -1), -2, -1, 14, 12);
    EXPECT_TRUE(DRRectIsNull(DRRectInset(DRRectMake(0, 0, 10, 10), 6, 0)));
    // Rounds outwards: x 0.5 to 1.5 grows to 0 to 2, and y -0.5 to 0.5 to -1 to 1.
    expect_rect(DRRectIntegral(DRRectMake(0.5f, -0.5f, 1, 1)), 0, -1, 2, 2);
    EXPECT_TRUE(DRRectContainsPoint(DRRectMake(0, 0, 2, 2), DRPointMake(0, 1.99f)));
    // The left and bottom edges belong to a rectangle, the right and top ones do not. Rectangles
    // that merely touch therefore do not intersect.
    EXPECT_FALSE(DRRectContainsPoint(DRRectMake(0, 0, 2, 2), DRPointMake(2, 1)));
    EXPECT_FALSE(DRRectIntersectsRect(DRRectMake(0, 0, 2, 2), DRRectMake(2, 0, 2, 2)));
}

TEST(DraviaGeometry, TransformsComposeScaleFirstRowsAndInvert)
{
    // Scale and rotate put the new operation before the transform: rows are scaled.
    expect_transform(DRAffineTransformScale(DRAffineTransformMake(1, 2, 3, 4, 5, 6), 2, 10), 2, 4, 30, 40, 5, 6);
    // A positive angle turns the x axis towards the y axis, so (1, 0) lands on (0, 1).
    const DRAffineTransform r = DRAffineTransformRotate(DRAffineTransformIdentity, float(M_PI / 2));
    const DRPoint p = DRPointApplyAffineTransform(DRPointMake(1, 0), r);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);

    // Concat applies the first transform first.
    const DRAffineTransform move = DRAffineTransformMakeTranslation(10, 0);
    const DRAffineTransform scale = DRAffineTransformMakeScale(2, 2);
    // Moving first gives (11, 1), and doubling that gives (22, 2). The other order would give (12,
    // 2).
    const DRPoint q = DRPointApplyAffineTransform(DRPointMake(1, 1), DRAffineTransformConcat(move, scale));
    EXPECT_FLOAT_EQ(q.x, 22);
    EXPECT_FLOAT_EQ(q.y, 2);

    // The determinant is 2 * 3 - 1 * (-1) = 7, so an inverse exists.
    const DRAffineTransform t = DRAffineTransformMake(2, 1, -1, 3, 4, -7);
    expect_transform(DRAffineTransformConcat(t, DRAffineTransformInvert(t)), 1, 0, 0, 1, 0, 0);
    // A singular transform comes back unchanged.
    expect_transform(DRAffineTransformInvert(DRAffineTransformMake(1, 2, 2, 4, 5, 6)), 1, 2, 2, 4, 5, 6);
}

TEST(DraviaGeometry, RectMapping)
{
    const DRAffineTransform t = DRAffineTransformMake(0, 1, -1, 0, 100, 0); // quarter turn then move
    // A point (x, y) maps to (100 - y, x), so y 0 to 20 becomes x 80 to 100, and x 0 to 10 becomes
    // y 0 to 10. Width and height trade places.
    expect_rect(DRRectApplyAffineTransform(DRRectMake(0, 0, 10, 20), t), 80, 0, 20, 10);
    expect_rect(DRRectApplyInverseAffineTransform(DRRectMake(80, 0, 20, 10), t), 0, 0, 10, 20);
    EXPECT_TRUE(DRRectIsNull(DRRectApplyAffineTransform(DRRectNull, t)));
    EXPECT_TRUE(DRRectIsInfinite(DRRectApplyAffineTransform(DRRectInfinite, t)));
    // -10 and 10 times FLT_MAX overflow to infinities. The result must then be the infinite
    // rectangle.
    const DRAffineTransform huge = DRAffineTransformMakeScale(FLT_MAX, 1);
    EXPECT_TRUE(DRRectIsInfinite(DRRectApplyAffineTransform(DRRectMake(-10, 0, 20, 1), huge)));
}

} // namespace
