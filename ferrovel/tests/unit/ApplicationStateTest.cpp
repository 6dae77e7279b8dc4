/*
 * Checks the state the running program shares: mode, current folder and file, volume, mute, tree
 * selection and the last saved file. ApplicationState is reached through static calls and keeps
 * its values from one test to the next, so a test that changes them calls reset or puts back what
 * it used. The tests cover the values after a reset, the two answers derived from stored names,
 * and that setting one field leaves the others alone.
 */
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/modes/ModeType.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// The state of a program start: the tests before this one in the same process are undone first.
TEST (ApplicationState, StartsWithNoFolderNoFileNoModeAndFullVolume)
{
    // Moves the fields away from their start values, so that the reset has something to undo and
    // the checks do not pass merely because nothing was ever set.
    ApplicationState::setCurrentMode (ModeType::edit);
    ApplicationState::setCurrentFolder (FerrovelTest::testHome());
    ApplicationState::setCurrentFileName ("a.mov");
    ApplicationState::setMovieVolume (0.5f);
    ApplicationState::setMuted (true);
    ApplicationState::setSelectFolderInTree (true);
    ApplicationState::setLastSavedFolder (FerrovelTest::testHome());
    ApplicationState::setLastSavedFileName ("b.mov");
    ApplicationState::reset();

    EXPECT_EQ (ModeType::none, ApplicationState::getCurrentMode());
    EXPECT_EQ (File(), ApplicationState::getCurrentFolder());
    EXPECT_TRUE (ApplicationState::getCurrentFileName().isEmpty());
    EXPECT_FLOAT_EQ (1.0f, ApplicationState::getMovieVolume());
    EXPECT_FALSE (ApplicationState::isMuted());
    EXPECT_FALSE (ApplicationState::isCurrentFileInTempFolder());
    EXPECT_FALSE (ApplicationState::shouldSelectFolderInTree());
    // Unlike the current folder, which starts as no file at all, the last saved folder starts as
    // the media folder. The next check makes sure that it lies in the test home.
    EXPECT_EQ (File (getMediaFolderPath()), ApplicationState::getLastSavedFolder());
    EXPECT_TRUE (ApplicationState::getLastSavedFolder().isAChildOf (FerrovelTest::testHome()));
    EXPECT_TRUE (ApplicationState::getLastSavedFileName().isEmpty());
}

TEST (ApplicationState, CurrentFileExistsOnlyForAnExistingCurrentFile)
{
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("current");
    ASSERT_TRUE (folder.getChildFile ("clip.mov").replaceWithText ("movie"));

    struct Case { const char* name; bool exists; };
    const Case cases[] = {
        { "clip.mov", true },
        { "", false },           // no current file: the folder itself does not count
        { "missing.mov", false },
    };

    // The folder stays the same for all rows; only the name changes, so the answer depends on the
    // name alone.
    ApplicationState::setCurrentFolder (folder);

    for (const auto& c : cases)
    {
        ApplicationState::setCurrentFileName (c.name);
        EXPECT_EQ (c.exists, ApplicationState::currentFileExists()) << c.name;
    }

    // The state outlives the test, so the scratch folder must not remain the current one.
    ApplicationState::setCurrentFolder (File());
    ApplicationState::setCurrentFileName ({});
}

TEST (ApplicationState, LastSavedFileBaseNameIsTheNameBeforeTheFirstDot)
{
    struct Case { const char* name; const char* baseName; };
    // The name is cut at its first dot, so "a.b.mov" gives "a" and not "a.b". Without a dot the
    // result is empty, not the whole name, and a leading dot leaves nothing before it.
    const Case cases[] = {
        { "a.b.mov", "a" },
        { "clip.mov", "clip" },
        { "noextension", "" },
        { "", "" },
        { ".hidden", "" },
    };

    for (const auto& c : cases)
    {
        ApplicationState::setLastSavedFileName (c.name);
        EXPECT_EQ (String (c.baseName), ApplicationState::getLastSavedFileBaseName()) << c.name;
    }

    ApplicationState::setLastSavedFileName ({});
}

TEST (ApplicationState, EachFieldKeepsItsOwnValue)
{
    // The paths need not exist, as the state only holds them. Current and saved values differ
    // throughout, so a setter that wrote into its neighbour's field would be noticed.
    const File folder ("/media/current"), savedFolder ("/media/saved");

    ApplicationState::setCurrentFolder (folder);
    ApplicationState::setCurrentFileName ("current.mov");
    ApplicationState::setCurrentMode (ModeType::upload);
    ApplicationState::setMovieVolume (0.25f);
    ApplicationState::setMuted (true);
    ApplicationState::setSelectFolderInTree (true);
    ApplicationState::setLastSavedFolder (savedFolder);
    ApplicationState::setLastSavedFileName ("saved.mov");
    // Set before the checks below, so they also show that the player's path does not disturb the
    // current folder or file name.
    ApplicationState::setPlayerFilePath ("/media/player.mov");

    EXPECT_EQ (folder, ApplicationState::getCurrentFolder());
    EXPECT_EQ (String ("current.mov"), ApplicationState::getCurrentFileName());
    EXPECT_EQ (ModeType::upload, ApplicationState::getCurrentMode());
    EXPECT_FLOAT_EQ (0.25f, ApplicationState::getMovieVolume());
    EXPECT_TRUE (ApplicationState::isMuted());
    EXPECT_TRUE (ApplicationState::shouldSelectFolderInTree());
    // Choosing a current folder and file by these setters does not mark the file as a temporary
    // one.
    EXPECT_FALSE (ApplicationState::isCurrentFileInTempFolder());
    EXPECT_EQ (savedFolder, ApplicationState::getLastSavedFolder());
    EXPECT_EQ (String ("saved.mov"), ApplicationState::getLastSavedFileName());

    // Both switches must also go off again, and doing so must leave the folder as it was.
    ApplicationState::setMuted (false);
    ApplicationState::setSelectFolderInTree (false);
    EXPECT_FALSE (ApplicationState::isMuted());
    EXPECT_FALSE (ApplicationState::shouldSelectFolderInTree());
    EXPECT_EQ (folder, ApplicationState::getCurrentFolder());

    // Clearing a mark that is not set is allowed and changes nothing.
    ApplicationState::clearCurrentFileInTempFolder();
    EXPECT_FALSE (ApplicationState::isCurrentFileInTempFolder());

    // Puts the start values back by hand, with the media folder as the last saved one, as after a
    // reset.
    ApplicationState::setCurrentFolder (File());
    ApplicationState::setCurrentFileName ({});
    ApplicationState::setCurrentMode (ModeType::none);
    ApplicationState::setMovieVolume (1.0f);
    ApplicationState::setLastSavedFolder (File (getMediaFolderPath()));
    ApplicationState::setLastSavedFileName ({});
    ApplicationState::setPlayerFilePath ({});
}
