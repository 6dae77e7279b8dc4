/*
 * Drives the progress window by calling its timer callback directly, so no test waits for real
 * time. ScriptedWork plays the listener: the test sets its progress and finished state and reads
 * how often the panel started or cancelled it. The panel polls the work on each tick, starts it on
 * the first, and closes some ticks after the work reports its end or at once, depending on the
 * lingering flag. In each test the work is declared before the panel, so it outlives the panel
 * that points to it.
 */
#include "shell/dialogs/FVProgressWindow.h"
#include "shell/l10n/LocalizeManager.h"

#include <gtest/gtest.h>

namespace
{
/** Work whose state the test sets by hand. */
struct ScriptedWork : public FVProgressWindowListener
{
    float getProgress() override { return progress; }
    // Only counts the request and leaves the finished state alone, so a test can look at the time
    // between cancelling and the actual end.
    void cancel() override { ++cancels; }
    bool isFinished() override { return finished; }
    void start() override { ++starts; }

    float progress = 0.0f;
    bool finished = false;
    int starts = 0, cancels = 0;
};

void tick (FVProgressWindow& panel, int times = 1)
{
    for (int i = 0; i < times; ++i)
        panel.timerCallback();
}
} // namespace

TEST (ProgressWindowTicks, WorkFinishedBeforeTheFirstTickIsStartedOnceAndLingers)
{
    ScriptedWork work;
    work.finished = true;
    FVProgressWindow panel (&work, false, true);

    // One tick both starts the work and sees its end, and the bar jumps to full instead of
    // creeping there.
    tick (panel);
    EXPECT_EQ (1, work.starts);
    EXPECT_EQ (1.0f, panel.getShownProgress());
    EXPECT_FALSE (panel.isClosed());

    // Five ticks have now passed, four of them since the end was seen, so the panel must still be
    // open.
    tick (panel, 4);
    EXPECT_FALSE (panel.isClosed());
    tick (panel);
    EXPECT_TRUE (panel.isClosed());   // 200 ms (5 ticks) after the tick that saw the end
    EXPECT_EQ (1, work.starts);
}

TEST (ProgressWindowTicks, WithoutLingeringThePanelClosesOnTheTickThatSeesTheEnd)
{
    ScriptedWork work;
    FVProgressWindow panel (&work, false, false);

    // Several ticks, yet the count below stays at one: only the first tick starts the work.
    tick (panel, 3);
    EXPECT_FALSE (panel.isClosed());
    work.finished = true;
    tick (panel);
    EXPECT_TRUE (panel.isClosed());
    EXPECT_EQ (1, work.starts);
}

TEST (ProgressWindowTicks, TheBarCreepsTowardsTheProgressThenItsTilesScroll)
{
    ScriptedWork work;
    FVProgressWindow panel (&work, false, false);

    work.progress = 0.02f;
    // Ten steps of 0.005 could reach 0.05, but the bar stops once it has caught up with 0.02. The
    // bounds leave room for float rounding and one extra step.
    tick (panel, 10);
    EXPECT_GE (panel.getShownProgress(), 0.0199f);   // reached, and never more than one step ahead
    EXPECT_LE (panel.getShownProgress(), 0.0251f);

    work.progress = 1.0f;
    // 100 steps of 0.005 add 0.5 to the 0.02 already shown. The tiles stay still until the bar is
    // full.
    tick (panel, 100);
    EXPECT_NEAR (0.52f, panel.getShownProgress(), 0.006f);
    EXPECT_EQ (0, panel.getScrollOffset());

    tick (panel, 100);
    EXPECT_GE (panel.getShownProgress(), 1.0f);

    // Full: the tile pattern moves 3 pixels per tick and wraps at the tile width (32).
    std::vector<int> offsets;
    // The offset runs 0, 3, ... 30 and then returns to 0, since 33 would pass the tile width. That
    // cycle takes 11 ticks, so 12 of them must include a 0.
    for (int i = 0; i < 12; ++i)
    {
        tick (panel);
        offsets.push_back (panel.getScrollOffset());
    }

    EXPECT_EQ (offsets[1] - offsets[0], 3);
    EXPECT_NE (offsets.end(), std::find (offsets.begin(), offsets.end(), 0));
    for (auto offset : offsets)
        EXPECT_LT (offset, 32);

    // Full progress alone doesn't close the panel; only the work's finished state does.
    EXPECT_FALSE (panel.isClosed());
}

TEST (ProgressWindowTicks, CancelAsksTheWorkToStopAndKeepsPollingUntilItHasEnded)
{
    ScriptedWork work;
    FVProgressWindow panel (&work, false, false);
    panel.setLines ("Copying", "", "");
    tick (panel);

    // The click is delivered by calling the handler with the panel's own button, and it replaces
    // the first line with the localized cancel message.
    panel.buttonClicked (panel.getCancelButton());
    EXPECT_EQ (1, work.cancels);
    EXPECT_EQ (LocalizeManager::getInstance()->getMessage ("Other/Dialog/CancelMessage"), panel.getLine1());

    tick (panel, 3);
    EXPECT_FALSE (panel.isClosed());
    work.finished = true;
    tick (panel);
    EXPECT_TRUE (panel.isClosed());
}

