/*
 * Exercises the thread that copies a list of sources to a parallel list of destinations, along
 * with its static single-file copy. A job object makes the files and can block the copy of one
 * chosen index, so a test can read progress, cancel or interfere at a known moment. A copy has two
 * stages: the bytes go into a temporary, which then takes the final name. The cases make either
 * stage fail, kill a process in the middle of the first, and check what is left in the folder.
 */
#include "media/thumbnails/JPEGManager.h"
#include "media/thumbnails/ThumCopyThread.h"
#include "platform/files/FileTransfer.h"
#include "shell/settings/AppFolders.h"
#include "support/ChildProcesses.h"
#include "support/HeldCopy.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
File copyScratch (const char* name) { return FerrovelTest::TestEnvironment::get().makeScratchFolder (name); }

// The file is created first because truncate does not create one; it then extends the empty file
// to the size without any data being written, so sizes of megabytes cost little.
File sizedFile (const File& folder, const String& name, int64 size)
{
    const File f = folder.getChildFile (name);
    EXPECT_TRUE (f.create().wasOk());
    EXPECT_EQ (0, ::truncate (f.getFullPathName().toRawUTF8(), (off_t) size));
    return f;
}

/** Sources and destinations as the page hands them over, and a copy that can be held. */
struct CopyJob
{
    /** The job's files are the only ones in the folder: what an earlier case left is removed. */
    CopyJob (const File& folder, std::initializer_list<int64> sizes)
    {
        // Cases in a loop share the folder and the names, so a d0.mov left by the previous case
        // would otherwise occupy a destination.
        for (auto& f : folder.findChildFiles (File::findFiles, false))
            f.deleteFile();
        int i = 0;
        for (auto size : sizes)
        {
            // Both names of a pair carry the same number, s0.mov with d0.mov, as i advances only
            // in the second line. The destinations are names only; no file is made for them.
            sources.add (new File (sizedFile (folder, "s" + String (i) + ".mov", size)));
            destinations.add (new File (folder.getChildFile ("d" + String (i++) + ".mov")));
        }
    }

    /** Copies hold at the copy of index held until release is signalled. */
    void holdCopy (ThumCopyThread& thread, int held)
    {
        // The function keeps a pointer to the job, so the job must outlive the thread; the tests
        // declare it first. Once the held copy is reached, release must be signalled before the
        // thread is joined, or the join never returns.
        thread.setCopyFunction ([this, held] (const File& s, const File& d, const FileTransfer::ChunkProgress&) {
            if (s == *sources[held])
            {
                holding.signal();
                release.wait (-1);
            }
            // Does the real first stage only; giving the temporary its final name is left to the
            // thread.
            return FileTransfer::copyToTemporary (s, d);
        });
    }

    OwnedArray<File> sources, destinations;
    // The copying thread signals holding and the test signals release. A signal given before the
    // other side waits is kept, so neither side has to arrive first.
    WaitableEvent holding, release;
};

Array<File> copyTemporaries (const File& folder)
{
    Array<File> found;
    for (auto& f : folder.findChildFiles (File::findFiles, false, "*"))
        if (FileTransfer::isCopyTemporary (f))
            found.add (f);
    return found;
}

// Holds whatever other cases have logged too, so checks look for a message with the full paths of
// both files.
String copyErrorLogText() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log").loadFileAsString(); }
} // namespace

