// The edit mode's response to a position change: from a bar press, NextFrame or PrevFrame to the
// frame at the new position drawn on screen, in a 1920x1080 H.264 movie with a key frame every
// second, the positions spread through the frame groups. Prints the median and the worst case.
// Opens a window: run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "media/edit/ModeEdit.h"
#include "media/movie/MovaraComponent.h"
#include "platform/movie/ControlView.h"
#include "window_bench.h"

namespace
{
File benchFolder()
{
    static File folder = File::createTempFile ("bench_edit_seek");
    return folder;
}

File movie1080()
{
    auto r = WindowBench::hdRecipe (300);
    r.textured = true;
    return WindowBench::ensureMovie (benchFolder().getChildFile ("hd-groups.mov"), r, "the 1080p movie");
}

/** The edit mode showing the movie in a real window. */
struct EditWindow : WindowBench::ContentWindow<ModeEdit>
{
    EditWindow() : ContentWindow (movie1080(), 1100, 760)
    {
        mode.setVisible (true);
        waitUntil ([this] { return mode.isLoaded(); });
    }

    template <typename Condition>
    static bool waitUntil (Condition condition) { return WindowBench::waitUntil (condition, 20000); }

    /** Runs change, then the message loop until a new frame is drawn; seconds taken, or -1. */
    template <typename Change>
    double timeToNewFrame (Change change)
    {
        auto* view = mode.getMovie().getControlView();
        const auto serial = view->getShownFrameSerial();
        const auto start = std::chrono::steady_clock::now();
        change();
        if (! waitUntil ([view, serial] { return view->getShownFrameSerial() != serial; }))
            return -1.0;
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    ModeEdit& mode { content };
};

EditWindow* editWindow = nullptr;
std::vector<double> allTimes;

/** Positions in 0.1 ms units spread through the frame groups of the first 9 s (never on a key frame). */
uint32 spreadPosition (int i)
{
    return uint32 ((i * 3719 + 1234) % 90000) + 10000 / 60;
}

void report (benchmark::State& state, double seconds)
{
    if (seconds < 0)
    {
        state.SkipWithError ("no new frame");
        return;
    }
    state.SetIterationTime (seconds);
    allTimes.push_back (seconds);
}

void barPress (benchmark::State& state)
{
    auto& mode = editWindow->mode;
    int i = 0;
    for (auto _ : state)
    {
        const uint32 target = spreadPosition (i++);
        report (state, editWindow->timeToNewFrame ([&]
        {
            mode.getPositionBar().value = (int) target;
            mode.editSliderValueChanged (&mode.getPositionBar());
        }));
    }
}

void frameStep (benchmark::State& state, ModeEdit::ButtonId id, double from)
{
    auto& mode = editWindow->mode;
    int i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const double start = from + (spreadPosition (i++) % 30000) / 10000.0;
        editWindow->timeToNewFrame ([&] { mode.getMovie().setPosition (start); });
        state.ResumeTiming();
        report (state, editWindow->timeToNewFrame ([&] { mode.buttonClicked (&mode.getButton (id)); }));
    }
}

void nextFrame (benchmark::State& state) { frameStep (state, ModeEdit::nextFrame, 0.0); }
void prevFrame (benchmark::State& state) { frameStep (state, ModeEdit::prevFrame, 5.0); }
} // namespace

BENCHMARK (barPress)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);
BENCHMARK (nextFrame)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);
BENCHMARK (prevFrame)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);

int main (int argc, char** argv)
{
    const File home = WindowBench::startProgram ("bench_edit_home", &argc, argv);
    juce::ScopedJuceInitialiser_GUI toolkit;
    benchFolder().createDirectory();
    movie1080();

    {
        EditWindow window;
        editWindow = &window;
        benchmark::RunSpecifiedBenchmarks();
        editWindow = nullptr;
    }

    if (! allTimes.empty())
    {
        std::sort (allTimes.begin(), allTimes.end());
        std::printf ("position change to new frame on screen: median %.1f ms, worst %.1f ms (%zu changes)\n",
                     allTimes[allTimes.size() / 2] * 1000.0, allTimes.back() * 1000.0, allTimes.size());
    }

    benchFolder().deleteRecursively();
    home.deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
