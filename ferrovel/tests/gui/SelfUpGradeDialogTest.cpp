/*
 * Opens the update dialogs for real, works them through their window's peer, and checks layout,
 * texts and the effect of the "do not show again" toggle. Each show call runs the dialog to its
 * end before it returns, so a ModalScript step has to be in place first; that step copies what it
 * sees into a SeenDialog, which the checks read afterwards. The toggle's result lands in two
 * static AppSetting flags that the tests share, and the fixture resets them around each test. The
 * last test goes through a whole application start and reads the settings file it leaves behind.
 */
#include "gui/DialogTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedMessageFile.h"
#include "app/FerrovelWindow.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/startup/SelfUpGradeDialog.h"

#include <gtest/gtest.h>

namespace
{
using FerrovelTest::ModalScript;

/** What the shown dialog held, read while it ran. */
struct SeenDialog
{
    // Plain copies of texts and bounds, not pointers to components, because the checks run after
    // the dialog has been closed.
    String title, firstLine, secondLine, linkText, linkUrl;
    Rectangle<int> size, ok, toggle, link, first, second, window;
    bool okHasOverPicture = false;
};

/** A script step that reads the dialog, then optionally ticks the toggle, then presses OK, all
    through the window's peer. */
ModalScript::Step readAndClose (SeenDialog& seen, bool tickToggle)
{
    // The step keeps a reference to seen, so the SeenDialog must outlive the script; each test
    // declares it first. A modal that is not a DialogWindow around a SelfUpGradeDialog makes the
    // step return false before anything is recorded.
    return [&seen, tickToggle] (Component& modal)
    {
        auto* window = dynamic_cast<DialogWindow*> (&modal);
        auto* dialog = window != nullptr ? dynamic_cast<SelfUpGradeDialog*> (window->getContentComponent()) : nullptr;
        if (dialog == nullptr)
            return false;

        seen.title = window->getName();
        seen.window = window->getScreenBounds();
        seen.size = dialog->getLocalBounds();
        seen.first = dialog->getFirstLine()->getBounds();
        seen.second = dialog->getSecondLine()->getBounds();
        seen.firstLine = dialog->getFirstLine()->getText();
        seen.secondLine = dialog->getSecondLine()->getText();
        seen.link = dialog->getLink()->getBounds();
        seen.linkText = dialog->getLink()->getButtonText();
        seen.linkUrl = dialog->getLink()->getURL().toString (false);
        seen.toggle = dialog->getDontShowAgain()->getBounds();

        auto* ok = dynamic_cast<DrawableButton*> (FerrovelTest::findByName (*dialog, "DialogOK"));
        if (ok == nullptr)
            return false;

        seen.ok = ok->getBounds();
        // DrawableButton hands back its normal image when no over image was set, so a null check
        // alone would pass for a button without a hover picture. The two pointers must differ as
        // well.
        seen.okHasOverPicture = ok->getOverImage() != nullptr && ok->getOverImage() != ok->getNormalImage();

        // The tick has to come before the OK press, because that press ends the dialog and the
        // toggle's state is taken from it.
        if (tickToggle)
            FerrovelTest::clickThroughPeer (*dialog->getDontShowAgain());

        FerrovelTest::clickThroughPeer (*ok);
        return true;
    };
}

void expectCentredOnTheScreen (Rectangle<int> window)
{
    // userArea leaves out taskbars and docks. Both halves are rounded down separately: in an area
    // 1280 wide starting at 0, a window 401 wide belongs at 640 - 200 = 440, where (1280 - 401) /
    // 2 would give 439.
    const auto area = Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (area.getX() + area.getWidth() / 2 - window.getWidth() / 2, window.getX());
    EXPECT_EQ (area.getY() + area.getHeight() / 2 - window.getHeight() / 2, window.getY());
}

class SelfUpGradeDialogTest : public ::testing::Test
{
protected:
    // The flags are static and outlive a test, so a ticked toggle would carry over to the next
    // one. Resetting on both sides also covers a flag that other tests left switched off.
    void SetUp() override { AppSetting::showSysVerupDialog = AppSetting::showFirmVerupDialog = true; }
    void TearDown() override { AppSetting::showSysVerupDialog = AppSetting::showFirmVerupDialog = true; }
};

TEST_F (SelfUpGradeDialogTest, ApplicationDialogLayoutAndItsToggle)
{
    // The unticked pass comes first: the ticked one leaves showSysVerupDialog false, and the loop
    // has no reset of its own.
    for (bool tick : { false, true })
    {
        SeenDialog seen;
        ModalScript script ({ readAndClose (seen, tick) });
        SelfUpGradeDialog dialog;
        dialog.showApplicationUpdate();
        ASSERT_TRUE (script.isDone());

        EXPECT_EQ (String ("Ferrovel update"), seen.title);
        EXPECT_EQ (Rectangle<int> (400, 152), seen.size);
        // OK ends 16 pixels from the right edge (320 + 64 = 384 of 400) and 9 from the bottom (124
        // + 19 = 143 of 152).
        EXPECT_EQ (Rectangle<int> (320, 124, 64, 19), seen.ok);
        EXPECT_EQ (Rectangle<int> (12, 122, 250, 20), seen.toggle);
        EXPECT_EQ (Rectangle<int> (0, 32, 400, 24), seen.first);
        // The two text rows are 24 high but only 20 apart, so they overlap by 4 pixels: the first
        // spans 32 to 56, the second starts at 52.
        EXPECT_EQ (Rectangle<int> (0, 52, 400, 24), seen.second);
        EXPECT_EQ (Rectangle<int> (0, 84, 400, 24), seen.link);
        EXPECT_EQ (String ("A newer version of Ferrovel is available."), seen.firstLine);
        EXPECT_EQ (String ("You can download it from this page:"), seen.secondLine);
        EXPECT_EQ (String ("https://download.ferrovel.example/ferrovel/"), seen.linkText);
        EXPECT_EQ (seen.linkText, seen.linkUrl);
        EXPECT_TRUE (seen.okHasOverPicture);
        expectCentredOnTheScreen (seen.window);

        EXPECT_EQ (! tick, AppSetting::showSysVerupDialog);
        // Each dialog has a flag of its own; ticking the toggle here must leave the firmware
        // dialog switched on.
        EXPECT_TRUE (AppSetting::showFirmVerupDialog);
    }
}

TEST_F (SelfUpGradeDialogTest, FirmwareDialogLayoutTitledWithTheModel)
{
    for (bool tick : { false, true })
    {
        SeenDialog seen;
        ModalScript script ({ readAndClose (seen, tick) });
        SelfUpGradeDialog dialog;
        dialog.showFirmwareUpdate ("R7VX", 3155);
        ASSERT_TRUE (script.isDone());

        EXPECT_EQ (String ("Firmware update for R7VX available"), seen.title);
        // This dialog is 18 pixels taller than the application one (170 against 152). OK and the
        // toggle move down by the same 18 and keep their distance to the bottom, while the link
        // stays at 84.
        EXPECT_EQ (Rectangle<int> (400, 170), seen.size);
        EXPECT_EQ (Rectangle<int> (320, 142, 64, 19), seen.ok);
        EXPECT_EQ (Rectangle<int> (12, 140, 250, 20), seen.toggle);
        EXPECT_EQ (Rectangle<int> (0, 84, 400, 24), seen.link);
        EXPECT_EQ (String ("New firmware for your R7VX recorder is available."), seen.firstLine);
        EXPECT_EQ (String ("https://download.ferrovel.example/firmware/R7VX/"), seen.linkText);
        EXPECT_EQ (seen.linkText, seen.linkUrl);
        expectCentredOnTheScreen (seen.window);

        EXPECT_EQ (! tick, AppSetting::showFirmVerupDialog);
        EXPECT_TRUE (AppSetting::showSysVerupDialog);
    }
}

/** The whole start: a newer version is published, the user ticks "do not show again" and presses
    OK, the window comes up; when it goes, the settings file has the dialog switched off. */
TEST_F (SelfUpGradeDialogTest, TickedToggleIsSavedWhenTheApplicationEnds)
{
    using FerrovelTest::LoopbackHttpServer;
    // Every request gets the same answer, a version number high enough to count as newer than the
    // running application.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::http (200, "99.0.0.0\n"); });
    FerrovelTest::ScopedMessageFile messages ("update-start", { { "https://download.ferrovel.example", server.getBaseUrl() } });
    ASSERT_TRUE (messages.getMissing().isEmpty());

    // The text is copied before the variable is removed, because a change to the environment may
    // invalidate the pointer getenv returned.
    const auto* previous = getenv ("FERROVEL_VERSION_SERVER");
    const String previousOrigin = previous != nullptr ? String (previous) : String();
    unsetenv ("FERROVEL_VERSION_SERVER");

    const auto settings = File (getSettingFolderPath()).getChildFile ("FerrovelSetting.xml");
    // With the old file gone, whatever is read at the end was written by this run.
    settings.deleteFile();

    SeenDialog seen;
    {
        ModalScript script ({ readAndClose (seen, true) });
        // The constructor itself brings up the update dialog, so the script must exist before this
        // line and is done right after it. The settings are saved when the window goes, hence the
        // inner scope that ends before the file is read.
        FerrovelWindow window;
        EXPECT_TRUE (script.isDone());
        EXPECT_NE (nullptr, window.getMainComponent());
    }

    // Only EXPECT checks stand between the removal and this line; a failing ASSERT would leave the
    // test without putting the variable back.
    if (previousOrigin.isNotEmpty())
        setenv ("FERROVEL_VERSION_SERVER", previousOrigin.toRawUTF8(), 1);

    EXPECT_EQ (String ("Ferrovel update"), seen.title);
    EXPECT_EQ (1u, server.getRequests().size());
    auto saved = parseXML (settings);
    ASSERT_NE (nullptr, saved);
    // A missing element yields the empty default, which is neither "0" nor "1", so an unwritten
    // setting fails here too.
    EXPECT_EQ (String ("0"), saved->getChildElementAllSubText ("ShowSysVerupDialog", {}));
    EXPECT_EQ (String ("1"), saved->getChildElementAllSubText ("ShowFirmVerupDialog", {}));
}
} // namespace