TEST (ThumCopyThread, StepsFollowTheFileBeingCopied)
{
    const File folder = copyScratch ("CopySteps");
    // Progress counts files, including the one being copied: (held + 1) / number of files. Index 1
    // of three gives 2/3, although only 10 of the 20 bytes are done by then.
    const struct { std::initializer_list<int64> sizes; int held; float step; float progress; } cases[] = {
        { { 1000000 }, 0, 1.0f, 1.0f },
        { { 4000000, 4000000 }, 0, 0.125f, 0.5f },
        { { 4000000, 4000000 }, 1, 0.125f, 1.0f },
        { { 10, 0, 10 }, 1, 1.0f, 0.6666667f },      // an empty file fills the bar at once, never infinite
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.held);
        CopyJob job (folder, c.sizes);
        ThumCopyThread thread (job.sources, job.destinations);
        // The starting values, read before the thread runs and before a file has set its own.
        EXPECT_EQ (0.005f, thread.getProgressStep());
        EXPECT_EQ (0.0f, thread.getProgress());

        job.holdCopy (thread, c.held);
        thread.startThread();
        // The thread sets step and progress before it calls the copy function, so once holding is
        // signalled both belong to the held file and stay still until release.
        ASSERT_TRUE (job.holding.wait (60000));
        EXPECT_EQ (c.step, thread.getProgressStep());
        EXPECT_EQ (c.progress, thread.getProgress());
        EXPECT_FALSE (thread.isFinished());
        job.release.signal();
        thread.stopThread (-1);

        EXPECT_TRUE (thread.isFinished());
        EXPECT_EQ (1.0f, thread.getProgress());
        EXPECT_EQ (0, thread.getFailedCount());
    }
}

TEST (ThumCopyThread, CancelDuringTheSecondOfThreeCompletesItAndBeginsNoThird)
{
    const File folder = copyScratch ("CopyCancel");
    CopyJob job (folder, { 100, 200, 300 });
    ThumCopyThread thread (job.sources, job.destinations);
    job.holdCopy (thread, 1);
    thread.startThread();
    ASSERT_TRUE (job.holding.wait (60000));

    // Cancel only asks: it returns while the copy under way is still held.
    thread.cancel();
    // The second copy is still blocked, so the thread cannot have ended yet, whatever the timing.
    EXPECT_FALSE (thread.isFinished());
    job.release.signal();
    thread.stopThread (-1);

    EXPECT_TRUE (thread.isFinished());
    // The cancel takes effect between files: the second is finished at its full 200 bytes and the
    // third is not even counted as started.
    EXPECT_EQ (2, thread.getStartedCount());
    EXPECT_EQ (100, job.destinations[0]->getSize());
    EXPECT_EQ (200, job.destinations[1]->getSize());
    EXPECT_FALSE (job.destinations[2]->exists());
}

TEST (ThumCopyThread, CopiesNeverReplaceAndFailuresAreLoggedAndCounted)
{
    const File folder = copyScratch ("CopyFailures");
    // One file for each outcome: the first copies normally, the second finds its name taken, the
    // third has itself as destination.
    CopyJob job (folder, { 5000, 3000, 10 });
    ASSERT_TRUE (job.destinations[1]->replaceWithText ("keep me"));      // taken meanwhile
    *job.destinations[2] = *job.sources[2];                               // onto itself
    // An unusual mode, set so that the check further down can tell permissions carried over from
    // the source from those a new file gets by default.
    ASSERT_EQ (0, ::chmod (job.sources[0]->getFullPathName().toRawUTF8(), 0640));

    ThumCopyThread thread (job.sources, job.destinations);
    thread.startThread();
    // This raises the thread's exit flag straight away, yet all three files are expected to be
    // started: the run does not end on that flag alone. Stopping early takes cancel or stopNow.
    thread.stopThread (-1);

    EXPECT_EQ (3, thread.getStartedCount());
    // Only the taken name counts as a failure. The copy onto itself is started but not counted,
    // and must leave its 10 bytes as they were.
    EXPECT_EQ (1, thread.getFailedCount());
    EXPECT_EQ (5000, job.destinations[0]->getSize());
    struct stat info {};
    ASSERT_EQ (0, ::stat (job.destinations[0]->getFullPathName().toRawUTF8(), &info));
    EXPECT_EQ (0640u, info.st_mode & 0777);
    EXPECT_EQ (String ("keep me"), job.destinations[1]->loadFileAsString());
    EXPECT_EQ (10, job.sources[2]->getSize());
    EXPECT_TRUE (copyErrorLogText().contains ("ThumCopyThread::run() : ERROR copy " + job.sources[1]->getFullPathName() + " -> "
                                          + job.destinations[1]->getFullPathName()));
}

