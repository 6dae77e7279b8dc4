/*
 * Tests how ModeBase derives the thumbnail of the last saved file, checks the current file, asks
 * and reports through dialogs, and behaves before it has a request listener. The fixture replaces
 * the modal dialogs with a responder that records each box as "title|message|type", so tests
 * compare strings instead of showing windows. The last saved file, the current file and the
 * recorder connection live outside the fixture and outlast a test, so a test that reads one of
 * them sets it first.
 */
#include "support/TestEnvironment.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/modes/ModeBase.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "shell/modes/ModeType.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

namespace
{
/** Records the message boxes that would have been shown. */
class ModeBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setModalDialogResponder ([this] (const String& message, const String& title, ModalDialogType type)
        {
            boxes.add (title + "|" + message + "|" + String ((int) type));
            // Every box is answered with 1 unless a test installs a responder of its own.
            return 1;
        });
    }

    // The responder holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { setModalDialogResponder (nullptr); }

    /** The record of an OK box titled "Ferrovel" showing the text at a message path. */
    static String okBoxText (const String& path)
    {
        const auto text = LocalizeManager::getInstance()->getMessage (path);
        // A missing text must fail here, or an empty box would match an equally empty expectation.
        EXPECT_TRUE (text.isNotEmpty()) << path;
        return "Ferrovel|" + text + "|0";
    }

    StringArray boxes;
    File media { getMediaFolderPath() };
    File thumbnails { getThumbnailFolderPath() };
};

struct ThumbnailCase
{
    // Becomes the end of the test's name, so it has to be unique and free of spaces and
    // punctuation.
    const char* name;
    const char* savedFolderBelowMedia; // nullptr: the desktop
    const char* savedName;
    const char* expectedBelowThumbnails;
};

class LastSavedThumbnail : public ModeBaseTest,
                           public ::testing::WithParamInterface<ThumbnailCase> {};

TEST_P (LastSavedThumbnail, FollowsTheCacheNamingAndMakesTheFolder)
{
    const auto& c = GetParam();
    const auto desktop = File::getSpecialLocation (File::userDesktopDirectory);
    // nullptr and "" differ: the first means the desktop, the second resolves to the media folder
    // itself.
    const auto folder = c.savedFolderBelowMedia != nullptr ? media.getChildFile (c.savedFolderBelowMedia) : desktop;

    // For Trips/a.b.mov below the media folder the expected picture is Media/Trips/a.b.jpg: the
    // cache repeats the folders below "Media" and only the last extension is replaced.
    ModeBase::setLastSavedFile (folder.getChildFile (c.savedName));
    const auto picture = ModeBase::getLastSavedThumbnailFile();

    EXPECT_EQ (thumbnails.getChildFile (c.expectedBelowThumbnails), picture);
    // Nothing in the test creates this folder, so asking for the picture's path must do it.
    EXPECT_TRUE (picture.getParentDirectory().isDirectory());
}

