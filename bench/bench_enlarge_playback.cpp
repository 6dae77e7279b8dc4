// The enlarged view playing 10 s of a 1920x1080 H.264 movie at 30 frames per second: the distinct
// frames its control view painted against the frames due in the time played (at least 0.98 is
// wanted), beside the frames the decoder published, and the process's CPU time per second of
// playback. Measured twice: from the moment the view starts playing after its load, and in steady
// playback from 1 s on. Opens a window: run pinned to the measuring cores together with its
// display: taskset -c 6,7 xvfb-run -a -s "-screen 0 1600x1200x24" bench_enlarge_playback

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "media/movie/MovaraComponent.h"
#include "media/players/ModeEnlargeView.h"
#include "platform/movie/ControlView.h"
#include "platform/movie/MovieControl.h"
#include "platform/movie/MovieObject.h"
#include "platform/movie/VideoPresenter.h"
#include "window_bench.h"

namespace
{
constexpr double enlargeBenchSeconds = 10.0;
constexpr double enlargeBenchFrameRate = 30.0;

File enlargeBenchFolder()
{
    static File folder = File::createTempFile ("bench_enlarge_playback");
    return folder;
}

/** 13 s of textured 1080p H.264 at 30 frames per second and 20 Mbit/s (a camcorder's rate), a key
    frame every second. */
File enlargeBenchMovie()
{
    auto r = WindowBench::hdRecipe (400);
    r.textured = true;
    r.videoBitRate = 20000000;
    return WindowBench::ensureMovie (enlargeBenchFolder().getChildFile ("hd-play.mov"), r, "the 1080p movie");
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1.0e6;
}

template <typename Condition>
bool enlargeBenchWait (Condition condition, int boundMs = 30000)
{
    return WindowBench::waitUntil (condition, boundMs);
}

/** The enlarged view (as the player overlay shows it in a 1100 x 760 window) in a real window. */
struct EnlargeWindow : WindowBench::ContentWindow<ModeEnlargeView>
{
    EnlargeWindow() : ContentWindow (enlargeBenchMovie(), 1100, 760) {}

    ModeEnlargeView& view { content };
};

struct PlaybackFigures
{
    double presented = 0, published = 0, due = 0, cpuPerSecond = 0, seconds = 0;
};

/** Shows the view, which loads and plays from 0, and follows 10 s of playback from the given
    position on. */
PlaybackFigures playTenSeconds (double from)
{
    PlaybackFigures figures;
    EnlargeWindow w;
    w.view.setVisible (true);
    auto& player = w.view.getPlayer();
    if (! enlargeBenchWait ([&player] { return player.isMovieOpen() && player.isPlaying(); }))
        return figures;
    auto* control = player.getControlView();
    auto movieControl = player.queryInterface (Movara::controlInterfaceId);
    auto movieObject = movieControl != nullptr ? movieControl->getMovieObject() : nullptr;
    auto presenter = movieObject != nullptr ? movieObject->getPresenter() : nullptr;
    if (control == nullptr || presenter == nullptr)
        return figures;
    if (from > 0.0 && ! enlargeBenchWait ([&player, from] { return player.getPosition() >= from; }))
        return figures;
    const uint64_t publishedStart = presenter->getFrameSerial();   // counted over the same span as the frames due
    const double startPosition = player.getPosition();
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    uint64_t serial = control->getShownFrameSerial();
    int presented = 0;

    // Each change of the shown serial is one frame drawn (a frame skipped makes the serial jump).
    enlargeBenchWait ([&]
    {
        const uint64_t now = control->getShownFrameSerial();
        if (now != serial)
        {
            serial = now;
            ++presented;
        }
        return player.getPosition() - startPosition >= enlargeBenchSeconds;
    }, 60000);

    figures.seconds = player.getPosition() - startPosition;
    figures.presented = presented;
    figures.published = (double) (presenter->getFrameSerial() - publishedStart);
    figures.due = std::floor (player.getPosition() * enlargeBenchFrameRate) - std::floor (startPosition * enlargeBenchFrameRate);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    figures.cpuPerSecond = (processCpuSeconds() - cpuStart) / (wall > 0 ? wall : 1.0);
    return figures;
}

void reportPlayback (benchmark::State& state, double from)
{
    for (auto _ : state)
    {
        const auto figures = playTenSeconds (from);
        if (figures.due <= 0)
        {
            state.SkipWithError ("the movie did not play");
            return;
        }
        state.SetIterationTime (figures.seconds);
        state.counters["presented"] = figures.presented;
        state.counters["due"] = figures.due;
        state.counters["published"] = figures.published;
        state.counters["presented_per_due"] = figures.presented / figures.due;
        state.counters["cpu_s_per_s"] = figures.cpuPerSecond;
        std::printf ("from %.0f s: presented %.0f of %.0f frames due (%.3f; the decoder published %.0f), CPU %.3f s per second of playback\n",
                     from, figures.presented, figures.due, figures.presented / figures.due, figures.published, figures.cpuPerSecond);
    }
}

void playbackFromTheStart (benchmark::State& state) { reportPlayback (state, 0.0); }
void steadyPlayback (benchmark::State& state) { reportPlayback (state, 1.0); }
} // namespace

BENCHMARK (playbackFromTheStart)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (3);
BENCHMARK (steadyPlayback)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (3);

int main (int argc, char** argv)
{
    const File runFolder = WindowBench::startProgram ("bench_enlarge", &argc, argv);
    {
        juce::ScopedJuceInitialiser_GUI toolkit;
        enlargeBenchFolder().createDirectory();
        enlargeBenchMovie();
        benchmark::RunSpecifiedBenchmarks();
        enlargeBenchFolder().deleteRecursively();
    }
    runFolder.deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