TEST (ThumCopyThread, AFailedCopyLeavesNothing)
{
    const File folder = copyScratch ("CopyNothingLeft");
    const struct { const char* source; const char* destination; } cases[] = {
        { "missing.mov", "a.mov" },
        { "folder", "b.mov" },                 // not a file
        { "s.mov", "no/such/folder/c.mov" },
    };
    folder.getChildFile ("folder").createDirectory();
    ASSERT_TRUE (folder.getChildFile ("s.mov").replaceWithText ("x"));

    for (auto& c : cases)
    {
        const File destination = folder.getChildFile (c.destination);
        EXPECT_FALSE (ThumCopyThread::copyWithoutReplacing (folder.getChildFile (c.source), destination)) << c.source;
        EXPECT_FALSE (destination.exists()) << c.destination;
    }
}

TEST (ThumCopyThread, ACopyKilledMidWayLeavesNothingUnderItsNameAndTheNextCopyClearsItsTemporary)
{
    const File folder = copyScratch ("CopyKilled");
    const File source = folder.getChildFile ("CLIP0001.MOV");
    {
        // 40 MB of varied bytes: several chunks of the copy.
        FileOutputStream out (source);
        Random random (7);
        // Holds 1 << 18 ints of 4 bytes, which is the 1 << 20 bytes written in each of the 40
        // turns. The fixed seed gives the same content in every run.
        HeapBlock<int> block (1 << 18);
        for (int i = 0; i < 40; ++i)
        {
            for (int k = 0; k < (1 << 18); ++k)
                block[k] = random.nextInt();
            ASSERT_TRUE (out.write (block.get(), (size_t) 1 << 20));
        }
    }
    MemoryBlock sourceBytes;
    ASSERT_TRUE (source.loadFileAsData (sourceBytes));
    const auto bytesOf = [] (const File& f) { MemoryBlock b; f.loadFileAsData (b); return b; };

    // SIGKILL cannot be caught, so the copying process gets no chance to tidy up; what remains has
    // to be harmless by its name alone.
    for (const int signal : { SIGKILL, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signal);
        const File copies = folder.getChildFile ("copies");
        copies.deleteRecursively();
        ASSERT_TRUE (copies.createDirectory());
        const File target = copies.getChildFile (source.getFileName());

        // Made before the fork so that both processes share it. The parent closes its writing end
        // afterwards, so a child that dies early shows as end of file instead of leaving the
        // reader waiting.
        int firstChunk[2];
        ASSERT_EQ (0, ::pipe (firstChunk));
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // The copy as the thread makes it, held after its first chunk until the signal ends it.
            FileTransfer::copyFileExclusive (source, target, [&firstChunk] (int64) {
                // One byte tells the parent that the first chunk is written and the temporary
                // exists.
                const char c = 1;
                (void) ::write (firstChunk[1], &c, 1);
                // pause returns after a handled signal, so the loop keeps the copy held until a
                // signal ends the process.
                for (;;)
                    ::pause();
                return true;
            });
            ::_exit (0);
        }
        ::close (firstChunk[1]);
        ASSERT_TRUE (FerrovelTest::killChildOnceHeld (child, firstChunk[0], signal));

        EXPECT_FALSE (target.exists());
        EXPECT_TRUE (bytesOf (source) == sourceBytes);

        // What the killed copy left is no recording to the folder's listing ...
        const auto left = copies.findChildFiles (File::findFiles, false, "*");
        ASSERT_EQ (1, left.size());
        EXPECT_TRUE (FileTransfer::isCopyTemporary (left[0]));
        EXPECT_FALSE (JPEGManager::isMediaFile (left[0]));

        // ... and the next copy into the folder removes it.
        EXPECT_TRUE (ThumCopyThread::copyWithoutReplacing (source, target));
        const auto after = copies.findChildFiles (File::findFiles, false, "*");
        // One file again, now the target: the leftover temporary has gone and the new copy kept
        // none of its own.
        ASSERT_EQ (1, after.size());
        EXPECT_EQ (target, after[0]);
        EXPECT_TRUE (bytesOf (target) == sourceBytes);
    }
}

