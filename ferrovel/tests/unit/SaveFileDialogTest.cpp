/*
 * Checks the loop of showSaveFileDialog without opening a window. The fixture installs a chooser
 * that plays back the names in typed and a responder that answers the message boxes; both record
 * what they were given. A test queues names, calls the dialog, then compares the chosen path with
 * the recorded showings and questions. Both hooks are global and hold a pointer to the fixture, so
 * they are removed after each test.
 */
#include "support/TestEnvironment.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/dialogs/SaveFileDialog.h"

#include <gtest/gtest.h>

namespace
{
/** The system dialog replaced by a list of names the "user" types, one per showing. */
class SaveFileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("save");
        setSaveFileChooser ([this] (const String& title, const File& initial, const String& pattern, File& chosen)
        {
            shown.add (title + "|" + initial.getFullPathName() + "|" + pattern);

            // An empty queue acts as the user cancelling. It also ends the loop if the dialog
            // comes up more often than a test expects.
            if (typed.isEmpty())
                return false;

            // The name is resolved against the scratch folder, so "missing/shot" leads into a
            // subfolder.
            chosen = folder.getChildFile (typed[0]);
            typed.remove (0);
            return true;
        });
        setModalDialogResponder ([this] (const String& text, const String&, ModalDialogType type)
        {
            questions.add (text);
            // Only the overwrite question is an okCancelBox, and tests steer its answer; other
            // boxes are simply acknowledged with 1.
            return type == okCancelBox ? overwriteAnswer : 1;
        });
    }

    void TearDown() override
    {
        setSaveFileChooser (nullptr);
        setModalDialogResponder (nullptr);
    }

    File folder;
    // These run on through a whole test, so counts add up over several dialogs.
    StringArray typed, shown, questions;
    // 1 accepts replacing the file, 0 refuses.
    int overwriteAnswer = 1;
};
} // namespace

TEST (SaveExtension, IsAppendedUnlessTheNameEndsInExactlyIt)
{
    struct Case { const char* path; const char* result; };
    // The comparison heeds case, so shot.JPG gets a second extension. A different extension is
    // kept and added to, not replaced.
    const Case cases[] = {
        { "/p/shot", "/p/shot.jpg" }, { "/p/shot.jpg", "/p/shot.jpg" }, { "/p/shot.JPG", "/p/shot.JPG.jpg" },
        { "/p/shot.png", "/p/shot.png.jpg" }, { "/p/a.b", "/p/a.b.jpg" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (String (c.result), withSaveExtension (c.path, "jpg")) << c.path;
}

TEST_F (SaveFileDialogTest, ANameTypedWithoutExtensionGetsIt)
{
    typed.add ("shot");
    String chosen ("unchanged");
    const auto initial = folder.getChildFile ("clip.jpg").getFullPathName();

    EXPECT_TRUE (showSaveFileDialog (chosen, initial, "jpg", nullptr));
    EXPECT_EQ (folder.getChildFile ("shot.jpg").getFullPathName(), chosen);
    EXPECT_EQ (StringArray ("Ferrovel|" + initial + "|*.jpg"), shown);
    EXPECT_TRUE (questions.isEmpty());
}

TEST_F (SaveFileDialogTest, ACancelledDialogLeavesTheCallersText)
{
    String chosen ("unchanged");
    EXPECT_FALSE (showSaveFileDialog (chosen, folder.getChildFile ("clip.jpg").getFullPathName(), "jpg", nullptr));
    EXPECT_EQ (String ("unchanged"), chosen);
}

TEST_F (SaveFileDialogTest, AnExistingFileUnderTheFinalNameIsNeverReplacedWithoutAsking)
{
    folder.getChildFile ("shot.jpg").replaceWithText ("keep");

    // Asked and refused: the dialog comes again; the second name is free.
    overwriteAnswer = 0;
    // "shot" becomes shot.jpg before the check for an existing file, which is why the question
    // comes up at all. The answer 0 brings the chooser back, and it then returns "other".
    typed.addArray ({ "shot", "other" });
    String chosen;
    EXPECT_TRUE (showSaveFileDialog (chosen, folder.getChildFile ("clip.jpg").getFullPathName(), "jpg", nullptr));
    EXPECT_EQ (folder.getChildFile ("other.jpg").getFullPathName(), chosen);
    EXPECT_EQ (StringArray (LocalizeManager::getInstance()->getMessage ("Other/Dialog/OverwriteConfirm")), questions);
    ASSERT_EQ (2, shown.size());
    // The second showing starts from the refused name, not from the caller's clip.jpg.
    EXPECT_TRUE (shown[1].contains (folder.getChildFile ("shot.jpg").getFullPathName()));

    // Asked and accepted.
    overwriteAnswer = 1;
    typed.add ("shot");
    EXPECT_TRUE (showSaveFileDialog (chosen, folder.getChildFile ("clip.jpg").getFullPathName(), "jpg", nullptr));
    EXPECT_EQ (folder.getChildFile ("shot.jpg").getFullPathName(), chosen);
    // One question from each of the two dialogs that met shot.jpg.
    EXPECT_EQ (2, questions.size());
}

TEST_F (SaveFileDialogTest, ANameThatCannotBeWrittenIsAskedForAgain)
{
    // Named with the extension, so that a typed "album" turns into the name of this folder.
    folder.getChildFile ("album.jpg").createDirectory();
    const auto initial = folder.getChildFile ("clip.jpg").getFullPathName();

    // A folder that does not exist: told, then asked again from the starting folder.
    // The name of a folder: asked again inside that folder.
    typed.addArray ({ "missing/shot", "album", "shot" });
    String chosen ("unchanged");
    EXPECT_TRUE (showSaveFileDialog (chosen, initial, "jpg", nullptr));
    EXPECT_EQ (folder.getChildFile ("shot.jpg").getFullPathName(), chosen);
    // Only the missing folder brings up a message; naming an existing folder leads on without one.
    EXPECT_EQ (StringArray (LocalizeManager::getInstance()->getMessage ("Other/Dialog/SaveFolderNotFound")), questions);
    // The starting points in turn: the caller's own; the typed name shot.jpg, moved back to the
    // starting folder; the caller's clip.jpg, now inside album.jpg.
    EXPECT_EQ (StringArray ("Ferrovel|" + initial + "|*.jpg",
                            "Ferrovel|" + folder.getChildFile ("shot.jpg").getFullPathName() + "|*.jpg",
                            "Ferrovel|" + folder.getChildFile ("album.jpg").getChildFile ("clip.jpg").getFullPathName() + "|*.jpg"),
               shown);
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
}
