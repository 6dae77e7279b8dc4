/*
 * Checks how temporaries are cleared from a folder, and how copies and saves fare in a folder
 * holding pipes, links and sockets under the names temporaries have. Both tests build a scratch
 * folder, run the transfers in a forked child with a time limit, and then look at the same folder
 * from the parent. Parent and child share nothing but the file system, so results come back as the
 * child's exit code and as what lies on disk. The entries are judged by their own type, without
 * following links or opening pipes, since opening a pipe could block the test itself.
 */
#include "platform/files/FileTransfer.h"
#include "support/UnixSocketFile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using FerrovelTest::makeSocket;

File leftoverScratch (const char* name) { return FerrovelTest::TestEnvironment::get().makeScratchFolder (name); }

enum class Outcome { succeeded, failed, timedOut };

/** Runs work in a forked child and waits for it at most bound: an operation that blocks then
    fails the test (the child is killed) instead of hanging the suite. */
Outcome runInChild (const std::function<bool()>& work, int boundSeconds = 120)
{
    // The child works on a copy of the parent's memory: it can read what the lambda captured, but
    // changes it makes there are lost. It leaves through _exit, so the exit handlers and static
    // destructors inherited from the test program do not run a second time.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (work() ? 0 : 1);

    const auto deadline = Time::getMillisecondCounterHiRes() + boundSeconds * 1000.0;
    int status = 0;
    // With WNOHANG, waitpid gives 0 as long as the child is still running, so the loop polls about
    // every 10 ms until the child ends or the deadline passes.
    while (::waitpid (child, &status, WNOHANG) == 0)
    {
        // SIGKILL cannot be caught or ignored, so the blocking waitpid after it returns soon and
        // reaps the child, leaving no zombie behind.
        if (Time::getMillisecondCounterHiRes() > deadline)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            return Outcome::timedOut;
        }
        Thread::sleep (10);
    }
    // A child ended by a signal, such as a crash, has no exit code and counts as failed, just as
    // one whose work returned false and left with 1.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? Outcome::succeeded : Outcome::failed;
}