TEST (ProgressWindowTicks, ACloseRequestActsAsCancelAndNeverEndsRunningWork)
{
    ScriptedWork work;
    FVProgressWindow panel (&work, false, false);
    tick (panel);

    EXPECT_TRUE (panel.dialogCloseRequested());   // handled: the window stays
    EXPECT_EQ (1, work.cancels);
    EXPECT_FALSE (panel.isClosed());

    // Work that cannot be cancelled is waited for.
    ScriptedWork steady;
    // The second argument takes the cancel button away, and a close request then no longer reaches
    // the work's cancel().
    FVProgressWindow noCancel (&steady, true, false);
    EXPECT_FALSE (noCancel.getCancelButton()->isVisible());
    EXPECT_TRUE (noCancel.dialogCloseRequested());
    EXPECT_EQ (0, steady.cancels);
    steady.finished = true;
    tick (noCancel);
    EXPECT_TRUE (noCancel.isClosed());
    // False means that the panel doesn't hold the window open any longer, here because it has
    // already closed.
    EXPECT_FALSE (noCancel.dialogCloseRequested());

    // Ended work that lingers on a full bar is neither cancelled nor waited for.
    ScriptedWork done;
    done.finished = true;
    FVProgressWindow lingering (&done, false, true);
    // This tick sees the end and begins the lingering, during which a close request may go
    // through.
    tick (lingering);
    EXPECT_FALSE (lingering.isClosed());
    EXPECT_FALSE (lingering.dialogCloseRequested());
    EXPECT_EQ (0, done.cancels);
}

TEST (ProgressWindowTicks, WithoutWorkThePanelClosesOnTheFirstTick)
{
    // Lingering is switched on, yet with no work there is no end to show, so the panel closes
    // without delay.
    FVProgressWindow panel (nullptr, false, true);
    EXPECT_EQ (300, panel.getWidth());
    EXPECT_EQ (149, panel.getHeight());
    EXPECT_EQ (Rectangle<int> (220, 121, 64, 19), panel.getCancelButton()->getBounds());
    EXPECT_EQ (String ("cancel"), panel.getCancelButton()->getName());
    EXPECT_TRUE (panel.isTimerRunning());
    // At 40 ms a tick, the five lingering ticks make 200 ms.
    EXPECT_EQ (40, panel.getTimerInterval());
    tick (panel);
    EXPECT_TRUE (panel.isClosed());
    EXPECT_FALSE (panel.isTimerRunning());
}

TEST (ProgressWindowTicks, LongLinesAreShortenedNotWrapped)
{
    FVProgressWindow panel (nullptr, false, false);
    // Ten repetitions of 25 characters are far too wide for a panel of 300 pixels.
    panel.setLines (String::repeatedString ("A very long line of text ", 10), "two", "three");

    // Painting into an image lets single pixels be read without showing a window.
    Image picture (Image::ARGB, 300, 149, true);
    Graphics g (picture);
    panel.paint (g);

    // Nothing is drawn between the third line and the bar, where a wrapped line would go.
    for (int y = 73; y < 92; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ (Colour (52, 52, 52), picture.getPixelAt (x, y)) << x << "," << y;
}

TEST (ProgressWindowTicks, TheBarShowsTilesUpToTheShownProgressAndNothingBeyondItsEnds)
{
    ScriptedWork work;
    FVProgressWindow panel (&work, false, false);
    work.progress = 1.0f;
    const auto bar = [] (int x) { return FVProgressWindow::barX + x; };
    // Sampling the middle row keeps clear of the bar's upper and lower edges.
    const int middle = FVProgressWindow::barY + FVProgressWindow::barHeight / 2;
    const Colour panelColour (52, 52, 52), emptyColour (36, 36, 36);

    struct Case { int ticks; int filledUpTo; };   // shown = ticks * 0.005 while below 1
    // 100 ticks show 0.5, which ends at pixel 121; 260 are more than the 200 needed to fill the
    // bar.
    const Case cases[] = { { 0, 0 }, { 100, 121 }, { 260, FVProgressWindow::barWidth } };
    int ticked = 0;

    for (const auto& c : cases)
    {
        // Ticks add up on the same panel, so each case runs only the difference from the one
        // before.
        tick (panel, c.ticks - ticked);
        ticked = c.ticks;

        // A fresh image for each case keeps pixels of the previous painting out of the comparison.
        Image picture (Image::ARGB, 300, 149, true);
        Graphics g (picture);
        panel.paint (g);

        for (int x = 0; x < FVProgressWindow::barWidth; ++x)
        {
            const auto pixel = picture.getPixelAt (bar (x), middle);

            // The pixels right at the edge are left out, since summed float steps may shift it by
            // one.
            if (x < c.filledUpTo - 1)
                EXPECT_TRUE (pixel != emptyColour && pixel != panelColour) << c.ticks << " x " << x;
            else if (x > c.filledUpTo + 1)
                EXPECT_EQ (emptyColour, pixel) << c.ticks << " x " << x;
        }

        // Tiles that overhang the bar are painted over on both sides.
        for (int x : { 0, FVProgressWindow::barX - 1, bar (FVProgressWindow::barWidth), 299 })
            EXPECT_EQ (panelColour, picture.getPixelAt (x, middle)) << c.ticks << " x " << x;
    }
}
