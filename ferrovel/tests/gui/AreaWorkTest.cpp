/*
 * Checks the work area that holds the five mode pages and shows one of them at a time. Tests store
 * a mode in ApplicationState and then notify the area, which picks the page; file operations, mode
 * checks and window events are then passed to the page that is visible. Because pages load their
 * content on becoming visible, several tests count show events instead of only looking at the end
 * state.
 */
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "app/AreaWork.h"
#include "shell/modes/ModeType.h"

#include <gtest/gtest.h>

namespace
{
class AreaWorkTest : public ::testing::Test
{
protected:
    // Must come before the area is built, since a new area shows the stored mode without being
    // told.
    void SetUp() override { ApplicationState::setCurrentMode (ModeType::thumbnail); }

    std::unique_ptr<AreaWork> makeArea()
    {
        auto area = std::make_unique<AreaWork>();
        area->setBounds (0, 0, 700, 500);
        return area;
    }

    static String visibleName (const AreaWork& area)
    {
        // The area may have no visible mode, which gives "none" instead of a null access.
        return area.getVisibleMode() != nullptr ? area.getVisibleMode()->getName() : String ("none");
    }

    static int visibleCount (const AreaWork& area)
    {
        // Counts the children themselves instead of relying on getVisibleMode, so a page left
        // visible behind the current one is noticed.
        int count = 0;
        for (auto* child : area.getChildren())
            count += child->isVisible() ? 1 : 0;
        return count;
    }

