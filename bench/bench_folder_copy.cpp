// The copy-and-move worker (ThreadCopyVid) copying 2 GB of recordings (20 files of 100 MB) from a
// removable drive into a folder, beside `cp` copying the same files into the same folder.
//
// A fair race: each side runs in a process of its own (the worker in this program started again
// with --worker-copy, cp as itself), both flush what they wrote (the worker flushes each file
// before naming it; cp is followed by `sync -d` on its copies), every run starts from the same
// state (dirty pages written back, the sources dropped from the page cache, the destination
// empty), and the order of the two alternates from one repetition to the next. The removable drive
// is a device tree of our own (a network mount in its mount table), so the worker copies as it
// does from the recorder. Then a move within one file system: the worker must rename (the file
// keeps its inode: no byte copied). The fixtures lie in a temporary folder of their own, removed
// at the end.

#include <benchmark/benchmark.h>

#include "media/folders/ThreadCopyVid.h"
#include "platform/device/DeviceRoot.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr int numFiles = 20;
constexpr int64 fileBytes = 100 * 1000 * 1000;
constexpr int repetitions = 3;

File& fixtureRoot()
{
    static File root;
    return root;
}

File sourceFolder() { return fixtureRoot().getChildFile ("card/DCIM/100_JEXA"); }
File destinationFolder() { return fixtureRoot().getChildFile ("home/Media/copies"); }

/** The device tree: "/card" is a network mount (removable), everything else the internal disk. */
void useDeviceTree()
{
    const auto mounts = fixtureRoot().getChildFile ("proc/self/mountinfo");
    mounts.getParentDirectory().createDirectory();
    mounts.replaceWithText ("22 1 259:2 / / rw,relatime shared:22 - ext4 /dev/nvme0n1p1 rw\n"
                            "97 1 0:50 / /card rw,relatime shared:97 - cifs //recorder/card rw\n");
    DeviceLayer::setRootPrefix (fixtureRoot().getFullPathName());
}

Array<File> sourceFiles()
{
    Array<File> files;
    for (int i = 0; i < numFiles; ++i)
        files.add (sourceFolder().getChildFile (String::formatted ("A%03d.MOV", i)));
    return files;
}

void makeSources()
{
    sourceFolder().createDirectory();
    Random random (42);
    HeapBlock<int> block ((size_t) (1 << 18));

    for (const auto& file : sourceFiles())
    {
        FileOutputStream out (file);
        for (int64 written = 0; written < fileBytes; written += (1 << 20))
        {
            for (int k = 0; k < (1 << 18); ++k)
                block[k] = random.nextInt();
            out.write (block.get(), (size_t) jmin<int64> (1 << 20, fileBytes - written));
        }
    }
}

/** The same start for every run: nothing dirty waiting to be written, the sources not cached. */
void settle()
{
    ::sync();
    for (const auto& file : sourceFiles())
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close (fd);
        }
    }
}

