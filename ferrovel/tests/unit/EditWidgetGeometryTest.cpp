#include "media/edit/ABPoints.h"
#include "media/edit/EditSlider.h"

#include <gtest/gtest.h>

namespace
{
Image picture (int w, int h) { return Image (Image::ARGB, w, h, true); }
} // namespace

TEST (EditSliderGeometry, ThumbPositionValueForXAndFineSteps)
{
    EditSlider bar (picture (12, 12));
    bar.setSize (200, 16);
    bar.maximum = 10000;
    bar.value = 5000;
    EXPECT_EQ (93, bar.thumbX());

    struct Case { int x, value; };
    for (const auto& c : { Case { 0, 0 }, Case { 94, 5000 }, Case { 188, 10000 }, Case { 500, 10000 }, Case { -20, 0 } })
        EXPECT_EQ (c.value, bar.valueForX (c.x)) << c.x;

    struct Fine { int maximum, pixels; };
    for (const auto& f : { Fine { 100, 4 }, Fine { 300, 1 }, Fine { 10000, 1 }, Fine { 1, 512 }, Fine { 150, 2 },
                           Fine { 0, 1 }, Fine { -5, 1 } })
        EXPECT_EQ (f.pixels, EditSlider::fineStepPixels (f.maximum)) << f.maximum;

    // A bar no wider than its thumb keeps its value instead of dividing by zero.
    bar.setSize (12, 16);
    EXPECT_EQ (5000, bar.valueForX (40));
    EXPECT_EQ (0, bar.thumbX());
}

TEST (ABPointsGeometry, SetRangeRefusesPairsCloserThanTheGap)
{
    ABPoints markers (nullptr, picture (35, 30), picture (35, 30));
    markers.setSize (420, 30);
    markers.maximum = 10000;
    markers.setRange (0, 10000);

    markers.setRange (5000, 5500);
    EXPECT_EQ (0u, markers.start);
    EXPECT_EQ (10000u, markers.end);

    markers.setRange (20000, 30000);   // both held at the maximum, then refused
    EXPECT_EQ (0u, markers.start);
    EXPECT_EQ (10000u, markers.end);

    markers.setRange (0, 0);
    EXPECT_EQ (0u, markers.start);
    EXPECT_EQ (0u, markers.end);

    markers.setRange (800, 500);       // below the gap: taken, but the start never passes the end
    EXPECT_EQ (500u, markers.start);
    EXPECT_EQ (500u, markers.end);

    markers.maximum = 9999;
    markers.setRange (0, 9999);
    EXPECT_EQ (0, markers.startX);
    EXPECT_EQ (384, markers.endX);

    // No wider than the two pictures: both sit at their origins.
    markers.setSize (60, 30);
    markers.setRange (0, 9999);
    EXPECT_EQ (0, markers.startX);
    EXPECT_EQ (35, markers.endX);
}

TEST (ABPointsGeometry, HitTestTakesTheNearerMarkerBelowTheTopRows)
{
    ABPoints markers (nullptr, picture (35, 30), picture (35, 30));
    markers.setSize (420, 30);
    markers.maximum = 9999;
    markers.setRange (0, 9999);

    struct Case { int x, y; bool onStart, onEnd; };
    const Case cases[] = {
        { 10, 20, true, false }, { 10, 10, false, false }, { 10, 11, true, false }, { 10, 30, false, false },
        { 34, 20, true, false }, { 35, 20, false, false }, { 384, 20, false, true }, { 418, 20, false, true },
        { 400, 5, false, false },
    };

    for (const auto& c : cases)
    {
        bool onStart = false, onEnd = false;
        markers.hitTestMarkers (c.x, c.y, onStart, onEnd);
        EXPECT_EQ (c.onStart, onStart) << c.x << "," << c.y;
        EXPECT_EQ (c.onEnd, onEnd) << c.x << "," << c.y;
    }

    // Overlapping pictures: distances run from the left edges, so where both hold the end marker
    // is the nearer one, and it wins the tie of two markers at the same place.
    for (auto [startX, endX, x] : { std::tuple { 0, 20, 20 }, std::tuple { 0, 20, 34 }, std::tuple { 100, 100, 100 },
                                    std::tuple { 100, 100, 120 } })
    {
        markers.startX = startX;
        markers.endX = endX;
        bool onStart = true, onEnd = false;
        markers.hitTestMarkers (x, 20, onStart, onEnd);
        EXPECT_FALSE (onStart) << x;
        EXPECT_TRUE (onEnd) << x;
    }
}
