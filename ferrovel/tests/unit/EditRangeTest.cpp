#include "media/edit/EditRange.h"

#include <gtest/gtest.h>

using namespace EditRange;

TEST (EditRange, MarkerStepsKeepTheGapAndTheBounds)
{
    struct Case { StepButton button; uint32 s, e, m; uint32 expectedStart, expectedEnd; };
    const Case cases[] = {
        { StepButton::setStartL, 5000, 100000, 200000, 0, 100000 },          // 0.5 s back goes to 0
        { StepButton::setStartL, 30000, 100000, 200000, 20000, 100000 },
        { StepButton::setStartR, 100000, 105000, 200000, 104000, 105000 },   // min (20 s, m, 10.5 s), then end - gap
        { StepButton::setStartR, 10000, 100000, 200000, 20000, 100000 },
        { StepButton::setEndL, 95000, 100000, 200000, 95000, 96000 },        // 9 s, raised to 9.5 s, then 9.6 s
        { StepButton::setEndL, 0, 5000, 200000, 0, 1000 },                   // below 1 s: 0, then start + gap
        { StepButton::setEndR, 0, 195000, 200000, 0, 200000 },               // held at the maximum
        { StepButton::setEndR, 0, 100000, 200000, 0, 110000 },
        { StepButton::other, 10, 20, 30, 10, 20 },
        // Media shorter than the gap: nothing wraps below 0 and the start never passes the end.
        { StepButton::setStartR, 0, 800, 800, 0, 800 },
        { StepButton::setStartL, 500, 800, 800, 0, 800 },
        { StepButton::setEndR, 0, 500, 800, 0, 800 },
    };

    for (const auto& c : cases)
    {
        const auto r = stepMarkers (c.button, c.s, c.e, c.m);
        EXPECT_EQ (c.expectedStart, r.start) << int (c.button) << " " << c.s << " " << c.e;
        EXPECT_EQ (c.expectedEnd, r.end) << int (c.button) << " " << c.s << " " << c.e;
        EXPECT_LE (r.start, r.end);
    }
}

TEST (EditRange, EnableRulesWorkOnHundredthsWithoutWrapping)
{
    const auto full = markerButtonsEnabled (0, 100000, 100000);
    EXPECT_FALSE (full.setStartL);
    EXPECT_TRUE (full.setStartR);
    EXPECT_TRUE (full.setEndL);
    EXPECT_FALSE (full.setEndR);

    const auto inner = markerButtonsEnabled (150, 90099, 100000);   // 100 and 90000 after rounding down
    EXPECT_TRUE (inner.setStartL);
    EXPECT_TRUE (inner.setEndR);

    // 1000 apart after rounding: neither inner step.
    const auto close = markerButtonsEnabled (10000, 11099, 20000);
    EXPECT_FALSE (close.setStartR);
    EXPECT_FALSE (close.setEndL);

    // An end below the gap would wrap e - 1000 around: SetEndL stays off.
    EXPECT_FALSE (markerButtonsEnabled (0, 500, 500).setEndL);
    EXPECT_FALSE (markerButtonsEnabled (0, 0, 0).setStartR);

    const auto atStart = frameButtonsEnabled (99, 100000);
    EXPECT_FALSE (atStart.prevFrame);
    EXPECT_TRUE (atStart.nextFrame);
    const auto atEnd = frameButtonsEnabled (99950, 99999);
    EXPECT_TRUE (atEnd.prevFrame);
    EXPECT_FALSE (atEnd.nextFrame);
}

TEST (EditRange, UnitsMillisecondsAndSnapping)
{
    EXPECT_EQ (12345u, secondsToUnits (1.23456));
    EXPECT_EQ (0u, secondsToUnits (-1.0));
    EXPECT_EQ (largestUnits, secondsToUnits (1.0e7));   // beyond the bar's int: clamped
    EXPECT_EQ (1234, secondsToMilliseconds (1.2349));
    EXPECT_EQ (int (largestUnits / 10), secondsToMilliseconds (1.0e9));
    EXPECT_EQ (0, secondsToMilliseconds (std::nan ("")));

    EXPECT_EQ (50, snapToHundredth (0));
    EXPECT_EQ (50, snapToHundredth (99));
    EXPECT_EQ (12350, snapToHundredth (12399));
}

TEST (EditRange, TimeTexts)
{
    EXPECT_EQ (String ("01:02:05"), barTooltipText (37250000));
    EXPECT_EQ (String ("00:00:00"), barTooltipText (9999));

    struct Text { String format; int milliseconds; String expected; };
    const Text texts[] = {
        { "%d:%02d:%02d", 3725000, "1:02:05" },
        { "Length %d:%02d:%02d", 59999, "Length 0:00:59" },
        { "100%% %d:%02d", 60000, "100% 0:01" },
        // The Japanese message file's texts keep their characters.
        { CharPointer_UTF8 ("\xe9\x95\xb7\xe3\x81\x95 %d:%02d:%02d"), 5000,
          CharPointer_UTF8 ("\xe9\x95\xb7\xe3\x81\x95 0:00:05") },
        { CharPointer_UTF8 ("%d\xe6\x99\x82\xe9\x96\x93%02d\xe5\x88\x86"), 3725000,
          CharPointer_UTF8 ("1\xe6\x99\x82\xe9\x96\x93" "02\xe5\x88\x86") },
    };

    for (const auto& t : texts)
        EXPECT_EQ (t.expected, formatHms (t.format, t.milliseconds)) << t.format;

    struct Case { const char* format; bool safe; };
    const Case formats[] = {
        { "%d:%02d:%02d", true }, { "%i h %-3d m", true }, { "", true }, { "plain", true }, { "%%", true },
        { "%s:%d:%d", false }, { "%d:%d:%d:%d", false }, { "%ld", false }, { "%n", false },
        { "%d %", false }, { "%123d", false }, { "%5.100d", false }, { "%*d", false }, { "%x", false },
    };

    for (const auto& f : formats)
        EXPECT_EQ (f.safe, formatIsSafe (f.format)) << f.format;

    // A refused format falls back to the plain one instead of reading arguments that are not there.
    EXPECT_EQ (String ("1:02:05"), formatHms ("%s %s %s %s", 3725000));
}
