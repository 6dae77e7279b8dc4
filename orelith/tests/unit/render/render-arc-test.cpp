/*
 * Tables of inputs and expected results pin down three pieces of arc maths: bringing an angle into
 * -pi..pi, a polynomial sine and cosine, and the point at t on an arc between two points. The bent
 * arc's expected height carries the polynomials' own error, so changing a coefficient moves it
 * too.
 */
#include "render/model/arc.h"

#include <gtest/gtest.h>

#include <cmath>

using TN::Render::interpolate_arc;

TEST(RenderArc, WrapAngle)
{
    // 100 loses sixteen turns, 100 - 16 * 6.2831853 = -0.530965, and gets the widest tolerance
    // because floats near 100 lie about 7.6e-6 apart. Rows with tolerance 0 are in range already
    // and must come back unchanged.
    const struct {
        float in, out, tolerance;
    } cases[] = {
        {3.5f, -2.783185f, 1e-6f}, {-3.5f, 2.783185f, 1e-6f}, {7.0f, 0.7168147f, 1e-6f},
        {-3.0f, -3.0f, 0},         {3.1415927f, 3.1415927f, 0}, {0.25f, 0.25f, 0},
        {100.0f, -0.5309649f, 2e-5f},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(TN::Render::wrap_angle(c.in), c.out, c.tolerance) << c.in;
    EXPECT_TRUE(std::isnan(TN::Render::wrap_angle(std::nanf(""))));
}

TEST(RenderArc, PolynomialSineAndCosine)
{
    // The polynomials' own values (not the C library's) at a few angles.
    EXPECT_NEAR(TN::Render::sin_approx(0.5f), 0.47319635f, 1e-7f);
    EXPECT_NEAR(TN::Render::cos_approx(0.5f), 0.87720589f, 1e-7f);
    EXPECT_EQ(TN::Render::sin_approx(0), 0.0f);
    EXPECT_EQ(TN::Render::cos_approx(0), 0.99860674f);
    EXPECT_EQ(TN::Render::sin_approx(-1.25f), -TN::Render::sin_approx(1.25f));
    // Close enough to the functions over -pi..pi to bend an arc the right way.
    for (float x = -3.14f; x <= 3.14f; x += 0.01f) {
        EXPECT_NEAR(TN::Render::sin_approx(x), std::sin(x), 0.012f) << x;
        EXPECT_NEAR(TN::Render::cos_approx(x), std::cos(x), 0.012f) << x;
    }
}

TEST(RenderArc, InterpolateArc)
{
    // The symmetric arc fits a quadratic curve whose control point is where the two tangents meet:
    // x = 5, y = 5 * 0.47319635 / 0.87720589 = 2.69718, of which t = 0.5 gives half, 1.34859.
    const struct {
        const char *name;
        float start, end;
        double t;
        DRPoint from, to, expected;
        float tolerance;
    } cases[] = {
        {"start", 0.5f, -0.5f, 0, {1, 2}, {10, 0}, {1, 2}, 0},
        {"end", 0.5f, -0.5f, 1, {1, 2}, {10, 0}, {10, 0}, 0},
        {"symmetric arc", 0.5f, -0.5f, 0.5, {0, 0}, {10, 0}, {5, 1.34859f}, 1e-4f},
        {"bends the other way", -0.5f, 0.5f, 0.5, {0, 0}, {10, 0}, {5, -1.34859f}, 1e-4f},
        {"control at the start", 0.5f, 0, 0.5, {0, 0}, {10, 0}, {2.5f, 0}, 1e-6f},
        // Tangents that never meet: the straight line.
        {"equal angles", 0.3f, 0.3f, 0.25, {0, 0}, {10, 0}, {2.5f, 0}, 1e-6f},
        {"no angles", 0, 0, 0.75, {0, 0}, {0, -8}, {0, -6}, 1e-6f},
        {"from equal to to", 0.5f, -0.5f, 0.5, {3, 4}, {3, 4}, {3, 4}, 0},
    };
    for (const auto &c : cases) {
        // Starts away from the expected points, so a call that writes nothing fails.
        DRPoint out = {-99, -99};
        interpolate_arc(c.start, c.end, c.t, c.from, c.to, &out);
        EXPECT_NEAR(out.x, c.expected.x, c.tolerance) << c.name;
        EXPECT_NEAR(out.y, c.expected.y, c.tolerance) << c.name;
    }
}
