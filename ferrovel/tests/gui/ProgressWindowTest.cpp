/*
 * Runs the progress window over real threaded work and checks how the work's own end, a close
 * request, the cancel button and the escape key act on both. CountingWork counts to 100 on its own
 * thread, so window and work share only atomics and an event. The simulated user is set up before
 * runProgressWindow, which returns once the panel has closed; the flags left behind are checked
 * after that.
 */
#include "gui/DialogTestSupport.h"
#include "shell/dialogs/FVProgressWindow.h"
#include "shell/dialogs/ModalDialog.h"

#include <gtest/gtest.h>
#include <atomic>

using namespace FerrovelTest;

namespace
{
/** Work on a thread of its own: it advances in small steps until it is done or cancelled, and
    while hold is set it waits (bounded) before finishing. */
class CountingWork : public FVProgressWindowListener, private Thread
{
public:
    CountingWork() : Thread ("CountingWork") {}
    ~CountingWork() { stopThread (5000); }

    // Maps the count to the range 0 to 1: 37 steps done give 0.37, all 100 give 1.0.
    float getProgress() override { return (float) done.load() / 100.0f; }
    // The flag is set before the signal, so held work that wakes finds it and leaves its loop at
    // once.
    void cancel() override { cancelled = true; wake.signal(); }
    bool isFinished() override { return finished; }
    void start() override { ++starts; startThread(); }

    std::atomic<bool> hold { false }, cancelled { false }, finished { false };
    std::atomic<int> done { 0 }, starts { 0 };
    WaitableEvent wake;

private:
    void run() override
    {
        while (done < 100 && ! cancelled && ! threadShouldExit())
        {
            ++done;
            wait (1);
        }

        // Held work goes on until it is cancelled (bounded, so a broken test cannot hang).
        for (int i = 0; hold && ! cancelled && i < 1000; ++i)
            wake.wait (10);

        // Reached on every way out of the loops, cancelled or not, so a cancelled run also reports
        // its end.
        finished = true;
    }
};
} // namespace

TEST (ProgressWindow, RunsTheWorkToItsEndAndLingersWithAFullBar)
{
    CountingWork work;
    bool sawPanel = false;

    WhenDialogShows watcher ([&] (DialogWindow& window)
    {
        sawPanel = window.getName() == "Ferrovel" && findByName (window, "cancel") != nullptr;
    });

    runProgressWindow (&work, false, "Copying", "clip.mov", "", true);

    EXPECT_TRUE (sawPanel);
    EXPECT_EQ (1, work.starts.load());
    EXPECT_TRUE (work.finished.load());
    EXPECT_EQ (100, work.done.load());
    EXPECT_FALSE (work.cancelled.load());
}

TEST (ProgressWindow, ACloseRequestCancelsTheWorkAndWaitsForItsEnd)
{
    CountingWork work;
    // Without the hold the work would end by itself after about 100 steps of a millisecond, and
    // the panel's closing would prove nothing about the request.
    work.hold = true;
    bool stillUp = false;

    WhenDialogShows user ([&] (DialogWindow& window)
    {
        requestCloseThroughPeer (window);
        stillUp = window.isShowing();
    });

    runProgressWindow (&work, false, "Uploading", "", "", false);

    EXPECT_TRUE (stillUp);
    EXPECT_TRUE (work.cancelled.load());
    EXPECT_TRUE (work.finished.load());   // the panel closed only once the work had ended
}

TEST (ProgressWindow, TheCancelButtonStopsTheWorkAndEscapeDoesNothing)
{
    CountingWork work;
    work.hold = true;
    bool stillUpAfterEscape = false;

    WhenDialogShows user ([&] (DialogWindow& window)
    {
        pressKeyThroughPeer (window, KeyPress (KeyPress::escapeKey));
        // Escape must neither close the panel nor cancel the work, so both are read before the
        // button is clicked.
        stillUpAfterEscape = window.isShowing() && ! work.cancelled;
        clickButtonNamed ("cancel") (window);
    });

    runProgressWindow (&work, false, "Copying", "", "", false);

    EXPECT_TRUE (stillUpAfterEscape);
    EXPECT_TRUE (work.cancelled.load());
    EXPECT_TRUE (work.finished.load());
}

TEST (ProgressWindow, IsShownEvenWhileDialogsAreScripted)
{
    setModalDialogResponder ([] (const String&, const String&, ModalDialogType) { return 0; });
    CountingWork work;
    runProgressWindow (&work, true, "Copying", "", "", false);
    setModalDialogResponder (nullptr);

    EXPECT_EQ (1, work.starts.load());
    EXPECT_TRUE (work.finished.load());
}
