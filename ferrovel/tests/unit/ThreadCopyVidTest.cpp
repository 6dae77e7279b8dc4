/*
 * Exercises the worker thread that brings files into a media folder, and the exclusive copy and
 * move functions, on a fake device tree. The fixture's mount table decides what happens to a
 * source: under the recorder's mount it is copied and stays, on the internal disk it is moved.
 * Most cases go through one helper that runs the worker to its end before reading the result. The
 * stop case drives the thread itself, since it has to interrupt a copy that is being held.
 */
#include "media/folders/ThreadCopyVid.h"
#include "platform/files/FileTransfer.h"
#include "support/CopyTemporaries.h"
#include "support/HeldCopy.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using FerrovelTest::FakeDeviceTree;

namespace
{
/** A machine whose recorder is mounted at "/media/user/REC" (a network-like mount, so removable)
    and whose home lies on the internal disk. */
class CopyWorkerTest : public ::testing::Test
{
protected:
    CopyWorkerTest()
    {
        tree.setMountTable ({ FakeDeviceTree::mountLine (22, "259:2", "/", "ext4", "/dev/nvme0n1p1"),
                              FakeDeviceTree::mountLine (97, "0:50", "/media/user/REC", "cifs", "//recorder/card") });
        for (auto folder : { recorderFolder, "/home/user/Media/a", "/home/user/Media/b" })
            tree.file (folder).createDirectory();
    }

    File put (const String& systemPath, const String& content = "bytes of ")
    {
        // The content ends in the file's own system path, so no two files hold the same bytes and
        // a check can tell whose content lies under a name.
        auto file = tree.file (systemPath);
        file.replaceWithText (content + systemPath);
        return file;
    }

    /** Runs the worker on its own thread and waits for it to end. */
    static int runWorker (const OwnedArray<File>& sources, const File& destination, bool cancelFirst = false,
                          bool* moved = nullptr)
    {
        ThreadCopyVid worker (sources, destination);
        EXPECT_FALSE (worker.isFinished());
        // Set before the thread starts, so the flag is already up when the run begins and the
        // outcome does not depend on timing.
        if (cancelFirst)
            worker.cancel();
        worker.startThread();
        // Waits without limit, so the values read below are final. Progress is expected at 1 for
        // every ending, cancelled and failed runs included.
        worker.waitForThreadToExit (-1);
        EXPECT_TRUE (worker.isFinished());
        EXPECT_EQ (1.0f, worker.getProgress());
        if (moved != nullptr)
            *moved = worker.hasMovedFiles();
        return worker.getResult();
    }

