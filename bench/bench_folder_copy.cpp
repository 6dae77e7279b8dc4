// The copy-and-move worker (ThreadCopyVid) copying 20 files of 50 MB from a removable drive into a
// folder, beside `cp` copying the same files into the same folder, in the same run. The removable
// drive is a device tree of our own (a network mount in its mount table), so the worker copies as
// it does from the recorder. Then a move within one file system: the worker must rename (the file
// keeps its inode: no byte copied). The fixtures lie below the build folder and are removed after.

#include <benchmark/benchmark.h>

#include "media/folders/ThreadCopyVid.h"
#include "platform/device/DeviceRoot.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
constexpr int numFiles = 20;
constexpr int64 fileBytes = 50 * 1000 * 1000;

const File& fixtureRoot()
{
    static const File root (BENCH_FIXTURE_DIR);
    return root;
}

File sourceFolder() { return fixtureRoot().getChildFile ("card/DCIM/100_JEXA"); }
File destinationFolder() { return fixtureRoot().getChildFile ("home/Media/copies"); }

/** The device tree: "/card" is a network mount (removable), everything else the internal disk. */
void makeDeviceTree()
{
    const auto mounts = fixtureRoot().getChildFile ("proc/self/mountinfo");
    mounts.getParentDirectory().createDirectory();
    mounts.replaceWithText ("22 1 259:2 / / rw,relatime shared:22 - ext4 /dev/nvme0n1p1 rw\n"
                            "97 1 0:50 / /card rw,relatime shared:97 - cifs //recorder/card rw\n");
    DeviceLayer::setRootPrefix (fixtureRoot().getFullPathName());
}

void makeSources (OwnedArray<File>& sources)
{
    sourceFolder().createDirectory();
    Random random (42);
    HeapBlock<char> block ((size_t) (1 << 20));

    for (int i = 0; i < numFiles; ++i)
    {
        const auto file = sourceFolder().getChildFile (String::formatted ("A%03d.mov", i));
        sources.add (new File (file));

        if (file.getSize() == fileBytes)
            continue;

        FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        for (int64 written = 0; written < fileBytes; written += (1 << 20))
        {
            for (int k = 0; k < (1 << 20); k += 4)
                *reinterpret_cast<int*> (block.get() + k) = random.nextInt();
            out.write (block.get(), (size_t) jmin<int64> (1 << 20, fileBytes - written));
        }
    }
}

OwnedArray<File>& sources()
{
    static OwnedArray<File> files;
    if (files.isEmpty())
    {
        makeDeviceTree();
        makeSources (files);
    }
    return files;
}

void emptyDestination()
{
    destinationFolder().deleteRecursively();
    destinationFolder().createDirectory();
}

int64 destinationBytes()
{
    int64 total = 0;
    for (const auto& entry : RangedDirectoryIterator (destinationFolder(), false, "*", File::findFiles))
        total += entry.getFileSize();
    return total;
}

void workerCopy (benchmark::State& state)
{
    auto& files = sources();
    for (auto _ : state)
    {
        state.PauseTiming();
        emptyDestination();
        state.ResumeTiming();

        ThreadCopyVid worker (files, destinationFolder());
        worker.startThread();
        worker.waitForThreadToExit (-1);

        if (worker.getResult() != 1 || destinationBytes() != numFiles * fileBytes)
            state.SkipWithError ("the worker did not copy every file");
    }
    state.SetItemsProcessed (state.iterations());
    state.SetBytesProcessed (state.iterations() * numFiles * fileBytes);
}

void cpCopy (benchmark::State& state)
{
    auto& files = sources();
    std::vector<std::string> arguments { "cp" };
    for (auto* f : files)
        arguments.push_back (f->getFullPathName().toStdString());
    arguments.push_back (destinationFolder().getFullPathName().toStdString());
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    for (auto _ : state)
    {
        state.PauseTiming();
        emptyDestination();
        state.ResumeTiming();

        pid_t child = 0;
        int status = 0;
        if (posix_spawnp (&child, "cp", nullptr, nullptr, argv.data(), environ) != 0 || waitpid (child, &status, 0) != child
            || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            state.SkipWithError ("cp failed");
    }
    state.SetItemsProcessed (state.iterations());
    state.SetBytesProcessed (state.iterations() * numFiles * fileBytes);
}

/** Moves one 50 MB file back and forth between two folders of the internal disk. */
void workerMoveWithinOneFileSystem (benchmark::State& state)
{
    sources();
    const auto from = fixtureRoot().getChildFile ("home/Media/a");
    const auto to = fixtureRoot().getChildFile ("home/Media/b");
    from.createDirectory();
    to.createDirectory();
    auto file = from.getChildFile ("moved.mov");
    sources()[0]->copyFileTo (file);
    struct stat before {};
    ::stat (file.getFullPathName().toRawUTF8(), &before);
    bool renamed = true;

    for (auto _ : state)
    {
        OwnedArray<File> one;
        one.add (new File (file));
        const auto& target = file.getParentDirectory() == from ? to : from;
        ThreadCopyVid worker (one, target);
        worker.startThread();
        worker.waitForThreadToExit (-1);
        file = target.getChildFile ("moved.mov");

        struct stat after {};
        renamed = renamed && worker.getResult() == 1 && ::stat (file.getFullPathName().toRawUTF8(), &after) == 0
                  && after.st_ino == before.st_ino;
    }

    state.counters["renamed"] = renamed ? 1 : 0;
    if (! renamed)
        state.SkipWithError ("the move copied bytes instead of renaming");
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (workerCopy)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (cpCopy)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (workerMoveWithinOneFileSystem)->Unit (benchmark::kMicrosecond)->Iterations (50)->UseRealTime();

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const double worker = reporter.nanoseconds ("workerCopy/iterations:3/real_time");
    const double cp = reporter.nanoseconds ("cpCopy/iterations:3/real_time");
    if (worker > 0 && cp > 0)
        std::printf ("worker copy / cp: %.3f (target at most 1.1)\n", worker / cp);

    fixtureRoot().deleteRecursively();
    DeviceLayer::setRootPrefix ({});
    return 0;
}
