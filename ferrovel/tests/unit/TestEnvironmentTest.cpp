/*
 * Checks that the shared test environment points the home directory and TMPDIR at folders of its
 * own, and that a scratch folder it makes starts out empty.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (TestEnvironment, HomeAndTempArePrivateAndEmpty)
{
    auto home = File::getSpecialLocation (File::userHomeDirectory);
    EXPECT_EQ (home, FerrovelTest::testHome());
    EXPECT_TRUE (home.isDirectory());
    EXPECT_EQ (String (std::getenv ("TMPDIR")), FerrovelTest::TestEnvironment::get().getTemp().getFullPathName());

    auto scratch = FerrovelTest::TestEnvironment::get().makeScratchFolder ("scratch");
    EXPECT_TRUE (scratch.isDirectory());
    EXPECT_EQ (0, scratch.getNumberOfChildFiles (File::findFilesAndDirectories));
}
