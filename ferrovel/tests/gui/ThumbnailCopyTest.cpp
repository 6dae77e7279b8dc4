/*
 * Copies movies through the thumbnail page's menu and through ThumCopyThread directly, and checks
 * the files, the progress window and the message boxes. AnsweredBoxes answers the boxes in the
 * user's place, and ProgressWatch reads the progress window while it is up. Both must exist before
 * the copy starts, because the call returns only when the copy is over.
 */
#include <gtest/gtest.h>

#include "gui/DialogTestSupport.h"
#include "gui/ThumbnailPageWindow.h"
#include "media/thumbnails/ModeThumbnail.h"
#include "media/thumbnails/ThumCopyThread.h"
#include "shell/dialogs/FVProgressWindow.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"

using namespace FerrovelTest;

namespace
{
String copyText (const char* path) { return LocalizeManager::getInstance()->getMessage (path); }

/** Notes, while the progress window is up, its first line and whether it offers Cancel. */
struct ProgressWatch
{
    // The step captures this and fills the two fields below, so the struct has to stay where it
    // was built until the copy is done. It returns false as long as the modal holds no progress
    // window.
    ModalScript script { { [this] (Component& modal) {
        auto* panel = findChild<FVProgressWindow> (modal, [] (FVProgressWindow&) { return true; });
        if (panel == nullptr)
            return false;
        line = panel->getLine1();
        cancelShown = panel->getCancelButton()->isVisible();
        return true;
    } } };
    String line;
    bool cancelShown = false;
};

/** Every box and the destination dialog answered with OK, the boxes recorded. */
struct AnsweredBoxes
{
    AnsweredBoxes()
    {
        // The responder is shared by the whole process and captures this, which is why the
        // destructor takes it out again. Boxes are noted as "title|message" in the order they
        // appear.
        setModalDialogResponder ([this] (const String& message, const String& title, ModalDialogType) {
            boxes.add (title + "|" + message);
            return 1;
        });
    }
    ~AnsweredBoxes() { setModalDialogResponder (nullptr); }
    StringArray boxes;
};

/** The thumbnail page in a window over the media folder itself ("PC", the copy dialog's first choice). */
struct CopyPage : public FerrovelTest::ThumbnailPageWindow
{
    // makeMedia is static because it runs as an argument to the base constructor, before any
    // member of CopyPage exists.
    CopyPage() : ThumbnailPageWindow (makeMedia()) {}

    /** The media folder with two movies in it. */
    static File makeMedia()
    {
        const File folder (getMediaFolderPath());
        MovieFixtures::Recipe r;
        r.videoCodec = "mjpeg";
        folder.createDirectory();
        for (auto name : { "a.mov", "b.mov" })
            movieFixture (folder, name, r);
        return folder;
    }

    File media { getMediaFolderPath() };
};
} // namespace

TEST (ThumbnailCopy, CopiesIntoTheShownFolderUnderFreeNamesAndReloads)
{
    CopyPage p;
    ASSERT_EQ (2, p.page.getField().getNumTiles());

    // The second case builds on the first. That one leaves a~(1).mov, so the next free name for
    // a.mov is a~(2).mov, while b.mov still gets number 1; the tiles grow from 2 to 3 and then to
    // 5. Cancel is offered only when more than one file is copied.
    const struct { StringArray selected; bool cancelShown; StringArray made; int tilesAfter; } cases[] = {
        { { "a.mov" }, false, { "a~(1).mov" }, 3 },
        { { "a.mov", "b.mov" }, true, { "a~(2).mov", "b~(1).mov" }, 5 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.selected.size());
        auto& field = p.page.getField();
        field.clearSelection();
        // Tiles are looked up by file name, since the copies of the first case may shift their
        // positions.
        for (int t = 0; t < field.getNumTiles(); ++t)
            if (c.selected.contains (field.getTile (t)->getFile().getFileName()))
                field.addToSelection (t);
        ASSERT_EQ (c.selected.size(), field.getNumSelected());

        AnsweredBoxes answered;
        ProgressWatch watch;
        p.page.runMenuCommand (4);

        EXPECT_TRUE (watch.script.isDone());
        EXPECT_EQ (copyText ("Area/Work/Thumbnail/CopyDialog/Message"), watch.line);
        EXPECT_EQ (c.cancelShown, watch.cancelShown);
        // Both movies come from the same recipe, so the size of a.mov serves for the copies of
        // b.mov as well.
        for (auto& name : c.made)
            EXPECT_EQ (p.media.getChildFile ("a.mov").getSize(), p.media.getChildFile (name).getSize()) << name;
        EXPECT_EQ (c.tilesAfter, p.page.getField().getNumTiles()) << "the page shows the copies";
        // The destination dialog was answered; no box followed.
        EXPECT_EQ (StringArray (copyText ("Other/Dialog/CopyDlg") + "|"), answered.boxes);
    }
}

TEST (ThumbnailCopy, CopiesIntoAnotherFolderLeaveThePageAsItIs)
{
    CopyPage p;
    const File other = p.media.getChildFile ("Other");
    other.createDirectory();
    // The page now shows a subfolder, while the answered dialog still copies to its first choice,
    // the media folder above. The copy therefore adds no tile, and c.mov keeps its plain name
    // because it is free there.
    ApplicationState::setCurrentFolder (other);
    p.page.reloadField();
    movieFixture (other, "c.mov", [] { MovieFixtures::Recipe r; r.videoCodec = "mjpeg"; return r; }());
    p.page.reloadField();
    ASSERT_EQ (1, p.page.getField().getNumTiles());
    p.page.getField().addToSelection (0);

    AnsweredBoxes answered;
    p.page.runMenuCommand (4);
    EXPECT_TRUE (p.media.getChildFile ("c.mov").existsAsFile());
    EXPECT_EQ (1, p.page.getField().getNumTiles());
}

TEST (ThumbnailCopy, AFailedCopyIsReportedAfterTheWindow)
{
    const File folder = TestEnvironment::get().makeScratchFolder ("CopyReport");
    OwnedArray<File> sources, destinations;
    for (auto name : { "a.mov", "b.mov" })
    {
        // The arrays own the File objects, and a source belongs to the destination at the same
        // index.
        sources.add (new File (folder.getChildFile (name)));
        ASSERT_TRUE (sources.getLast()->replaceWithText (name));
        destinations.add (new File (folder.getChildFile (String ("copy-") + name)));
    }
    // The second destination already exists. runCopy takes the names as they are given, so this
    // copy fails and the file keeps its text, while the first pair is copied normally. The report
    // is one box, however the progress window was closed before it.
    ASSERT_TRUE (destinations[1]->replaceWithText ("taken"));

    AnsweredBoxes answered;
    ProgressWatch watch;
    EXPECT_EQ (1, ThumCopyThread::runCopy (sources, destinations));
    EXPECT_TRUE (watch.script.isDone());
    EXPECT_EQ (StringArray ("Ferrovel|" + copyText ("Other/Dialog/ErrCopy")), answered.boxes);
    EXPECT_EQ (String ("a.mov"), destinations[0]->loadFileAsString());
    EXPECT_EQ (String ("taken"), destinations[1]->loadFileAsString());
}
