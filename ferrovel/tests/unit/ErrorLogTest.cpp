/*
 * Checks that writeErrorLog appends well-formed blocks to the log, cuts an oversized log, drops an
 * entry it cannot write, and keeps entries from concurrent threads whole. Each test starts from a
 * deleted user data folder, sets up or skips an earlier log, writes entries, then reads the file
 * back. messagesOf turns the added text into a list of messages, so a test compares both the
 * format and the order or set of entries. The threaded tests share writeFromThreads and compare
 * sorted lists.
 */
#include "shell/settings/AppFolders.h"
#include "shell/settings/ErrorLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace
{
File logFile() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

// A missing log leaves the block empty and gives an empty string, which messagesOf accepts as no
// messages at all.
std::string fileBytes (const File& file)
{
    MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString().toStdString();
}

/** The messages of the blocks that make up text, in order; fails the test when text is not a
    plain sequence of well-formed blocks. */
std::vector<std::string> messagesOf (const std::string& text)
{
    // A block is a blank line start, 58 asterisks, one line of message and one line with a time
    // such as 12:34:56, closed by an empty line, all with CR LF. A message containing a line break
    // would not match.
    static const std::regex block ("\r\n\\*{58}\r\n([^\r\n]*)\r\nLog started: ([^\r\n]*\\d+:\\d\\d:\\d\\d[^\r\n]*)\r\n\r\n");
    std::vector<std::string> messages;
    size_t covered = 0;

    for (std::sregex_iterator it (text.begin(), text.end(), block), end; it != end; ++it)
    {
        // The iterator searches, so it would silently skip text that is not a block. Comparing
        // each match's start with the end of the previous one exposes such gaps. EXPECT is needed
        // here since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ (covered, (size_t) it->position()) << "stray text before a block";
        covered = (size_t) (it->position() + it->length());
        messages.push_back ((*it)[1]);
    }

    EXPECT_EQ (text.size(), covered) << "stray text after the last block";
    return messages;
}

class ErrorLogTest : public ::testing::Test
{
protected:
    // The tests count on the log lying below this folder: an entry left by an earlier test would
    // show up in the next one's messages.
    void SetUp() override { File (getUserDataFolderPath()).deleteRecursively(); }
};
} // namespace

TEST_F (ErrorLogTest, EachEntryIsOneBlockAppendedToTheLogInTheSettingFolder)
{
    writeErrorLog ("Failed reading setting file.");
    writeErrorLog ("second");

    const auto messages = messagesOf (fileBytes (logFile()));
    EXPECT_EQ ((std::vector<std::string> { "Failed reading setting file.", "second" }), messages);
}

TEST_F (ErrorLogTest, ALargeLogIsCutToItsLastBytesFromTheirFirstLineBreak)
{
    // 2000 numbered lines of 100 bytes: 200,000 bytes.
    std::string old;
    for (int line = 0; line < 2000; ++line)
        old += String (line).paddedLeft ('0', 5).toStdString() + std::string (94, 'x') + "\n";
    ASSERT_EQ (200000u, old.size());
    // SetUp removed the folders, and create makes them again along with the empty file.
    ASSERT_TRUE (logFile().create().wasOk());
    ASSERT_TRUE (logFile().replaceWithData (old.data(), old.size()));

    writeErrorLog ("after the cut");

    const auto kept = old.substr (old.find ('\n', old.size() - 131072));
    ASSERT_EQ (131001u, kept.size());
    const auto text = fileBytes (logFile());
    ASSERT_EQ (kept, text.substr (0, kept.size()));
    EXPECT_EQ ((std::vector<std::string> { "after the cut" }), messagesOf (text.substr (kept.size())));
}

TEST_F (ErrorLogTest, ALogThatCannotBeOpenedLosesTheEntryQuietly)
{
    // A file where the setting folder should be: neither folder nor log can be made.
    const File settingFolder (getSettingFolderPath());
    // This works only while no folder exists at the path, because create accepts an existing
    // folder and the text could then not be written.
    ASSERT_TRUE (settingFolder.create().wasOk());
    ASSERT_TRUE (settingFolder.replaceWithText ("not a folder"));

    writeErrorLog ("lost");

    EXPECT_TRUE (settingFolder.existsAsFile());
    EXPECT_EQ (String ("not a folder"), settingFolder.loadFileAsString());
}

TEST_F (ErrorLogTest, ASmallLogIsKeptWhole)
{
    const std::string old = "earlier entries\r\n";
    ASSERT_TRUE (logFile().create().wasOk());
    ASSERT_TRUE (logFile().replaceWithData (old.data(), old.size()));

    writeErrorLog ("next");

    const auto text = fileBytes (logFile());
    ASSERT_EQ (old, text.substr (0, old.size()));
    EXPECT_EQ ((std::vector<std::string> { "next" }), messagesOf (text.substr (old.size())));
}

namespace
{
// Returns the sorted messages that the threads were told to write. The list is filled by the
// calling thread alone, so it needs no lock.
std::vector<std::string> writeFromThreads (int threads, int entriesPerThread)
{
    std::vector<std::thread> writers;
    std::vector<std::string> written;

    for (int t = 0; t < threads; ++t)
    {
        for (int i = 0; i < entriesPerThread; ++i)
            written.push_back (("thread " + String (t) + " entry " + String (i)).toStdString());

        // t is captured by value because the loop changes it while the thread is running.
        writers.emplace_back ([t, entriesPerThread]
        {
            for (int i = 0; i < entriesPerThread; ++i)
                writeErrorLog ("thread " + String (t) + " entry " + String (i));
        });
    }

    // Joining first ensures that every entry has been written before the caller reads the log.
    for (auto& writer : writers)
        writer.join();

    std::sort (written.begin(), written.end());
    return written;
}

std::vector<std::string> sorted (std::vector<std::string> messages)
{
    std::sort (messages.begin(), messages.end());
    return messages;
}
} // namespace

TEST_F (ErrorLogTest, EntriesFromSeveralThreadsAreAllKeptWhole)
{
    // The threads interleave in any order, so only the sorted lists of 400 messages can be
    // compared.
    const auto written = writeFromThreads (4, 100);
    EXPECT_EQ (written, sorted (messagesOf (fileBytes (logFile()))));
}

TEST_F (ErrorLogTest, EntriesFromSeveralThreadsSurviveTrimming)
{
    // A log at its size limit, so that every entry trims it first.
    std::string old;
    // Stops at exactly 131000 bytes, 1310 lines of 100.
    while (old.size() < 131000)
        old += std::string (99, 'o') + "\n";
    ASSERT_TRUE (logFile().create().wasOk());
    ASSERT_TRUE (logFile().replaceWithData (old.data(), old.size()));

    const auto written = writeFromThreads (2, 60);

    const auto text = fileBytes (logFile());
    // The old text has no carriage return, so the first match is where the new blocks begin. The
    // 120 short entries are far smaller than the log, so some old text is still in front of them.
    const auto firstBlock = text.find ("\r\n*");
    ASSERT_NE (std::string::npos, firstBlock);
    // Trimming may only take bytes from the front: whatever precedes the first block must be the
    // tail of the old text, of the same length.
    EXPECT_EQ (old.substr (old.size() - firstBlock), text.substr (0, firstBlock));
    EXPECT_EQ (written, sorted (messagesOf (text.substr (firstBlock))));
}
