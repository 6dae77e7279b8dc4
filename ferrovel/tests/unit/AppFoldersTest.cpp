/*
 * Checks the paths the program names for its user data, its own files, its temporary folder and
 * the recorder's DCIM folder against paths built here with File. The first test empties the data
 * folder below the test home, so it relies on the environment having redirected the documents
 * folder. The recorder tests set up a fake device tree before they ask for the path, and drop the
 * TargetDriveAcquire instance at the end so that it does not carry over into another test.
 */
#include "shell/settings/AppFolders.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "support/TestEnvironment.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
File documents() { return FerrovelTest::testHome().getChildFile ("Documents"); }
} // namespace

TEST (AppFolders, UserFoldersLieBelowTheDocumentsFolder)
{
    // Guards the deletion below: unless the toolkit's documents folder is the one in the test
    // home, the test stops here, before it can delete a folder of the real user.
    ASSERT_EQ (documents(), File::getSpecialLocation (File::userDocumentsDirectory));
    const auto data = documents().getChildFile ("JEXA Ferrovel");
    // Other tests of this program may have made the folders: start from none.
    ASSERT_TRUE (data.deleteRecursively());

    struct Case { String path; File expected; };
    const Case cases[] = {
        { getUserDataFolderPath(),          data },
        { getSettingFolderPath(),           data.getChildFile ("Setting") },
        { getMediaFolderPath(),             data.getChildFile ("Media") },
        { getThumbnailFolderPath(),         data.getChildFile ("Thumbnail") },
        { getThumbnailMediaFolderPath(),    data.getChildFile ("Thumbnail/Media") },
        { getThumbnailRecorderFolderPath(), data.getChildFile ("Thumbnail/RECORDER") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.expected.getFullPathName(), c.path);

    // All six getters ran while the table was filled, and the folder was gone before that, so a
    // getter that made its folder would show here.
    EXPECT_FALSE (data.exists()) << "naming a folder must not create it";
}

TEST (AppFolders, ProgramFilesLieBesideTheExecutable)
{
    const auto folder = File::getSpecialLocation (File::currentExecutableFile).getParentDirectory();

    EXPECT_EQ (folder.getFullPathName(), getApplicationFolderPath());
    EXPECT_EQ (folder.getChildFile ("Localize").getChildFile ("language_data.xml").getFullPathName(), getLanguageDataFilePath());
    EXPECT_EQ (folder.getChildFile ("resources").getFullPathName(), getResourcesFolderPath());
}

TEST (AppFolders, TheTemporaryFolderLiesInTmpdirAndIsOnlyMadeWhenCleared)
{
    const auto expected = FerrovelTest::TestEnvironment::get().getTemp().getChildFile ("Ferrovel");
    expected.deleteRecursively();

    // With false the path is only named; with true, below, the folder is also made.
    EXPECT_EQ (expected.getFullPathName(), getTempFolderPath (false));
    EXPECT_FALSE (expected.exists());

    EXPECT_EQ (expected.getFullPathName(), getTempFolderPath (true));
    EXPECT_TRUE (expected.isDirectory());
}

TEST (AppFolders, ClearingTheTemporaryFolderLeavesItEmptyAndPrivate)
{
    const File folder (getTempFolderPath (true));
    // A file and a subfolder with a file in it give the clearing both kinds of entry to remove.
    ASSERT_TRUE (folder.getChildFile ("tmpmovie.mov").replaceWithText ("movie"));
    ASSERT_TRUE (folder.getChildFile ("sub").getChildFile ("tmpwave.wav").create().wasOk());

    EXPECT_EQ (folder.getFullPathName(), getTempFolderPath (true));

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (0, folder.getNumberOfChildFiles (File::findFilesAndDirectories));
    struct stat info;
    ASSERT_EQ (0, stat (folder.getFullPathName().toRawUTF8(), &info));
    // The mask 07777 keeps the set-id and sticky bits as well, so the mode must be exactly 0700:
    // all rights for the owner and nothing else.
    EXPECT_EQ ((mode_t) S_IRWXU, info.st_mode & 07777);
}

TEST (AppFolders, TheRecorderDcimPathIsEmptyWithoutARecorder)
{
    FerrovelTest::FakeDeviceTree tree ("no-recorder");

    EXPECT_EQ (String(), getRecorderDcimPath());

    TargetDriveAcquire::deleteInstance();
}

TEST (AppFolders, TheRecorderDcimPathLiesOnTheAttachedRecorder)
{
    FerrovelTest::FakeDeviceTree tree ("recorder");
    const auto usb = FerrovelTest::FakeDeviceTree::usbDevicePath ("2-3");
    const auto scsi = usb + "/2-3:1.0/host7/target7:0:0/7:0:0:0";
    tree.addUsbDevice ("2-3", "2e4b", "0c53", "0120");
    // The disk and the mount line share the device number 8:81, which ties the recorder to its
    // mount point. Vendor and model are padded with blanks to 8 and 16 characters, the fixed
    // widths of SCSI inquiry data.
    tree.addDisk ({ "sdx", scsi, "JEXA    ", "R7VX            ", "0100", "1", "8:81", "15523840" });
    tree.setMountTable ({ FerrovelTest::FakeDeviceTree::mountLine (95, "8:81", "/media/user/REC", "vfat", "/dev/sdx1") });
    // The mount table names the path without the tree's root; the folder itself is made inside the
    // tree, and the expected result lies there too.
    tree.file ("/media/user/REC").createDirectory();

    EXPECT_EQ (tree.file ("/media/user/REC").getChildFile ("DCIM").getFullPathName(), getRecorderDcimPath());
    // Asking for the path must not make a DCIM folder on the recorder.
    EXPECT_FALSE (tree.file ("/media/user/REC/DCIM").exists());

    TargetDriveAcquire::deleteInstance();
}