    static constexpr const char* recorderFolder = "/media/user/REC/DCIM/100_JEXA";
    FakeDeviceTree tree { "copy-worker" };
};

TEST_F (CopyWorkerTest, RecordingsOnTheRecorderAreCopied)
{
    OwnedArray<File> sources;
    for (auto name : { "/A001.mov", "/A002.mov", "/A003.mov" })
        sources.add (new File (put (String (recorderFolder) + name)));

    // Starts as the opposite of the expected answer, so the check below proves that the worker
    // reported it.
    bool moved = true;
    EXPECT_EQ (1, runWorker (sources, tree.file ("/home/user/Media/a"), false, &moved));
    EXPECT_FALSE (moved);

    for (auto* source : sources)
    {
        EXPECT_TRUE (source->existsAsFile());
        auto copy = tree.file ("/home/user/Media/a").getChildFile (source->getFileName());
        EXPECT_EQ (source->loadFileAsString(), copy.loadFileAsString());
        // Times are compared in whole seconds: 1700000000900 ms and 1700000000000 ms both give
        // 1700000000, so a lost fraction does not count as a difference.
        EXPECT_EQ (source->getLastModificationTime().toMilliseconds() / 1000, copy.getLastModificationTime().toMilliseconds() / 1000);
    }
}

TEST_F (CopyWorkerTest, OtherFilesAreMovedAndCollisionsNumbered)
{
    // Takes the name clip.mov in advance: the incoming clip must become clip~(1).mov and leave
    // these bytes alone, while other.wav keeps its name.
    auto existing = put ("/home/user/Media/b/clip.mov", "already here: ");
    OwnedArray<File> sources;
    sources.add (new File (put ("/home/user/Media/a/clip.mov")));
    sources.add (new File (put ("/home/user/Media/a/other.wav")));

    bool moved = false;
    EXPECT_EQ (1, runWorker (sources, tree.file ("/home/user/Media/b"), false, &moved));
    EXPECT_TRUE (moved);
    EXPECT_FALSE (sources[0]->exists());
    EXPECT_FALSE (sources[1]->exists());
    EXPECT_EQ (String ("already here: /home/user/Media/b/clip.mov"), existing.loadFileAsString());
    EXPECT_EQ (String ("bytes of /home/user/Media/a/clip.mov"), tree.file ("/home/user/Media/b/clip~(1).mov").loadFileAsString());
    EXPECT_TRUE (tree.file ("/home/user/Media/b/other.wav").existsAsFile());
}

TEST_F (CopyWorkerTest, EndingCodes)
{
    // The codes as the rows show them: 1 for a completed run, even with an empty list; 2 for a
    // cancelled one; 3 for a refused destination; 6 when a source is missing. After a 6 the files
    // before the missing one stay copied and those after it are not begun. A cancel raised before
    // the start still lets the single file move.
    struct Case
    {
        const char* what;
        StringArray sources;      // system paths; "missing:" ones are not made
        const char* destination;
        bool cancelFirst;
        int code;
        StringArray afterwards;   // files that must exist after the run
        StringArray gone;         // files that must not
    };

    const String rec (recorderFolder);
    const Case cases[] = {
        { "second of three missing", { rec + "/1.mov", "missing:" + rec + "/2.mov", rec + "/3.mov" }, "/home/user/Media/a", false, 6,
          { "/home/user/Media/a/1.mov", rec + "/3.mov" }, { "/home/user/Media/a/3.mov" } },
        { "destination on a removable drive", { "/home/user/Media/a/m.mov" }, "/media/user/REC/DCIM", false, 3,
          { "/home/user/Media/a/m.mov" }, { "/media/user/REC/DCIM/m.mov" } },
        { "source already in the destination", { "/home/user/Media/a/n.mov" }, "/home/user/Media/a", false, 3,
          { "/home/user/Media/a/n.mov" }, { "/home/user/Media/a/n~(1).mov" } },
        { "cancel flag set", { "/home/user/Media/a/c.mov" }, "/home/user/Media/b", true, 2,
          { "/home/user/Media/b/c.mov" }, { "/home/user/Media/a/c.mov" } },
        { "nothing to do", {}, "/home/user/Media/b", false, 1, {}, {} },
    };

    // The rows share one tree and nothing is cleared between them, so each row needs file names of
    // its own.
    for (const auto& c : cases)
    {
        OwnedArray<File> sources;
        // A "missing:" entry only loses its prefix and becomes a path with no file behind it; the
        // other entries are written to disk by put.
        for (auto path : c.sources)
            sources.add (new File (path.startsWith ("missing:") ? tree.file (path.fromFirstOccurrenceOf (":", false, false))
                                                                 : put (path)));

        EXPECT_EQ (c.code, runWorker (sources, tree.file (c.destination), c.cancelFirst)) << c.what;
        for (auto path : c.afterwards)
            EXPECT_TRUE (tree.file (path).existsAsFile()) << c.what << ": " << path;
        for (auto path : c.gone)
            EXPECT_FALSE (tree.file (path).exists()) << c.what << ": " << path;
    }
}

TEST_F (CopyWorkerTest, FailedCopyLeavesNothing)
{
    OwnedArray<File> sources;
    sources.add (new File (put (String (recorderFolder) + "/big.mov")));
    // A destination folder that is a file: nothing can be created in it.
    auto notAFolder = put ("/home/user/Media/plain");

    EXPECT_EQ (3, runWorker (sources, notAFolder));
    EXPECT_TRUE (sources[0]->existsAsFile());
    EXPECT_TRUE (notAFolder.existsAsFile());
}

TEST_F (CopyWorkerTest, TransfersNeverReplace)
{
    // Has to survive the four refused transfers below, because the rename at the end uses the same
    // file.
    auto source = put ("/home/user/Media/a/s.mov");
    auto target = put ("/home/user/Media/b/s.mov", "kept: ");

    EXPECT_FALSE (FileTransfer::copyFileExclusive (source, target));
    EXPECT_EQ (FileTransfer::MoveResult::failed, FileTransfer::moveFileNoReplace (source, target));
    EXPECT_EQ (String ("kept: /home/user/Media/b/s.mov"), target.loadFileAsString());
    EXPECT_TRUE (source.existsAsFile());

    // A folder of the name is taken too.
    auto folder = tree.file ("/home/user/Media/b/d.mov");
    folder.createDirectory();
    EXPECT_FALSE (FileTransfer::copyFileExclusive (source, folder));
    EXPECT_EQ (FileTransfer::MoveResult::failed, FileTransfer::moveFileNoReplace (source, folder));
    EXPECT_TRUE (folder.isDirectory());

    // Within one file system a move is a rename: the same file, under its new name.
    struct stat before {}, after {};
    ASSERT_EQ (0, ::stat (source.getFullPathName().toRawUTF8(), &before));
    auto moved = tree.file ("/home/user/Media/b/renamed.mov");
    EXPECT_EQ (FileTransfer::MoveResult::renamed, FileTransfer::moveFileNoReplace (source, moved));
    ASSERT_EQ (0, ::stat (moved.getFullPathName().toRawUTF8(), &after));
    // A copy would have been given a new inode; an equal number shows that only the name changed.
    EXPECT_EQ (before.st_ino, after.st_ino);
    EXPECT_FALSE (source.exists());
}

TEST_F (CopyWorkerTest, MoveToAnotherFileSystemCopiesThenRemoves)
{
    const File shared ("/dev/shm");
    struct stat home {}, memory {};
    // A rename cannot cross file systems, so the copying branch is reached only if the two device
    // numbers differ. Where they are equal, or either path cannot be read, the test is skipped.
    if (::stat (tree.getRoot().getFullPathName().toRawUTF8(), &home) != 0 || ::stat ("/dev/shm", &memory) != 0
        || home.st_dev == memory.st_dev)
        GTEST_SKIP() << "no second file system here";

    auto source = put ("/home/user/Media/a/far.mov");
    // Lies outside the fake tree in a folder shared with other programs, hence the search for a
    // free name here and the explicit delete at the end.
    auto target = shared.getNonexistentChildFile ("ferrovel-move", ".mov");
    EXPECT_EQ (FileTransfer::MoveResult::copied, FileTransfer::moveFileNoReplace (source, target));
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (String ("bytes of /home/user/Media/a/far.mov"), target.loadFileAsString());
    target.deleteFile();
}
} // namespace