bool runProgram (std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    pid_t child = 0;
    int status = 0;
    return posix_spawnp (&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 && waitpid (child, &status, 0) == child
           && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

int64 destinationBytes()
{
    int64 total = 0;
    for (const auto& entry : RangedDirectoryIterator (destinationFolder(), false, "*", File::findFiles))
        total += entry.getFileSize();
    return total;
}

std::string selfPath;

bool workerSide()
{
    return runProgram ({ selfPath, "--worker-copy", fixtureRoot().getFullPathName().toStdString() });
}

bool cpSide()
{
    std::vector<std::string> copy { "cp" }, flush { "sync", "-d" };
    for (const auto& f : sourceFiles())
    {
        copy.push_back (f.getFullPathName().toStdString());
        flush.push_back (destinationFolder().getChildFile (f.getFileName()).getFullPathName().toStdString());
    }
    copy.push_back (destinationFolder().getFullPathName().toStdString());
    return runProgram (copy) && runProgram (flush);
}

/** One timed copy of one side, from the settled state. */
void copyRun (benchmark::State& state, bool (*side)())
{
    for (auto _ : state)
    {
        destinationFolder().deleteRecursively();
        destinationFolder().createDirectory();
        settle();

        const auto start = Time::getHighResolutionTicks();
        const bool ok = side();
        state.SetIterationTime (Time::highResolutionTicksToSeconds (Time::getHighResolutionTicks() - start));

        if (! ok || destinationBytes() != numFiles * fileBytes)
            state.SkipWithError ("the copy did not copy every file");
    }
    state.SetBytesProcessed (state.iterations() * numFiles * fileBytes);
}

/** Moves one file back and forth between two folders of the internal disk. */
void workerMoveWithinOneFileSystem (benchmark::State& state)
{
    const auto from = fixtureRoot().getChildFile ("home/Media/a");
    const auto to = fixtureRoot().getChildFile ("home/Media/b");
    from.createDirectory();
    to.createDirectory();
    auto file = from.getChildFile ("moved.mov");
    sourceFiles()[0].copyFileTo (file);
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
}

/** Keeps every copy run's seconds by side. */
class SideReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (! run.error_occurred && run.run_type == Run::RT_Iteration)
                seconds[run.run_name.function_name.substr (0, run.run_name.function_name.find ('#'))]
                    .push_back (run.GetAdjustedRealTime() / 1000.0);
    }

    std::map<std::string, std::vector<double>> seconds;
};

void printSide (const char* name, std::vector<double> s)
{
    std::sort (s.begin(), s.end());
    std::printf ("%-12s median %.3f s (spread %.3f .. %.3f s, %zu runs), %.0f MB/s\n", name, s[s.size() / 2], s.front(),
                 s.back(), s.size(), numFiles * fileBytes / 1.0e6 / s[s.size() / 2]);
}

/** The worker's side, in its own process: the files copied from the "recorder" into the folder. */
int workerCopyMain (const char* root)
{
    fixtureRoot() = File (root);
    useDeviceTree();
    OwnedArray<File> files;
    for (const auto& f : sourceFiles())
        files.add (new File (f));
    ThreadCopyVid worker (files, destinationFolder());
    worker.startThread();
    worker.waitForThreadToExit (-1);
    return worker.getResult() == 1 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "--worker-copy")
        return workerCopyMain (argv[2]);

    selfPath = File::getSpecialLocation (File::currentExecutableFile).getFullPathName().toStdString();
    // A folder of the benchmark's own; both sides copy within it, on one disk.
    fixtureRoot() = File::getSpecialLocation (File::tempDirectory).getNonexistentChildFile ("bench-folder-copy-", "", false);
    useDeviceTree();
    makeSources();

    // Worker and cp alternate: the first of a pair is not always the same side.
    for (int r = 0; r < repetitions; ++r)
    {
        const bool workerFirst = r % 2 == 0;
        for (int k = 0; k < 2; ++k)
        {
            const bool worker = (k == 0) == workerFirst;
            benchmark::RegisterBenchmark ((std::string (worker ? "workerCopy" : "cpCopy") + "#" + std::to_string (r)).c_str(),
                                          [worker] (benchmark::State& s) { copyRun (s, worker ? workerSide : cpSide); })
                ->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark ("workerMoveWithinOneFileSystem", workerMoveWithinOneFileSystem)
        ->Iterations (50)->Unit (benchmark::kMicrosecond)->UseRealTime();

    benchmark::Initialize (&argc, argv);
    SideReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    auto& worker = reporter.seconds["workerCopy"];
    auto& cp = reporter.seconds["cpCopy"];
    if (! worker.empty() && ! cp.empty())
    {
        printSide ("worker copy", worker);
        printSide ("cp + sync", cp);
        std::sort (worker.begin(), worker.end());
        std::sort (cp.begin(), cp.end());
        std::printf ("worker copy / cp: %.3f (target at most 1.1)\n", worker[worker.size() / 2] / cp[cp.size() / 2]);
    }

    fixtureRoot().deleteRecursively();
    DeviceLayer::setRootPrefix ({});
    return 0;
}
