/*
 * Checks the total size of a folder against files of known length written into scratch folders.
 * The cases go from nothing to count, through nested and hidden files, to links that form cycles;
 * there the sum also shows whether a file was counted twice or a link was followed.
 */
#include "shell/util/FolderSize.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
File scratch (const char* name) { return FerrovelTest::TestEnvironment::get().makeScratchFolder (name); }

// Missing parent folders are created first, so a test can name a file at any depth. The function
// returns void because the ASSERT macros need that.
void writeBytes (const File& file, size_t count)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const std::string bytes (count, 'x');
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}
} // namespace

TEST (FolderSize, IsZeroForAFileAMissingFolderAndAnEmptyFolder)
{
    const auto folder = scratch ("empty");
    writeBytes (scratch ("plain").getChildFile ("file.mov"), 10);

    EXPECT_EQ (0, getFolderTotalSize (folder));
    EXPECT_EQ (0, getFolderTotalSize (scratch ("plain").getChildFile ("missing")));
    // The path leads to a sibling of the empty folder, which stays empty. Asked for the file
    // itself, the function gives 0 and not its 10 bytes.
    writeBytes (folder.getChildFile ("../plain2/file.mov"), 10);
    EXPECT_EQ (0, getFolderTotalSize (folder.getChildFile ("../plain2/file.mov")));
}

TEST (FolderSize, AddsFilesAtAnyDepthHiddenOnesIncluded)
{
    const auto folder = scratch ("nested");
    writeBytes (folder.getChildFile ("a.mov"), 100);
    writeBytes (folder.getChildFile (".hidden"), 20);
    writeBytes (folder.getChildFile ("sub/b.wav"), 3);
    writeBytes (folder.getChildFile ("sub/.deeper/c"), 4000);
    ASSERT_TRUE (folder.getChildFile ("sub/empty").createDirectory().wasOk());

    // 100 + 20 + 3 + 4000 = 4123; the empty subfolder adds nothing.
    EXPECT_EQ (4123, getFolderTotalSize (folder));
}

// Links are not followed: the folder's own real tree is counted, each file once, and a linked
// folder elsewhere (which may be "/") adds nothing.
TEST (FolderSize, EndsOnLinkCyclesAndCountsEachRealFolderOnce)
{
    const auto folder = scratch ("cycle");
    writeBytes (folder.getChildFile ("sub/a.mov"), 50);
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("sub/up"), true));     // back to the top
    ASSERT_TRUE (folder.getChildFile ("sub").createSymbolicLink (folder.getChildFile ("again"), true));

    const auto outside = scratch ("outside");
    writeBytes (outside.getChildFile ("o.mov"), 7);
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("linked"), true));
    ASSERT_TRUE (outside.createSymbolicLink (outside.getChildFile ("self"), true));

    // a.mov can also be reached through "again" and "sub/up", yet its 50 bytes count once, and the
    // 7 bytes behind "linked" are left out.
    EXPECT_EQ (50, getFolderTotalSize (folder));
    // The starting folder may itself be a link and is then followed; the "self" link inside it
    // still does not count the 7 bytes again.
    EXPECT_EQ (7, getFolderTotalSize (folder.getChildFile ("linked")));   // a linked folder asked for itself
}