namespace
{
using FerrovelTest::countCopyTemporaries;

// When the application quits while recordings are copied from the recorder, the worker is told to
// stop: the file under way stops where it is and its temporary goes, no further file is started,
// and the result is the one that shows no box.
TEST_F (CopyWorkerTest, AStopWhileAFileIsCopiedRemovesItsTemporaryAndStartsNoOther)
{
    OwnedArray<File> sources;
    for (auto name : { "/A001.mov", "/A002.mov" })
        sources.add (new File (put (String (recorderFolder) + name)));
    const auto destination = tree.file ("/home/user/Media/a");

    // Declared before the worker so that it is destroyed after it: the worker calls into this
    // object while it runs.
    FerrovelTest::HeldCopy copy;
    ThreadCopyVid worker (sources, destination);
    worker.setCopyFunction (copy.function());
    worker.startThread();

    // Only from here on is a copy certain to be under way, with its temporary in the folder.
    ASSERT_TRUE (copy.waitUntilHeld());
    EXPECT_EQ (1, countCopyTemporaries (destination));

    worker.signalThreadShouldExit();
    // The limit of 60 seconds turns a worker that ignores the stop into a failed test instead of
    // an endless wait.
    ASSERT_TRUE (worker.waitForThreadToExit (60000));
    // The same code as for a cancel, but here the file under way is given up, whereas a cancel
    // lets it finish.
    EXPECT_EQ (2, worker.getResult());
    EXPECT_EQ (0, countCopyTemporaries (destination));
    EXPECT_TRUE (destination.findChildFiles (File::findFiles, false, "*").isEmpty());
    for (auto* source : sources)
        EXPECT_TRUE (source->existsAsFile());
}
} // namespace
