#include "render/model/bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using TN::Render::CurvePoint;

namespace {

// The curve's length along a polyline of n equal parameter steps.
double polyline_length(const CurvePoint c[4], int n)
{
    double length = 0;
    double px = c[0].x, py = c[0].y;
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        const double x = s * s * s * c[0].x + 3 * t * s * s * c[1].x + 3 * t * t * s * c[2].x + t * t * t * c[3].x;
        const double y = s * s * s * c[0].y + 3 * t * s * s * c[1].y + 3 * t * t * s * c[2].y + t * t * t * c[3].y;
        length += std::hypot(x - px, y - py);
        px = x;
        py = y;
    }
    return length;
}

} // namespace

TEST(RenderBezier, PointAndAngle)
{
    const CurvePoint c[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const DRPoint start = TN::Render::bezier_point(c, 0), end = TN::Render::bezier_point(c, 1);
    const DRPoint middle = TN::Render::bezier_point(c, 0.5);
    EXPECT_EQ(start.x, 0);
    EXPECT_EQ(start.y, 0);
    EXPECT_EQ(end.x, 10);
    EXPECT_EQ(end.y, 0);
    EXPECT_EQ(middle.x, 5);
    EXPECT_EQ(middle.y, 7.5f);
    // Up at the start, level at the middle, down at the end.
    EXPECT_NEAR(TN::Render::bezier_angle(c, 0), M_PI / 2, 1e-12);
    EXPECT_NEAR(TN::Render::bezier_angle(c, 0.5), 0, 1e-12);
    EXPECT_NEAR(TN::Render::bezier_angle(c, 1), -M_PI / 2, 1e-12);
}

TEST(RenderBezier, LengthAgainstAFinePolyline)
{
    const CurvePoint curves[][4] = {
        {{0, 0}, {0, 10}, {10, 10}, {10, 0}},
        {{0, 0}, {100, 200}, {-50, 300}, {400, -20}},
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}},
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
        {{0, 0}, {300, 0}, {-200, 0}, {100, 0}},   // doubles back on itself
    };
    for (const auto &c : curves) {
        const double exact = polyline_length(c, 1 << 16);
        for (double tolerance : {1.0, 0.1, 0.001}) {
            EXPECT_NEAR(TN::Render::bezier_length(c, tolerance), exact, tolerance + 1e-6)
                << c[1].x << " " << c[2].x << " to " << tolerance;
        }
    }
}

TEST(RenderBezier, LengthEndsForCurvesItCannotMeasure)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const CurvePoint not_a_number[4] = {{0, 0}, {nan, 1}, {2, 2}, {3, 3}};
    const CurvePoint endless[4] = {{0, 0}, {infinity, 1}, {2, 2}, {3, 3}};
    // A leg that is not a number counts as 0; an infinite one makes the length infinite.
    EXPECT_NEAR(TN::Render::bezier_length(not_a_number, 1), 2 * std::sqrt(2.0), 1e-12);
    EXPECT_EQ(TN::Render::bezier_length(endless, 1), infinity);
    // A straight curve is measured at once, whatever the tolerance.
    const CurvePoint line[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(TN::Render::bezier_length(line, 0), 3.0);
}
