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
#include <cstdlib>
#include <vector>

#include "effects/ModeEffect.h"
#include "media/movie/MovaraComponent.h"
#include "progress/ProgressProcess.h"
#include "shell/modes/FileOperationType.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "unit/MovieFixtures.h"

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
    const File f = benchFolder().getChildFile ("ten-minutes.mov");
    if (! f.existsAsFile())
    {
        MovieFixtures::Recipe r;
        r.videoCodec = "libx264";
        r.width = 1920;
        r.height = 1080;
        r.frameRate = { 30, 1 };
        r.frames = 30 * 600;
        r.gop = 30;
        r.audioCodec = "aac";
        if (! MovieFixtures::write (f.getFullPathName().toStdString(), r))
            std::fprintf (stderr, "could not make the 10-minute movie\n");
    }
    return f;
}

/** The effect mode showing the movie in a real window, a Reverb and a Mastering chosen. */
struct EffectWindow
{
    EffectWindow()
    {
        ApplicationState::setCurrentFolder (tenMinuteMovie().getParentDirectory());
        ApplicationState::setCurrentFileName (tenMinuteMovie().getFileName());
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (&holder, false);
        window.setBounds (0, 0, 1000, 700);
        holder.setBounds (0, 0, 1000, 700);
        holder.addChildComponent (mode);
        mode.setBounds (0, 0, 1000, 700);
        window.setVisible (true);
        mode.setVisible (true);
        mode.getMenu (ModeEffect::reverbMenu).getComboBox().setSelectedId (3, sendNotificationSync);
        mode.getMenu (ModeEffect::masteringMenu).getComboBox().setSelectedId (2, sendNotificationSync);
    }

    ~EffectWindow()
    {
        mode.setVisible (false);
        window.clearContentComponent();
    }

    template <typename Condition>
    static bool waitUntil (Condition condition)
    {
        const auto end = Time::getMillisecondCounter() + 60000;
        while (! condition())
        {
            if (Time::getMillisecondCounter() > end)
                return false;
            MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        return true;
    }

    Component holder;
    ModeEffect mode;
    DocumentWindow window { "bench", Colours::grey, 0 };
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
    // A home of its own: the program's settings, temporary files and error log stay out of the user's.
    const File home = File::createTempFile ("bench_effect_home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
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
    home.deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
