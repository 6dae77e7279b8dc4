// The thumbnail cache worker. Cold: a pass over a folder of 50 movies of 30 s at 1920x1080 (H.264,
// 3 Mbit/s) with an empty cache, time per movie, beside ffmpegthumbnailer making a 320-pixel JPEG
// of the frame at half the duration of the same files in the same run. Warm: a pass over 2,000
// media files whose pictures are up to date, with the movie runtime calls counted (none expected).
// The movies are made in a temporary folder of the run's own (two encodings, hard links for the
// rest), removed at the end. Opens a window: run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "media/movie/MovaraComponent.h"
#include "media/thumbnails/JPEGManager.h"
#include "bench_temp_folder.h"
#include "ratio_reporter.h"
#include "shell/settings/ApplicationState.h"
#include "unit/MovieFixtures.h"

namespace juce
{
// The toolkit's own wait for the next event, which its application loop uses (not in its headers).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int coldMovies = 50;
constexpr int warmFiles = 2000;

File dataFolder()
{
    static const File folder (BenchTemp::runFolder ("bench_thumbnail_cache").path());
    return folder;
}

bool hardLink (const File& source, const File& link)
{
    return link.existsAsFile() || ::link (source.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

/** 50 movies of 30 s at 1080p: two encodings (key frames every second and every ten seconds),
    each linked under 25 names. */
File coldFolder()
{
    const File folder = dataFolder().getChildFile ("cold");
    folder.createDirectory();
    File sources[2];
    for (int k = 0; k < 2; ++k)
    {
        sources[k] = dataFolder().getChildFile ("source" + String (k) + ".mov");
        if (sources[k].existsAsFile())
            continue;
        MovieFixtures::Recipe r;
        r.videoCodec = "libx264";
        r.width = 1920;
        r.height = 1080;
        r.frameRate = { 30, 1 };
        r.frames = 900;
        r.gop = k == 0 ? 30 : 300;
        r.textured = true;
        r.videoBitRate = 3000000;
        r.audioCodec = "aac";
        if (! MovieFixtures::write (sources[k].getFullPathName().toStdString(), r))
            std::fprintf (stderr, "could not make the 1080p movie\n");
    }
    for (int i = 0; i < coldMovies; ++i)
        hardLink (sources[i % 2], folder.getChildFile (String::formatted ("REC%04d.MOV", i)));
    return folder;
}

/** 2,000 small movies (links to one file). */
File warmFolder()
{
    const File folder = dataFolder().getChildFile ("warm");
    folder.createDirectory();
    const File source = dataFolder().getChildFile ("small.mov");
    if (! source.existsAsFile())
    {
        MovieFixtures::Recipe r;
        r.videoCodec = "mjpeg";
        MovieFixtures::write (source.getFullPathName().toStdString(), r);
    }
    for (int i = 0; i < warmFiles; ++i)
        hardLink (source, folder.getChildFile (String::formatted ("clip%04d.mov", i)));
    return folder;
}

/** The worker with its movie component on the screen, as the thumbnail field runs it. */
struct WorkerScreen : JPEGManageListener
{
    WorkerScreen()
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&content, false);
        window.setBounds (0, 0, 200, 200);
        content.setBounds (0, 0, 200, 200);
        content.addAndMakeVisible (movie);
        window.setVisible (true);
        waitUntil ([this] { return movie.isControlCreated(); });
        worker.setMovaraComponent (&movie);
        worker.setListener (this);
    }

    ~WorkerScreen() override
    {
        worker.stopThread (-1);
        window.clearContentComponent();
    }

    void jpegReady (int, bool ok) override { failures += ok ? 0 : 1; }

    template <typename Condition>
    static void waitUntil (Condition condition)
    {
        while (! condition())
            MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    /** One pass of the worker over folder into cache; seconds taken. The message thread waits for
        events as the application's loop does (runDispatchLoopUntil would sleep a millisecond
        whenever the queue is empty, delaying every report the worker makes under the
        message-manager lock); a watcher posts one last message when the worker has ended. */
    double pass (const File& folder, const File& cache)
    {
        ApplicationState::setCurrentFolder (folder);
        worker.setCacheFolder (cache);
        std::atomic<bool> ended { false };
        const auto start = std::chrono::steady_clock::now();
        worker.startThread();
        std::thread watcher ([this, &ended] {
            worker.waitForThreadToExit (-1);
            MessageManager::callAsync ([&ended] { ended = true; });
        });
        while (! ended)
            juce::dispatchNextMessageOnSystemQueue (false);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        watcher.join();
        return seconds;
    }

    DocumentWindow window { "bench", Colours::grey, 0 };
    Component content;
    MovaraComponent movie;
    JPEGManager worker;
    int failures = 0;
};

WorkerScreen* screen = nullptr;

void coldCachePass (benchmark::State& state)
{
    const File folder = coldFolder();
    const File cache = dataFolder().getChildFile ("cache-cold");
    for (auto _ : state)
    {
        cache.deleteRecursively();
        const int callsBefore = screen->worker.getRuntimeCallCount();
        state.SetIterationTime (screen->pass (folder, cache));
        if (screen->worker.getRuntimeCallCount() - callsBefore != coldMovies)
            state.SkipWithError ("not every movie was decoded");
    }
    if (screen->failures > 0)
        state.SkipWithError ("a picture failed");
    state.SetItemsProcessed (state.iterations() * coldMovies);
}

void ffmpegthumbnailerPass (benchmark::State& state)
{
    const File folder = coldFolder();
    const File out = dataFolder().getChildFile ("cache-peer");
    Array<File> movies;
    for (int i = 0; i < coldMovies; ++i)
        movies.add (folder.getChildFile (String::formatted ("REC%04d.MOV", i)));

    for (auto _ : state)
    {
        out.deleteRecursively();
        out.createDirectory();
        const auto start = std::chrono::steady_clock::now();
        for (auto& movie : movies)
        {
            ChildProcess peer;
            const StringArray args { "ffmpegthumbnailer", "-i", movie.getFullPathName(), "-o",
                                     out.getChildFile (movie.getFileNameWithoutExtension() + ".jpg").getFullPathName(),
                                     "-s", "320", "-t", "50%" };
            if (! peer.start (args, 0) || ! peer.waitForProcessToFinish (-1) || peer.getExitCode() != 0)
            {
                state.SkipWithError ("ffmpegthumbnailer failed");
                return;
            }
        }
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed (state.iterations() * coldMovies);
}

int warmDecodes = -1;

void warmCachePass (benchmark::State& state)
{
    const File folder = warmFolder();
    const File cache = dataFolder().getChildFile ("cache-warm");
    // The first pass (before the measured loop) makes the pictures; the measured ones find them
    // up to date.
    screen->pass (folder, cache);
    const int callsBefore = screen->worker.getRuntimeCallCount();
    for (auto _ : state)
        state.SetIterationTime (screen->pass (folder, cache));
    warmDecodes = screen->worker.getRuntimeCallCount() - callsBefore;
    state.counters["decodes"] = warmDecodes;
    state.SetItemsProcessed (state.iterations() * warmFiles);
}
} // namespace

BENCHMARK (coldCachePass)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (3);
BENCHMARK (ffmpegthumbnailerPass)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (3);
BENCHMARK (warmCachePass)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

int main (int argc, char** argv)
{
    // A home of its own: the program's settings and error log stay out of the user's.
    const File home = File::createTempFile ("bench_thumbnail_home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI toolkit;
    dataFolder().createDirectory();
    coldFolder();
    warmFolder();

    RatioReporter reporter;
    {
        WorkerScreen worker;
        screen = &worker;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        screen = nullptr;
    }

    const double ours = reporter.nanoseconds ("coldCachePass/iterations:3/manual_time");
    const double peer = reporter.nanoseconds ("ffmpegthumbnailerPass/iterations:3/manual_time");
    if (ours > 0 && peer > 0)
        std::printf ("cold pass per 1080p movie: worker %.1f ms, ffmpegthumbnailer %.1f ms, ratio %.2f (target <= 1.0)\n",
                     ours / 1e6, peer / 1e6, ours / peer);
    const double warm = reporter.nanoseconds ("warmCachePass/iterations:5/manual_time");
    if (warm > 0)
        std::printf ("warm pass over %d media files: %.1f ms, movie runtime calls %d (target 0)\n", warmFiles,
                     warm * warmFiles / 1e6, warmDecodes);

    dataFolder().deleteRecursively();
    home.deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