// Uses lstat, so a link reports S_IFLNK whatever it points at, even a missing target. 0 means that
// lstat found no entry, which the tests use as the mark of a removed file.
mode_t kindOf (const File& f)
{
    struct stat status {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

bool makeFifo (const File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }
// A symbolic link can be made to a target that does not exist; the "nowhere" case relies on that.
bool makeLink (const File& f, const File& target)
{
    return ::symlink (target.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()) == 0;
}

/** Files outside the folder that links named like temporaries point at. */
struct Outside
{
    explicit Outside (const File& folder) : precious (folder.getChildFile ("precious.mov")), fifo (folder.getChildFile ("pipe"))
    {
        EXPECT_TRUE (precious.replaceWithText ("the user's recording"));
        EXPECT_TRUE (makeFifo (fifo));
    }

    // The recording is compared by content, the pipe by type alone: opening a FIFO to read it
    // would wait for a writer.
    bool untouched() const
    {
        return precious.loadFileAsString() == "the user's recording" && kindOf (fifo) == S_IFIFO;
    }

    const File precious, fifo;
};
} // namespace

TEST (FileTransferLeftovers, OnlyAbandonedRegularFilesNamedAsThisProgramNamesThemAreRemoved)
{
    const File root = leftoverScratch ("Leftovers");
    const File folder = root.getChildFile ("shown");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // These files lie beside the folder being cleared, not in it, so they could be harmed only by
    // following one of the links inside.
    const Outside outside (root);
    const File recording = root.getChildFile ("recording.mov");
    ASSERT_TRUE (recording.replaceWithText (String::repeatedString ("r", 5000)));

    const auto regular = [] (const File& f) { return f.replaceWithText ("left by a killed copy"); };
    // Each row makes one entry and states its type and whether the clean-up should take it. The
    // names to remove have exactly eight lower-case hex digits between the prefix and ".part":
    // 0123abc has seven, 0123abcd0 has nine and 0123ABCD is upper case, so those three stay.
    const struct
    {
        const char* name;
        std::function<bool (const File&)> make;
        mode_t kind;
        bool removed;
    } cases[] = {
        { ".fvcopy-0123abcd.part", regular, S_IFREG, true },
        { ".fvsave-89abcdef.part", regular, S_IFREG, true },
        // Not names this program makes: somebody else's files.
        { ".fvcopy-0123ABCD.part", regular, S_IFREG, false },
        { ".fvcopy-0123abc.part", regular, S_IFREG, false },
        { ".fvsave-0123abcd0.part", regular, S_IFREG, false },
        { ".fvsave-0123abcd.part.mov", regular, S_IFREG, false },
        { ".fvcopy-0123abcd.PART", regular, S_IFREG, false },
        { "fvcopy-0123abcd.part", regular, S_IFREG, false },
        { "clip.part", regular, S_IFREG, false },
        // The right names on anything but a regular file: never opened, never removed.
        { ".fvcopy-00000001.part", makeFifo, S_IFIFO, false },
        { ".fvsave-00000002.part", makeFifo, S_IFIFO, false },
        { ".fvcopy-00000003.part", [&] (const File& f) { return makeLink (f, outside.precious); }, S_IFLNK, false },
        { ".fvsave-00000004.part", [&] (const File& f) { return makeLink (f, outside.fifo); }, S_IFLNK, false },
        { ".fvcopy-00000005.part", [&] (const File& f) { return makeLink (f, root.getChildFile ("nowhere")); }, S_IFLNK, false },
        { ".fvsave-00000006.part", [] (const File& f) { return f.getChildFile ("inside").create().wasOk(); }, S_IFDIR, false },
        { ".fvcopy-00000007.part", makeSocket, S_IFSOCK, false },
    };
    for (const auto& c : cases)
        ASSERT_TRUE (c.make (folder.getChildFile (c.name))) << c.name;

    // In one process: a save and a copy under way into the folder while it is cleared.
    const auto outcome = runInChild ([&] {
        // Both temporaries belong to the living child process, so the clean-up must tell them from
        // the abandoned ones, although they lie in the same folder. They stay in scope until the
        // lambda returns, after the checks below.
        const FileTransfer::SaveTemporary saving (folder.getChildFile ("saving.mov"));
        auto copying = FileTransfer::copyToTemporary (recording, folder.getChildFile ("copying.mov"));
        if (! saving.isValid() || copying == nullptr)
            return false;

        FileTransfer::removeAbandonedCopies (folder);
        // The save's temporary must still be there, and the copy must still be able to take its
        // final name; the parent later confirms the latter by the size of copying.mov.
        return saving.getFile().existsAsFile() && copying->name();
    });
    ASSERT_EQ (Outcome::succeeded, outcome) << "the clean-up blocked, or removed a temporary under way";

    for (const auto& c : cases)
    {
        const File f = folder.getChildFile (c.name);
        // 0 is what kindOf gives for an absent entry. For the entries that stay, the type is
        // compared too, so a pipe or link replaced by a regular file would also fail.
        EXPECT_EQ (c.removed ? 0 : c.kind, kindOf (f)) << c.name;
    }
    EXPECT_EQ (recording.getSize(), folder.getChildFile ("copying.mov").getSize());
    EXPECT_TRUE (outside.untouched());
}

TEST (FileTransferLeftovers, CopiesAndSavesIntoAFolderWithOddNamesFinishAndLeaveThemAlone)
{
    const File root = leftoverScratch ("OddNames");
    const File folder = root.getChildFile ("target");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const Outside outside (root);
    const File recording = root.getChildFile ("recording.mov");
    ASSERT_TRUE (recording.replaceWithText (String::repeatedString ("r", 5000)));
    const File fifoRecording = root.getChildFile ("fifo.mov");
    ASSERT_TRUE (makeFifo (fifoRecording));

    // These names fit the pattern of real temporaries, so a copy or save that opened such entries
    // while working in the folder would hang on the pipes; the time limit turns that into a
    // failure.
    const StringArray fifos { ".fvcopy-00000001.part", ".fvsave-00000002.part" };
    for (auto& name : fifos)
        ASSERT_TRUE (makeFifo (folder.getChildFile (name)));
    const File link = folder.getChildFile (".fvcopy-00000003.part");
    ASSERT_TRUE (makeLink (link, outside.precious));

    const auto outcome = runInChild ([&] {
        const bool copied = FileTransfer::copyFileExclusive (recording, folder.getChildFile ("copied.mov"));
        FileTransfer::SaveTemporary save (folder.getChildFile ("saved.mov"));
        const std::string range = "saved range";
        // The order matters: the descriptor is used only after isValid, and the destination is
        // replaced only once all 11 bytes of "saved range" were written.
        const bool saved = save.isValid() && ::write (save.getDescriptor(), range.data(), range.size()) == (ssize_t) range.size()
                           && save.replaceDestination();
        // A FIFO under a recording's name is refused at once, not waited on for a writer.
        const bool fifoRefused = ! FileTransfer::copyFileExclusive (fifoRecording, folder.getChildFile ("from-fifo.mov"));
        return copied && saved && fifoRefused;
    });
    ASSERT_EQ (Outcome::succeeded, outcome) << "a copy or save blocked or failed on a name in the folder";

    EXPECT_EQ (recording.loadFileAsString(), folder.getChildFile ("copied.mov").loadFileAsString());
    EXPECT_EQ (String ("saved range"), folder.getChildFile ("saved.mov").loadFileAsString());
    EXPECT_FALSE (folder.getChildFile ("from-fifo.mov").exists());
    for (auto& name : fifos)
        EXPECT_EQ ((mode_t) S_IFIFO, kindOf (folder.getChildFile (name))) << name;
    EXPECT_EQ ((mode_t) S_IFLNK, kindOf (link));
    // The type alone would not show that the link had been replaced by another one, so its target
    // is compared as well.
    EXPECT_EQ (outside.precious, link.getLinkedTarget());
    EXPECT_TRUE (outside.untouched());

    // No temporary was left behind.
    for (const auto& f : folder.findChildFiles (File::findFilesAndDirectories, false, "*"))
        EXPECT_FALSE (FileTransfer::isTransferTemporary (f)) << f.getFileName();
}
