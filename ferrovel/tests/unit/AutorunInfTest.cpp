/*
 * Checks how the start lines in a recorder's autorun.inf are commented out, first on bytes in
 * memory and then on files in a scratch folder. The parameterised cases give commentOutStartLines
 * an input and compare every byte of the result. The file tests run neutralise on a folder and
 * look at its answer, at autorun.inf and at the replacement file autorun.new.inf, which must not
 * be left behind after a success.
 */
#include "support/TestEnvironment.h"
#include "shell/recorder/AutorunInf.h"

#include <gtest/gtest.h>

namespace
{
// The size is passed along, so the bytes go in as they are, without an ending zero and without
// being read as text in some encoding.
MemoryBlock bytes (const std::string& text)
{
    return MemoryBlock (text.data(), text.size());
}

std::string text (const MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

struct RewriteCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and hold
    // nothing but letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string input;
    std::string expected;
};

class AutorunRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P (AutorunRewrite, CommentsOutExactStartLinesOnly)
{
    EXPECT_EQ (GetParam().expected, text (AutorunInf::commentOutStartLines (bytes (GetParam().input))));
}

// A line is changed when it matches as a whole, case included: "OPEN=" or a blank at the end
// leaves it alone. The change is one "#" put in front, so "a\nopen=JEXAFerrovel.exe\nb\n" grows by
// one byte and its line ends stay. The last line counts even without a line end, and bytes that
// are not UTF-8 pass through untouched.
INSTANTIATE_TEST_SUITE_P (Lines, AutorunRewrite, ::testing::Values (
    RewriteCase { "CrLfAmongOtherLines",
                  "[autorun]\r\nopen=JEXAFerrovel.exe\r\nicon=rec.ico\r\n",
                  "[autorun]\r\n#open=JEXAFerrovel.exe\r\nicon=rec.ico\r\n" },
    RewriteCase { "AllThreeStartLines",
                  "ACTION=Start Ferrovel\r\nshell\\Start Ferrovel\\command=JEXAFerrovel.exe\r\nopen=JEXAFerrovel.exe",
                  "#ACTION=Start Ferrovel\r\n#shell\\Start Ferrovel\\command=JEXAFerrovel.exe\r\n#open=JEXAFerrovel.exe" },
    RewriteCase { "OtherCaseUntouched", "OPEN=JEXAFerrovel.exe\r\n", "OPEN=JEXAFerrovel.exe\r\n" },
    RewriteCase { "TrailingBlankUntouched", "open=JEXAFerrovel.exe \r\n", "open=JEXAFerrovel.exe \r\n" },
    RewriteCase { "AlreadyCommentedUntouched", "#open=JEXAFerrovel.exe\r\n", "#open=JEXAFerrovel.exe\r\n" },
    RewriteCase { "LineFeedEndsKept", "a\nopen=JEXAFerrovel.exe\nb\n", "a\n#open=JEXAFerrovel.exe\nb\n" },
    RewriteCase { "CarriageReturnEndsKept", "open=JEXAFerrovel.exe\rb\r", "#open=JEXAFerrovel.exe\rb\r" },
    RewriteCase { "MixedEndsKept", "x\r\n\nopen=JEXAFerrovel.exe\n\r\n", "x\r\n\n#open=JEXAFerrovel.exe\n\r\n" },
    RewriteCase { "BytesThatAreNotUtf8Kept", "label=\x83\x4a\x83\x81\x83\x89\r\nopen=JEXAFerrovel.exe\r\n",
                  "label=\x83\x4a\x83\x81\x83\x89\r\n#open=JEXAFerrovel.exe\r\n" },
    RewriteCase { "Empty", "", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

class AutorunFile : public ::testing::Test
{
protected:
    // The root must be declared before the file, since members are initialised in this order and
    // the file's path is built from it. GoogleTest makes a new fixture object for each test, so
    // these lines run anew every time.
    File root = FerrovelTest::TestEnvironment::get().makeScratchFolder ("recorder");
    File autorun = root.getChildFile ("autorun.inf");

    // Writes the bytes as given, so that line ends reach the file unchanged.
    void write (const std::string& content) { ASSERT_TRUE (autorun.replaceWithData (content.data(), content.size())); }

    std::string read() const
    {
        MemoryBlock block;
        autorun.loadFileAsData (block);
        return text (block);
    }
};

TEST_F (AutorunFile, RewritesThroughAFreshReplacement)
{
    write ("[autorun]\r\nopen=JEXAFerrovel.exe\r\n");
    // A replacement left by an interrupted run is not appended to.
    root.getChildFile ("autorun.new.inf").replaceWithText ("stale\r\n");

    EXPECT_TRUE (AutorunInf::neutralise (root));
    EXPECT_EQ ("[autorun]\r\n#open=JEXAFerrovel.exe\r\n", read());
    EXPECT_FALSE (root.getChildFile ("autorun.new.inf").exists());

    // A second start finds nothing to change.
    EXPECT_TRUE (AutorunInf::neutralise (root));
    // Still a single "#": the line no longer matches once it is commented out.
    EXPECT_EQ ("[autorun]\r\n#open=JEXAFerrovel.exe\r\n", read());
}

TEST_F (AutorunFile, LeavesAFileWithoutStartLinesAlone)
{
    write ("[autorun]\nicon=rec.ico\n");
    // A date far in the past serves as a mark: writing the file again, even with the same content,
    // would replace it with the present time.
    const auto modified = Time (2001, 1, 1, 0, 0);
    ASSERT_TRUE (autorun.setLastModificationTime (modified));

    EXPECT_TRUE (AutorunInf::neutralise (root));
    EXPECT_EQ ("[autorun]\nicon=rec.ico\n", read());
    EXPECT_EQ (modified, autorun.getLastModificationTime());
    EXPECT_FALSE (root.getChildFile ("autorun.new.inf").exists());
}

TEST_F (AutorunFile, MissingFileIsNotCreated)
{
    // With no file there is nothing to disarm, and that counts as success.
    EXPECT_TRUE (AutorunInf::neutralise (root));
    EXPECT_FALSE (autorun.exists());
}

// The superuser writes into read-only folders: a replacement that cannot be opened stands in for a
// volume that refuses the write.
TEST_F (AutorunFile, ReplacementThatCannotBeWrittenKeepsTheFile)
{
    write ("[autorun]\r\nopen=JEXAFerrovel.exe\r\n");
    const auto blocker = root.getChildFile ("autorun.new.inf");
    // A folder stands where the replacement would be written, and the file inside keeps it from
    // being removed as an empty one.
    ASSERT_TRUE (blocker.getChildFile ("inside").create().wasOk());

    EXPECT_FALSE (AutorunInf::neutralise (root));
    EXPECT_EQ ("[autorun]\r\nopen=JEXAFerrovel.exe\r\n", read());
    // The obstacle must survive with its content: neutralise gives up rather than deleting a whole
    // folder to make room.
    EXPECT_TRUE (blocker.getChildFile ("inside").existsAsFile());
}

TEST_F (AutorunFile, ReadOnlyVolumeKeepsTheFile)
{
    write ("open=JEXAFerrovel.exe\r\n");
    // The second argument limits this to the folder itself; autorun.inf keeps its own permissions,
    // and it is new entries in the folder that are refused.
    ASSERT_TRUE (root.setReadOnly (true, false));

    // Tries the restriction out instead of asking for the user: if a file can be made all the
    // same, the test has no refusal to observe and is skipped.
    if (root.getChildFile ("probe").create().wasOk())
    {
        root.setReadOnly (false, false);
        GTEST_SKIP() << "running with rights that ignore read-only folders";
    }

    EXPECT_FALSE (AutorunInf::neutralise (root));
    // Write permission comes back before the last check, as entries of a read-only folder could
    // not be removed when the scratch folder is cleared.
    root.setReadOnly (false, false);
    EXPECT_EQ ("open=JEXAFerrovel.exe\r\n", read());
}
} // namespace
