// A close request of the window manager (the frame's close box, Alt+F4) ends every kind of box as
// a close ends it, whenever it comes: sent by another X client the moment the server maps the box's
// window, and later, while the box waits for the user.

#include "gui/DialogTestSupport.h"
#include "shell/dialogs/FVProgressWindow.h"
#include "shell/dialogs/FvFolderSelectDialogCopy.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/dialogs/SaveConfirmDialog.h"
#include "shell/dialogs/SaveFileDialog.h"
#include "shell/settings/AppFolders.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/VersionInf.h"
#include "support/CloseAtFirstMap.h"
#include "support/XServerInput.h"

#include <gtest/gtest.h>

using namespace FerrovelTest;

namespace
{
String message (const String& path) { return LocalizeManager::getInstance()->getMessage (path); }

/** Work that runs until it is cancelled. */
struct WorkUntilCancelled : public FVProgressWindowListener
{
    float getProgress() override { return 0.5f; }
    void cancel() override { cancelled = true; }
    bool isFinished() override { return cancelled; }

    bool cancelled = false;
};

/** A kind of box: its window's title, how it runs (returning its result) and the result a close
    gives it. */
struct BoxKind
{
    const char* name;
    std::function<String()> title;
    std::function<int()> run;
    int closedResult;
};

const BoxKind boxKinds[] = {
    { "error box", [] { return String ("Ferrovel"); },
      [] { return runModalDialog ("The file does not exist.", "", "Ferrovel", okBox, nullptr, false); }, 0 },
    { "question box", [] { return String ("Ferrovel"); },
      [] { return runModalDialog ("Delete the file?", "", "Ferrovel", okCancelBox, nullptr, false); }, 0 },
    { "save question (a close counts as Yes)", [] { return message ("Other/Dialog/Title"); },
      [] { return SaveConfirmDialog().showDialog(); }, 0 },
    { "progress window (a close cancels the work)", [] { return String ("Ferrovel"); },
      []
      {
          WorkUntilCancelled work;
          runProgressWindow (&work, false, "Copying", "clip.mov", "", false);
          return work.cancelled ? 0 : 1;
      },
      0 },
    { "folder selection dialog", [] { return message ("Other/Dialog/CopyDlg"); },
      [] { return FvFolderSelectDialogCopy().showDialog() ? 1 : 0; }, 0 },
    { "version box", [] { return String ("Version Information"); }, [] { VersionInf::showDialog(); return 0; }, 0 },
    { "save-file dialog", [] { return String ("Ferrovel"); },
      []
      {
          String chosen;
          const auto initial = File (getMediaFolderPath()).getChildFile ("frame.jpg").getFullPathName();
          return showSaveFileDialog (chosen, initial, "jpg", nullptr) ? 1 : 0;
      },
      0 },
};

constexpr int endLimitMs = 30000;     // from the close request to the end of the box
constexpr int showLimitMs = 60000;    // from the start to the close request

/** Ends the running modal loop when the box has not ended in time, so that a lost close request
    fails the test instead of hanging it; notes which limit passed. The loop ends with 0, which no
    box takes for its OK (the toolkit's file chooser takes any other value for it). */
class BoxWatchdog : private Timer
{
public:
    explicit BoxWatchdog (std::function<bool()> requestSent) : sent (std::move (requestSent)) { startTimer (50); }
    ~BoxWatchdog() override { stopTimer(); }

    /** Empty while the box ended in time, else what was seen. */
    const String& getFailure() const { return failure; }

private:
    void timerCallback() override
    {
        const auto now = Time::getMillisecondCounter();
        if (sentAt == 0 && sent())
            sentAt = now;

        if (sentAt != 0 && now - sentAt > (uint32) endLimitMs)
            failure = "the box was still up " + String (endLimitMs) + " ms after its close request";
        else if (sentAt == 0 && now - startedAt > (uint32) showLimitMs)
            failure = "no close request was sent in " + String (showLimitMs) + " ms";
        else
            return;

        stopTimer();
        if (auto* modal = Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
    }

    std::function<bool()> sent;
    const uint32 startedAt = Time::getMillisecondCounter();
    uint32 sentAt = 0;
    String failure;
};

/** Sends the close request through the X server once the box's window is up and modal, waiting
    for the user. */
class CloseWhileWaiting : private Timer
{
public:
    explicit CloseWhileWaiting (const String& windowTitle) : title (windowTitle) { startTimer (10); }
    ~CloseWhileWaiting() override { stopTimer(); }

    bool hasSent() const { return sent; }

private:
    void timerCallback() override
    {
        auto* window = dynamic_cast<TopLevelWindow*> (Component::getCurrentlyModalComponent());
        if (window == nullptr || ! window->isShowing() || window->getName() != title)
            return;

        stopTimer();
        XServerInput::requestClose (*window);
        sent = true;
    }

    const String title;
    bool sent = false;
};
} // namespace

TEST (BoxCloseRequest, SentAtTheWindowsFirstMapItEndsEveryKindOfBox)
{
    for (const auto& box : boxKinds)
    {
        SCOPED_TRACE (box.name);
        CloseAtFirstMap closer (box.title().toStdString());
        ASSERT_TRUE (closer.isWatching()) << "no display";
        BoxWatchdog watchdog ([&closer] { return closer.hasSent(); });

        const int result = box.run();

        EXPECT_TRUE (closer.hasSent()) << (closer.hasSeenTheWindow() ? "the window was seen, no request sent"
                                                                    : "no window titled " + box.title() + " was mapped");
        EXPECT_TRUE (watchdog.getFailure().isEmpty()) << watchdog.getFailure();
        EXPECT_EQ (box.closedResult, result);
    }
}

TEST (BoxCloseRequest, SentWhileTheBoxWaitsItEndsEveryKindOfBox)
{
    for (const auto& box : boxKinds)
    {
        SCOPED_TRACE (box.name);
        CloseWhileWaiting closer (box.title());
        BoxWatchdog watchdog ([&closer] { return closer.hasSent(); });

        const int result = box.run();

        EXPECT_TRUE (closer.hasSent()) << "no box titled " << box.title() << " came up";
        EXPECT_TRUE (watchdog.getFailure().isEmpty()) << watchdog.getFailure();
        EXPECT_EQ (box.closedResult, result);
    }
}
