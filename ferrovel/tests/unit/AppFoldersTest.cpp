#include "shell/AppFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
File documents() { return FerrovelTest::testHome().getChildFile ("Documents"); }
} // namespace

TEST (AppFolders, UserFoldersLieBelowTheDocumentsFolder)
{
    ASSERT_EQ (documents(), File::getSpecialLocation (File::userDocumentsDirectory));
    const auto data = documents().getChildFile ("JEXA Ferrovel");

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

    EXPECT_EQ (expected.getFullPathName(), getTempFolderPath (false));
    EXPECT_FALSE (expected.exists());

    EXPECT_EQ (expected.getFullPathName(), getTempFolderPath (true));
    EXPECT_TRUE (expected.isDirectory());
}

TEST (AppFolders, ClearingTheTemporaryFolderLeavesItEmptyAndPrivate)
{
    const File folder (getTempFolderPath (true));
    ASSERT_TRUE (folder.getChildFile ("tmpmovie.mov").replaceWithText ("movie"));
    ASSERT_TRUE (folder.getChildFile ("sub").getChildFile ("tmpwave.wav").create().wasOk());

    EXPECT_EQ (folder.getFullPathName(), getTempFolderPath (true));

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (0, folder.getNumberOfChildFiles (File::findFilesAndDirectories));
    struct stat info;
    ASSERT_EQ (0, stat (folder.getFullPathName().toRawUTF8(), &info));
    EXPECT_EQ ((mode_t) S_IRWXU, info.st_mode & 07777);
}