TEST (ThumCopyThread, AFileWhoseNamingFailsWhileTheNextIsCopyingIsReportedAndLeavesNothingUnderItsName)
{
    const File folder = copyScratch ("CopyNamingFails");
    // The name of file failing is taken after its bytes are written (another program saved there
    // meanwhile), so its rename, which runs while the next file copies, must refuse.
    const struct { std::initializer_list<int64> sizes; int failing; } cases[] = {
        { { 3000000, 2000000 }, 0 },
        { { 1000, 3000000, 2000000 }, 1 },
        { { 1000, 2000, 3000000 }, 2 },   // the last: its naming is waited for at the end
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.failing);
        CopyJob job (folder, c.sizes);
        ThumCopyThread thread (job.sources, job.destinations);
        // Written on the copying thread and read only after stopThread has joined it, so it needs
        // no lock.
        bool failingSettledWhileNextCopied = false;

        thread.setCopyFunction ([&] (const File& s, const File& d, const FileTransfer::ChunkProgress&) {
            int index = 0;
            while (*job.sources[index] != s)
                ++index;
            // Runs before this file's own temporary is made, so a temporary seen here belongs to
            // an earlier file. The wait is bounded at 6000 polls of 10 ms, about a minute.
            if (index == c.failing + 1)
            {
                // The failing file's naming ends (its temporary goes) while this copy is under way.
                for (int polls = 0; polls < 6000 && ! copyTemporaries (folder).isEmpty(); ++polls)
                    Thread::sleep (10);
                // The failure count is still 0 although the naming has ended: the thread takes in
                // that result only after the copy under way.
                failingSettledWhileNextCopied = copyTemporaries (folder).isEmpty() && thread.getFailedCount() == 0;
            }
            auto copy = FileTransfer::copyToTemporary (s, d);
            // Placed between the two stages: the bytes are already in the temporary, and the
            // thread names it only after this function returns.
            if (index == c.failing)
                EXPECT_TRUE (d.replaceWithText ("saved meanwhile"));
            return copy;
        });
        thread.startThread();
        thread.stopThread (-1);

        // The last row has no following file (2 + 1 is not below 3), so nothing sets the flag
        // there and it is not checked.
        if (c.failing + 1 < (int) c.sizes.size())
            EXPECT_TRUE (failingSettledWhileNextCopied);
        EXPECT_EQ (1, thread.getFailedCount());
        EXPECT_TRUE (copyErrorLogText().contains ("ThumCopyThread::run() : ERROR copy " + job.sources[c.failing]->getFullPathName()
                                                  + " -> " + job.destinations[c.failing]->getFullPathName()));
        EXPECT_EQ (String ("saved meanwhile"), job.destinations[c.failing]->loadFileAsString());
        for (int i = 0; i < job.sources.size(); ++i)
            if (i != c.failing)
                EXPECT_EQ (job.sources[i]->getSize(), job.destinations[i]->getSize()) << i;
        EXPECT_TRUE (copyTemporaries (folder).isEmpty());
    }
}

namespace
{
// When the application quits while the window watches a copy, the work is stopped: the copy under
// way stops and removes its temporary, no further copy starts, and no failure is counted (no box).
TEST (ThumCopyThread, AStopWhileAFileIsCopiedRemovesItsTemporaryAndCountsNoFailure)
{
    const auto folder = copyScratch ("thumb-copy-stop");
    CopyJob job (folder, { 1000, 1000 });
    FerrovelTest::HeldCopy copy;
    ThumCopyThread thread (job.sources, job.destinations);
    thread.setCopyFunction (copy.function());
    thread.startThread();

    ASSERT_TRUE (copy.waitUntilHeld());
    EXPECT_EQ (1, copyTemporaries (folder).size());

    // Unlike cancel, this gives up the file under way: its temporary goes, its destination never
    // appears, and the interruption is not counted as a failure.
    thread.stopNow();
    thread.stopThread (-1);
    // The second file must not be started at all, so the count stays at the one that was held.
    EXPECT_EQ (1, thread.getStartedCount());
    EXPECT_EQ (0, thread.getFailedCount());
    EXPECT_TRUE (copyTemporaries (folder).isEmpty());
    for (auto* d : job.destinations)
        EXPECT_FALSE (d->exists());
}
} // namespace
