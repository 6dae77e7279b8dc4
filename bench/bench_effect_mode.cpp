// The effect mode on a 10-minute 1920x1080 H.264 recording with stereo AAC sound:
//  - auditionToSound: from the Audition request (a Reverb and a Mastering chosen) to the processed
//    clip playing (its clock past 0), only the first 30 s being processed;
//  - saveEndToEnd: the effect save of the whole movie (manageFile with the progress program),
//    against the sum of its steps run alone in the same run (extraction, chain, sound-track
//    replacement, reload); the ratio is printed after the table.
// Opens a window and starts the progress program: run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "effects/ModeEffect.h"
#include "media/movie/MovaraComponent.h"
#include "progress/ProgressProcess.h"
#include "shell/modes/FileOperationType.h"
#include "shell/settings/AppFolders.h"
#include "window_bench.h"

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

File benchFolder()
{
    static File folder = File::createTempFile ("bench_effect_mode");
    return folder;
}

File tenMinuteMovie()
{
    auto r = WindowBench::hdRecipe (30 * 600);
    r.audioCodec = "aac";
    return WindowBench::ensureMovie (benchFolder().getChildFile ("ten-minutes.mov"), r, "the 10-minute movie");
}

/** The effect mode showing the movie in a real window, a Reverb and a Mastering chosen. */
struct EffectWindow : WindowBench::ContentWindow<ModeEffect>
{
    EffectWindow() : ContentWindow (tenMinuteMovie(), 1000, 700)
    {
        mode.setVisible (true);
        mode.getMenu (ModeEffect::reverbMenu).getComboBox().setSelectedId (3, sendNotificationSync);
        mode.getMenu (ModeEffect::masteringMenu).getComboBox().setSelectedId (2, sendNotificationSync);
    }

    template <typename Condition>
    static bool waitUntil (Condition condition) { return WindowBench::waitUntil (condition, 60000); }

    ModeEffect& mode { content };
};

EffectWindow* effectWindow = nullptr;
double saveSeconds = 0, stepsSeconds = 0;

void auditionToSound (benchmark::State& state)
{
    auto& mode = effectWindow->mode;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        mode.getAuditionButton().setToggleState (true, sendNotificationSync);
        const bool playing = effectWindow->waitUntil ([&mode] { return mode.getMovie().getPosition() > 0.0; });
        const double seconds = secondsSince (start);
        if (! mode.isAuditionPlaying() || ! playing)
        {
            state.SkipWithError ("the audition did not start");
            return;
        }
        state.SetIterationTime (seconds);
        mode.stopAudition (0);
        File (getTempFolderPath (false)).deleteRecursively();
    }
}

void saveEndToEnd (benchmark::State& state)
{
    auto& mode = effectWindow->mode;
    for (auto _ : state)
    {
        const auto destination = benchFolder().getChildFile ("saved.mov");
        destination.deleteFile();
        const auto start = Clock::now();
        const int result = mode.manageFile (FileOperationType::saveAsMovie, destination.getFullPathName());
        const double seconds = secondsSince (start);
        if (result != FileOperationType::done)
        {
            state.SkipWithError ("the save failed");
            return;
        }
        state.SetIterationTime (seconds);
        saveSeconds = seconds;
        File (getTempFolderPath (false)).deleteRecursively();
    }
}

void saveStepsAlone (benchmark::State& state)
{
    auto& mode = effectWindow->mode;
    auto& movie = mode.getMovie();
    const auto source = tenMinuteMovie();
    for (auto _ : state)
    {
        const auto wav = benchFolder().getChildFile ("steps.wav");
        const auto destination = benchFolder().getChildFile ("steps.mov");
        destination.deleteFile();

        auto start = Clock::now();
        bool ok = MovaraComponent::extractSoundToWav (source.getFullPathName(), wav);
        double total = secondsSince (start);

        start = Clock::now();
        ok = ok && mode.applyEffectChain (wav.getFullPathName(), false);
        total += secondsSince (start);

        start = Clock::now();
        ok = ok && movie.replaceSoundTrack (destination.getFullPathName(), source.getFullPathName(), wav);
        total += secondsSince (start);

        start = Clock::now();
        ok = ok && movie.loadMovie (source, false);
        total += secondsSince (start);

        if (! ok)
        {
            state.SkipWithError ("a step failed");
            return;
        }
        state.SetIterationTime (total);
        stepsSeconds = total;
    }
}
} // namespace

BENCHMARK (auditionToSound)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (saveEndToEnd)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (saveStepsAlone)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);

int main (int argc, char** argv)
{
    const File runFolder = WindowBench::startProgram ("bench_effect", &argc, argv);
    juce::ScopedJuceInitialiser_GUI toolkit;
    setProgressProgramFile (File (FV_BENCH_PROGRESS_PROGRAM));
    benchFolder().createDirectory();
    tenMinuteMovie();

    {
        EffectWindow window;
        effectWindow = &window;
        benchmark::RunSpecifiedBenchmarks();
        effectWindow = nullptr;
    }

    if (saveSeconds > 0 && stepsSeconds > 0)
        std::printf ("effect save of the 10-minute movie: %.2f s end to end, %.2f s as steps alone, ratio %.3f\n",
                     saveSeconds, stepsSeconds, saveSeconds / stepsSeconds);

    benchFolder().deleteRecursively();
    runFolder.deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
