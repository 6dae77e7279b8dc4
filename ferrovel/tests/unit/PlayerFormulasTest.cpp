/*
 * Pins down the arithmetic behind the players: time texts, seek positions, the fine-drag divisor
 * and the placing of the picture. The functions are called statically, so no player, slider or
 * window is built. Most tests run through a table whose rows sit at the edges where rounding or a
 * special case decides the result.
 */
#include "media/players/ModeEnlargeView.h"
#include "media/players/PlayTime.h"
#include "media/players/PlayerLayout.h"
#include "media/players/SliderEx.h"

#include <gtest/gtest.h>

#include <limits>

// Fractions are cut off, not rounded: 3725.4 s is 1 h, 2 min and 5 s. Hours aren't limited to two
// digits.
TEST (PlayTime, ReadsHoursMinutesAndWholeSeconds)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "00:00:00" }, { 0.999, "00:00:00" }, { 59.9, "00:00:59" }, { 61.0, "00:01:01" },
        { 3725.4, "01:02:05" }, { 36000.0, "10:00:00" }, { 360000.0, "100:00:00" },
        // Nothing sensible to show: read as 0, never converted from a NaN.
        { -3.0, "00:00:00" }, { std::numeric_limits<double>::quiet_NaN(), "00:00:00" },
        { std::numeric_limits<double>::infinity(), "00:00:00" },
    };
    for (auto& [seconds, text] : cases)
        EXPECT_EQ (String (text), PlayTime::format (seconds)) << seconds;
}

// The bar runs from 0 to 1024. For 7.3 s and value 100, 730 x 100 / 1024 = 71.29 hundredths, cut
// to 71, and 0.71 + 0.005 gives 0.715. At the full value the position therefore lies 0.005 past
// the duration.
TEST (ModeEnlargeView, SeeksToTheHundredthUnderTheBarValuePlusHalfAHundredth)
{
    struct Case { double duration; int value; double position; };
    const Case cases[] = {
        { 10.0, 512, 5.005 },      // 500 hundredths
        { 7.3, 100, 0.715 },       // 71.29 hundredths truncated, not rounded
        { 1.0, 1, 0.005 },         // below one hundredth: a whole second is not the step
        { 0.0, 700, 0.005 },
        { 3725.0, 1024, 3725.005 },
        { 60.0, 1023, 59.945 },    // 5994.14 hundredths
    };
    // The tolerance forgives floating-point noise only; a step of a hundredth would be far outside
    // it.
    for (auto& c : cases)
        EXPECT_NEAR (c.position, ModeEnlargeView::seekPosition (c.duration, c.value), 1.0e-9) << c.duration << " " << c.value;
}

TEST (ModeEnlargeView, TooltipReadsTheWholeSecondsUnderTheValue)
{
    EXPECT_EQ (String ("01:02:05"), ModeEnlargeView::tooltipText (3725.0, 1024));
    EXPECT_EQ (String ("00:31:02"), ModeEnlargeView::tooltipText (3725.0, 512));   // 1862.5 s
    EXPECT_EQ (String ("00:00:00"), ModeEnlargeView::tooltipText (3725.0, 0));
    EXPECT_EQ (String ("00:00:00"), ModeEnlargeView::tooltipText (0.0, 800));
}

// The divisor doubles until maximum x divisor is at least 300: 149 x 2 = 298 falls short, so 149
// gives 4. A maximum of 0 or less could never get there and gives 1.
TEST (SliderEx, FineDragDivisorReachesThreeHundredPixels)
{
    const std::pair<int, int> cases[] = { { 1024, 1 }, { 300, 1 }, { 299, 2 }, { 150, 2 }, { 149, 4 },
                                          { 1, 512 }, { 0, 1 }, { -5, 1 } };
    for (auto& [maximum, divisor] : cases)
        EXPECT_EQ (divisor, SliderEx::fineDivisor (maximum)) << maximum;
}

// The smaller of the two scales wins and the rest is split evenly. For 160 x 120 in 694 x 441, 441
// / 120 = 3.675 is below 694 / 160, so the width is 588 and x is (694 - 588) / 2 = 53. Odd
// remainders round down: (441 - 12) / 2 gives 214.
TEST (PlayerLayout, FitsTheMovieIntoItsHostKeepingItsShape)
{
    struct Case { int w, h, hostW, hostH; Rectangle<int> fitted; };
    const Case cases[] = {
        { 160, 120, 694, 441, { 53, 0, 588, 441 } },      // height decides
        { 1280, 720, 640, 441, { 0, 40, 640, 360 } },     // width decides
        { 100, 3, 400, 441, { 0, 214, 400, 12 } },
        { 64, 48, 64, 48, { 0, 0, 64, 48 } },
        { 120, 90, 980, 735, { 0, 0, 980, 735 } },        // exact fits are exact (no 979 from 8.1666 x 120)
        { 120, 90, 980, 800, { 0, 32, 980, 735 } },
        { 90, 120, 800, 980, { 32, 0, 735, 980 } },
        { 0, 0, 694, 441, {} },                            // no picture size: nothing to place
        { 160, 0, 694, 441, {} },
    };
    for (auto& c : cases)
        EXPECT_EQ (c.fitted, PlayerLayout::fitMovie (c.w, c.h, c.hostW, c.hostH)) << c.w << " x " << c.h;
}
