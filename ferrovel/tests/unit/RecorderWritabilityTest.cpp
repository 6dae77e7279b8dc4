/*
 * Checks the probe that tells whether a recorder's volume can be written, by creating a file in
 * its root. checkRecorderWritable probes and isRecorderWritable reports the remembered result.
 * That result and the replaceable file creator outlive a single test, so tests that depend on an
 * earlier state set it up first.
 */
#include "shell/recorder/RecorderWritability.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Removes the replaced creator on every way out, a failed ASSERT included; its lambda refers to a
// local of the test and must not be called afterwards.
struct ProbeSeamReset
{
    ~ProbeSeamReset() { setProbeFileCreatorForTesting ({}); }
};
} // namespace

// Holds only while nothing in the process has probed yet, so it has to run ahead of the tests
// below.
TEST (RecorderWritability, NotWritableBeforeAnyProbe)
{
    EXPECT_FALSE (isRecorderWritable());
}

TEST (RecorderWritability, WritableVolumeLeavesNoFileBehind)
{
    auto root = FerrovelTest::TestEnvironment::get().makeScratchFolder ("writable");
    checkRecorderWritable (root.getFullPathName());

    EXPECT_TRUE (isRecorderWritable());
    EXPECT_EQ (0, root.getNumberOfChildFiles (File::findFilesAndDirectories));
}

TEST (RecorderWritability, UsersOwnTestFileIsLeftAlone)
{
    auto root = FerrovelTest::TestEnvironment::get().makeScratchFolder ("users-file");
    // The very name the probe tries first, so the probe meets a file that is not its own.
    auto usersFile = root.getChildFile ("test.txt");
    usersFile.replaceWithText ("my notes");

    checkRecorderWritable (root.getFullPathName());

    EXPECT_TRUE (isRecorderWritable());
    EXPECT_EQ (String ("my notes"), usersFile.loadFileAsString());
    EXPECT_EQ (1, root.getNumberOfChildFiles (File::findFilesAndDirectories));
}

TEST (RecorderWritability, RefusedProbeMeansNotWritable)
{
    ProbeSeamReset reset;
    auto root = FerrovelTest::TestEnvironment::get().makeScratchFolder ("protected");
    checkRecorderWritable (root.getFullPathName());
    // Starting from true, the later false can only come from the refused probe.
    ASSERT_TRUE (isRecorderWritable());

    StringArray tried;
    setProbeFileCreatorForTesting ([&] (const File& probe)
    {
        tried.add (probe.getFileName());
        return ProbeFileResult::failed;
    });

    checkRecorderWritable (root.getFullPathName());

    EXPECT_FALSE (isRecorderWritable());
    // A failed creation ends the probe: no second name is tried.
    EXPECT_EQ (StringArray { "test.txt" }, tried);
    EXPECT_EQ (0, root.getNumberOfChildFiles (File::findFilesAndDirectories));
}

TEST (RecorderWritability, EmptyRootChangesNothing)
{
    auto root = FerrovelTest::TestEnvironment::get().makeScratchFolder ("empty-root");
    checkRecorderWritable (root.getFullPathName());
    ASSERT_TRUE (isRecorderWritable());

    checkRecorderWritable ({});
    EXPECT_TRUE (isRecorderWritable());
}