INSTANTIATE_TEST_SUITE_P (Files, LastSavedThumbnail, ::testing::Values (
    ThumbnailCase { "MediaSubFolder", "Trips", "clip.mov", "Media/Trips/clip.jpg" },
    ThumbnailCase { "NestedSubFolder", "Trips/Alps", "clip.MOV", "Media/Trips/Alps/clip.jpg" },
    ThumbnailCase { "MediaFolderItself", "", "clip.mov", "Media/clip.jpg" },
    ThumbnailCase { "TwoDots", "Trips", "a.b.mov", "Media/Trips/a.b.jpg" },
    ThumbnailCase { "NoDot", "Trips", "clip", "Media/Trips/clip.jpg" },
    ThumbnailCase { "Desktop", nullptr, "clip.mov", "Desktop/clip.jpg" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ModeBaseTest, ExistingPictureIsReplacedNotNumbered)
{
    ModeBase::setLastSavedFile (media.getChildFile ("Trips/clip.mov"));
    const auto first = ModeBase::getLastSavedThumbnailFile();
    // With the picture now on disk, asking again must give the same path and not a free name
    // beside it.
    ASSERT_TRUE (first.create().wasOk());

    EXPECT_EQ (first, ModeBase::getLastSavedThumbnailFile());
}

// A movie saved into one of the recorder's movie folders has its picture where the thumbnail page
// of that folder looks for it: below "RECORDER", named after the folder alone.
TEST_F (ModeBaseTest, FileSavedOnTheRecorderHasItsPictureInTheRecorderCache)
{
    FerrovelTest::FakeDeviceTree tree ("saved-on-recorder");
    // The disk's path lies below that of USB device 2-3, which ties the two together in the fake
    // tree.
    const auto scsi = FerrovelTest::FakeDeviceTree::usbDevicePath ("2-3") + "/2-3:1.0/host7/target7:0:0/7:0:0:0";
    tree.addUsbDevice ("2-3", "2e4b", "0c53", "0120");
    tree.addDisk ({ "sdx", scsi, "JEXA    ", "R7VX            ", "0100", "1", "8:81", "15523840" });
    // The number 8:81 is the same as in the disk's entry, so the mount at /media/user/REC belongs
    // to the recorder; the tmpfs line is an unrelated mount.
    tree.setMountTable ({ FerrovelTest::FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                          FerrovelTest::FakeDeviceTree::mountLine (95, "8:81", "/media/user/REC", "vfat", "/dev/sdx1") });
    const auto movieFolder = tree.file ("/media/user/REC/DCIM/101_JEXA");
    movieFolder.createDirectory();

    // Drops an instance left by an earlier test, so that the next one is made while the fake tree
    // is in place.
    TargetDriveAcquire::deleteInstance();
    ASSERT_TRUE (TargetDriveAcquire::getInstance()->isConnected());

    ModeBase::setLastSavedFile (movieFolder.getChildFile ("trim.MOV"));
    const auto picture = ModeBase::getLastSavedThumbnailFile();
    // Dropped again so that later tests do not inherit a connection to this fake recorder.
    TargetDriveAcquire::deleteInstance();

    // Neither the mount point nor DCIM appears in the cache path, and the upper-case .MOV is
    // replaced by .jpg as well.
    EXPECT_EQ (thumbnails.getChildFile ("RECORDER/101_JEXA/trim.jpg"), picture);
    EXPECT_TRUE (picture.getParentDirectory().isDirectory());
}

TEST_F (ModeBaseTest, FolderOutsideTheMediaFolderMakesNothingOutsideTheCache)
{
    const auto elsewhere = FerrovelTest::testHome().getChildFile ("Videos");
    ModeBase::setLastSavedFile (elsewhere.getChildFile ("clip.mov"));
    const auto picture = ModeBase::getLastSavedThumbnailFile();

    EXPECT_EQ (String ("clip.jpg"), picture.getFileName());
    // The path is still answered, but its folder must not be created, unlike for files below the
    // media folder.
    EXPECT_FALSE (picture.getParentDirectory().exists());
}

TEST_F (ModeBaseTest, LastSavedFileBecomesCurrent)
{
    ModeBase::setLastSavedFile (media.getChildFile ("Trips/out.mov"));
    EXPECT_EQ (media.getChildFile ("Trips"), ApplicationState::getLastSavedFolder());
    EXPECT_EQ (String ("out.mov"), ApplicationState::getLastSavedFileName());

    // Saving alone fills the last saved pair; this call carries folder and name over to the
    // current pair.
    ModeBase::selectLastSavedFile();
    EXPECT_EQ (media.getChildFile ("Trips"), ApplicationState::getCurrentFolder());
    EXPECT_EQ (String ("out.mov"), ApplicationState::getCurrentFileName());
}

TEST_F (ModeBaseTest, CurrentFileExistsOnlyAsAFile)
{
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("current");
    folder.getChildFile ("clip.mov").create();
    folder.getChildFile ("sub").createDirectory();
    ApplicationState::setCurrentFolder (folder);

    ApplicationState::setCurrentFileName ("clip.mov");
    EXPECT_TRUE (ModeBase::checkCurrentFileExists (true));

    // The empty name stands for no file, "sub" exists but is a folder, and "gone.mov" was never
    // made. None may count as a file.
    for (auto name : { "", "sub", "gone.mov" })
    {
        ApplicationState::setCurrentFileName (name);
        EXPECT_FALSE (ModeBase::checkCurrentFileExists (false)) << name;
    }
    EXPECT_TRUE (boxes.isEmpty());

    // Removed outside the program: the box is shown only when asked for.
    folder.getChildFile ("clip.mov").deleteFile();
    ApplicationState::setCurrentFileName ("clip.mov");
    EXPECT_FALSE (ModeBase::checkCurrentFileExists (false));
    EXPECT_TRUE (boxes.isEmpty());
    EXPECT_FALSE (ModeBase::checkCurrentFileExists (true));
    // Comparing the whole array also proves that the earlier calls with false added no box.
    EXPECT_EQ (StringArray (okBoxText ("Other/Dialog/ErrFileDoesNotExist")), boxes);
}

TEST_F (ModeBaseTest, SaveErrorIsAnOkBoxTitledFerrovel)
{
    ModeBase::showSaveError (true);
    ModeBase::showSaveError (false);
    // True selects the movie text and false the audio text, in the order of the two calls.
    EXPECT_EQ (StringArray (okBoxText ("Other/Dialog/ErrSave_movie"), okBoxText ("Other/Dialog/ErrSave_audio")), boxes);
}

TEST_F (ModeBaseTest, SaveQuestionGivesTheUsersAnswer)
{
    for (int answer : { 0, 1, 2 })
    {
        StringArray asked;
        // Takes the place of the fixture's responder. It refers to this turn's asked and answer,
        // so no box may be shown between the end of a turn and the next replacement or TearDown.
        setModalDialogResponder ([&] (const String& message, const String& title, ModalDialogType type)
        {
            asked.add (title + "|" + message + "|" + String ((int) type));
            return answer;
        });

        EXPECT_EQ (answer, ModeBase::confirmSave());
        ASSERT_EQ (1, asked.size());
        // Only the type is checked, since the question is a custom component and not a plain OK
        // box.
        EXPECT_TRUE (asked[0].endsWith ("|" + String ((int) customComponent))) << asked[0];
    }
}

TEST_F (ModeBaseTest, UploadLimits)
{
    EXPECT_EQ (900, ModeBase::getUploadDurationLimit());
    // A round decimal limit, lower than 2^31, which is 2147483648.
    EXPECT_EQ ((int64) 2000000000, ModeBase::getUploadSizeLimit());
}
} // namespace

namespace
{
/** A mode that asks for things as soon as it is shown, as the real modes do. */
struct EagerMode : public ModeBase
{
    int manageFile (int, const String&) override { return 2; }

    void visibilityChanged() override
    {
        // The toolkit calls this on hiding as well, when nothing should be requested.
        if (! isVisible())
            return;

        // Must refer to a usable object even with no listener set, as the calls below go straight
        // through it. The two without a result are tested just by returning.
        auto& requests = getRequestListener();
        folderChanged = requests.requestChangeCurrentFolder (File ("/elsewhere"));
        managed = requests.requestManageFile (3);
        requests.requestChangeCurrentMode_fromModeThumbnail (ModeType::enlargeView);
        requests.openPlayComponent();
        width = requests.getMainWindowWidth();
    }

    // The starting values differ from the expected false, 2 and 0, so the test cannot pass unless
    // the requests were really made.
    bool folderChanged = true;
    int managed = -1, width = -1;
};

TEST (ModeBaseListener, ModeShownBeforeItHasAListenerAsksNobody)
{
    EagerMode mode;
    // A new component is invisible, so this change calls visibilityChanged before it returns.
    mode.setVisible (true);

    EXPECT_FALSE (mode.folderChanged);
    EXPECT_EQ (2, mode.managed);
    EXPECT_EQ (0, mode.width);
}
} // namespace