    void show (AreaWork& area, int mode)
    {
        // The notification carries no mode, so the new one has to be stored first.
        ApplicationState::setCurrentMode (mode);
        area.currentModeChanged();
    }
};

TEST_F (AreaWorkTest, BuildsFiveHiddenModesAndShowsTheCurrentOne)
{
    auto area = makeArea();
    // Stops the test on a wrong count, because the loop below uses each child without a null
    // check.
    ASSERT_EQ (5, area->getNumChildComponents());

    const StringArray childOrder { "ModeThumbnail", "ModeEnlargeView", "ModeUpload", "ModeEdit", "ModeEffect" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (childOrder[i], area->getChildComponent (i)->getName());

    EXPECT_EQ (String ("ModeThumbnail"), visibleName (*area));
    EXPECT_EQ (1, visibleCount (*area));
    EXPECT_EQ (area->getLocalBounds(), area->getVisibleMode()->getBounds());
}

TEST_F (AreaWorkTest, ShowsOneModeAtATime)
{
    auto area = makeArea();
    // The thumbnail page comes last, so it is reached by a real change and not just found as the
    // starting page.
    const std::pair<int, const char*> modes[] { { ModeType::enlargeView, "ModeEnlargeView" }, { ModeType::upload, "ModeUpload" },
                                                { ModeType::effect, "ModeEffect" }, { ModeType::edit, "ModeEdit" },
                                                { ModeType::thumbnail, "ModeThumbnail" } };

    for (auto& [mode, name] : modes)
    {
        show (*area, mode);
        EXPECT_EQ (String (name), visibleName (*area)) << mode;
        EXPECT_TRUE (area->getVisibleMode()->isVisible());
        EXPECT_EQ (1, visibleCount (*area)) << mode;
    }
}

TEST_F (AreaWorkTest, UploadPagesLeaveTheVisibleModeAlone)
{
    auto area = makeArea();
    show (*area, ModeType::upload);

    // The upload pages, no mode, and a number that names no mode.
    const int pages[] = { ModeType::uploadInputInfo, ModeType::uploadLogin, ModeType::uploadResult, ModeType::none, 9 };

    // The stored mode changes each time, but the page shown before has to stay, and to stay alone.
    for (int page : pages)
    {
        show (*area, page);
        EXPECT_EQ (String ("ModeUpload"), visibleName (*area)) << page;
        EXPECT_EQ (1, visibleCount (*area));
    }
}

/** Counts how often a mode becomes visible: the modes load their content then. */
struct ShowCounter : public ComponentListener
{
    void componentVisibilityChanged (Component& component) override
    {
        // The listener is also called when a page is hidden, which must not count.
        if (component.isVisible())
            ++shown;
    }
    int shown = 0;
};

TEST_F (AreaWorkTest, FolderChangeReloadsTheThumbnailPage)
{
    auto area = makeArea();
    auto* thumbnail = area->getVisibleMode();
    ShowCounter counter;
    thumbnail->addComponentListener (&counter);

    area->currentFolderChanged();
    // The page was already visible, and visibility is reported only when it changes. One count
    // therefore means that it was hidden and shown again, which makes it reload.
    EXPECT_EQ (1, counter.shown);
    EXPECT_EQ (thumbnail, area->getVisibleMode());
    EXPECT_TRUE (thumbnail->isVisible());

    show (*area, ModeType::edit);
    // From another mode, a folder change also brings the thumbnail page back, without the test
    // storing that mode.
    area->currentFolderChanged();
    EXPECT_EQ (2, counter.shown);
    EXPECT_EQ (thumbnail, area->getVisibleMode());
    EXPECT_EQ (1, visibleCount (*area));

    // The counter is destroyed before the area, whose pages would otherwise call a dead listener
    // while they are deleted.
    thumbnail->removeComponentListener (&counter);
}

TEST_F (AreaWorkTest, UploadModeIsShownAgainButOthersStayPut)
{
    auto area = makeArea();
    show (*area, ModeType::upload);
    auto* upload = area->getVisibleMode();
    ShowCounter counter;
    upload->addComponentListener (&counter);

    show (*area, ModeType::upload);
    // The mode is the same as before, yet the page is hidden and shown once more so that it loads
    // afresh. The effect page below is only required to stay where it is.
    EXPECT_EQ (1, counter.shown);
    EXPECT_TRUE (upload->isVisible());
    upload->removeComponentListener (&counter);

    show (*area, ModeType::effect);
    auto* effect = area->getVisibleMode();
    show (*area, ModeType::effect);
    EXPECT_TRUE (effect->isVisible());
    EXPECT_EQ (effect, area->getVisibleMode());
}

TEST_F (AreaWorkTest, PassesRequestsToTheVisibleMode)
{
    // The thumbnail page lets the effect mode have a current file that the runtime opens.
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("AreaWorkRequests");
    MovieFixtures::Recipe recipe;
    recipe.videoCodec = "mjpeg";
    // A real movie is needed, since a file that cannot be opened would not let the effect mode
    // through.
    FerrovelTest::movieFixture (folder, "clip.mov", recipe);
    ApplicationState::setCurrentFolder (folder);
    ApplicationState::setCurrentFileName ("clip.mov");

    // On the screen: the page asks a movie component, which opens movies only while it shows.
    auto area = makeArea();
    area->addToDesktop (0);
    area->setVisible (true);
    EXPECT_EQ (2, area->manageFile (3));
    EXPECT_TRUE (area->canChangeMode (ModeType::effect));

    // Without a current file the page says so in a box and refuses.
    StringArray boxes;
    // Answers the box at once, so the test does not wait for a user, and keeps only its message.
    setModalDialogResponder ([&boxes] (const String& message, const String&, ModalDialogType) { boxes.add (message); return 1; });
    ApplicationState::setCurrentFileName ("");
    EXPECT_FALSE (area->canChangeMode (ModeType::effect));
    // This fixture has no clean-up of its own, and the responder refers to the local list, so it
    // has to be removed before the test ends.
    setModalDialogResponder (nullptr);
    // One entry means that the refusal showed exactly one box, and the accepted request before it
    // is not part of this list.
    EXPECT_EQ (StringArray (LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrFileDoesNotExist")), boxes);

    area->setSize (900, 600);
    // The visible page follows the area's new size.
    EXPECT_EQ (area->getLocalBounds(), area->getVisibleMode()->getBounds());

    // These calls return nothing to compare; they only have to run through with a page visible.
    area->windowMoved();
    area->playComponentClosed();
    area->windowActivityChanged (false);
    area->stopEnlargeViewPlayback();
}
/** A file operation goes to the mode shown now, and to no other: each mode that checks the code logs
    an unknown one under its own name. */
TEST_F (AreaWorkTest, FileOperationReachesOnlyTheVisibleMode)
{
    const auto errorLog = File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log");
    auto area = makeArea();

    const struct { int mode; const char* logged; const char* notLogged; } cases[] = {
        { ModeType::thumbnail, "ModeThumbnail::manageFile() : ERROR FileOperationType", "ModeEdit::manageFile()" },
        { ModeType::edit, "ModeEdit::manageFile() : ERROR FileOperationType", "ModeThumbnail::manageFile()" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        show (*area, c.mode);
        // Deleted after the page change, so the log holds only what the next call writes.
        errorLog.deleteFile();

        // The unknown code gives the same result, 2, as a valid one, so only the log tells them
        // apart.
        EXPECT_EQ (2, area->manageFile (9));
        const auto log = errorLog.loadFileAsString();
        EXPECT_TRUE (log.contains (c.logged)) << log;
        EXPECT_FALSE (log.contains (c.notLogged)) << log;

        // Codes 1 to 4 are accepted without a word.
        errorLog.deleteFile();
        EXPECT_EQ (2, area->manageFile (1));
        // The log was just deleted, so its absence proves that nothing was written.
        EXPECT_FALSE (errorLog.existsAsFile());
    }
}
} // namespace
