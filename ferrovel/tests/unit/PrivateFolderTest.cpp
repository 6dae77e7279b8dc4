/*
 * Exercises the creation and choice of folders that only their owner may enter, on real folders
 * below scratch directories. Rights are set with chmod, the function under test runs, and the
 * resulting mode bits are read back. Links and plain files put where a folder is expected must be
 * refused and left as they were.
 */
#include "shell/settings/PrivateFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Uses lstat so that a link would report its own mode and not its target's. The mask keeps the
// set-id and sticky bits too, so a comparison with S_IRWXU also rules those out. The value for a
// failed call can't equal any masked mode.
mode_t rightsOf (const File& folder)
{
    struct stat info;
    return lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : (mode_t) -1;
}

File scratch (const char* name) { return FerrovelTest::TestEnvironment::get().makeScratchFolder (name); }
} // namespace

TEST (PrivateFolder, IsCreatedWithItsParentsForItsOwnerOnly)
{
    // Neither a nor b exists yet, so the call has to make the whole chain; only the last folder's
    // rights are checked.
    const auto folder = scratch ("create").getChildFile ("a/b/private");

    EXPECT_TRUE (createPrivateFolder (folder));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ ((mode_t) S_IRWXU, rightsOf (folder));
}

TEST (PrivateFolder, AnOpenFolderOfOursIsNarrowed)
{
    const auto folder = scratch ("narrow").getChildFile ("open");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // Set by chmod because the mode of a newly made folder is reduced by the process's umask.
    ASSERT_EQ (0, chmod (folder.getFullPathName().toRawUTF8(), 0777));

    EXPECT_TRUE (createPrivateFolder (folder));
    EXPECT_EQ ((mode_t) S_IRWXU, rightsOf (folder));
}

TEST (PrivateFolder, ALinkOrAFileInItsPlaceIsRefused)
{
    const auto parent = scratch ("refuse");
    const auto target = parent.getChildFile ("elsewhere");
    ASSERT_TRUE (target.createDirectory().wasOk());
    // A known mode on the target shows whether narrowing went through the link: it would then read
    // 0700 instead of 0755.
    ASSERT_EQ (0, chmod (target.getFullPathName().toRawUTF8(), 0755));
    const auto link = parent.getChildFile ("link");
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    const auto file = parent.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_FALSE (createPrivateFolder (link));
    EXPECT_EQ ((mode_t) 0755, rightsOf (target));
    EXPECT_FALSE (createPrivateFolder (file));
    EXPECT_TRUE (file.existsAsFile());
}

TEST (PrivateFolder, TheUserFolderIsNamedAfterTheUserOrFreshWhenTheNameIsTaken)
{
    const auto parent = scratch ("user");
    const auto usual = parent.getChildFile ("ferrovel-" + String ((int64) getuid()));

    EXPECT_EQ (usual, findPrivateUserFolder (parent));
    // The second call finds the folder the first one made and has to take it again, not treat the
    // name as taken.
    EXPECT_EQ (usual, findPrivateUserFolder (parent));

    // A planted link under the usual name must not be used.
    ASSERT_TRUE (usual.deleteRecursively());
    const auto planted = parent.getChildFile ("planted");
    ASSERT_TRUE (planted.createDirectory().wasOk());
    // The link leads to a real folder owned by the same user, so a check that followed links would
    // accept it.
    ASSERT_TRUE (planted.createSymbolicLink (usual, true));

    const auto fresh = findPrivateUserFolder (parent);
    EXPECT_NE (usual, fresh);
    EXPECT_TRUE (fresh.isAChildOf (parent));
    EXPECT_TRUE (fresh.getFileName().startsWith (usual.getFileName() + "-"));
    EXPECT_EQ ((mode_t) S_IRWXU, rightsOf (fresh));
}

// No variable is set here; the root is compared with the temporary folder of the test environment.
TEST (PrivateFolder, TheTemporaryRootIsTmpdirWhenSet)
{
    EXPECT_EQ (FerrovelTest::TestEnvironment::get().getTemp(), getPrivateTempRoot());
}
