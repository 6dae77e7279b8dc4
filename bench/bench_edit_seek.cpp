// The edit mode's response to a position change: from a bar press, NextFrame or PrevFrame to the
// frame at the new position drawn on screen, in a 1920x1080 H.264 movie with a key frame every
// second, the positions spread through the frame groups. Prints the median and the worst case.
// Opens a window: run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/edit/ModeEdit.h"
#include "media/movie/MovaraComponent.h"
#include "platform/movie/ControlView.h"
#include "shell/settings/ApplicationState.h"
#include "unit/MovieFixtures.h"

namespace
{
File benchFolder()
{
    static File folder = File::createTempFile ("bench_edit_seek");
    return folder;
}

File movie1080()
{
    const File f = benchFolder().getChildFile ("hd-groups.mov");
    if (! f.existsAsFile())
    {
        MovieFixtures::Recipe r;
        r.videoCodec = "libx264";
        r.width = 1920;
        r.height = 1080;
        r.frameRate = { 30, 1 };
        r.frames = 300;
        r.gop = 30;
        r.textured = true;
        if (! MovieFixtures::write (f.getFullPathName().toStdString(), r))
            std::fprintf (stderr, "could not make the 1080p movie\n");
    }
    return f;
}

/** The edit mode showing the movie in a real window. */
struct EditWindow
{
    EditWindow()
    {
        ApplicationState::setCurrentFolder (movie1080().getParentDirectory());
        ApplicationState::setCurrentFileName (movie1080().getFileName());
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (&holder, false);
        window.setBounds (0, 0, 1100, 760);
        holder.setBounds (0, 0, 1100, 760);
        holder.addChildComponent (mode);
        mode.setBounds (0, 0, 1100, 760);
        window.setVisible (true);
        mode.setVisible (true);
        waitUntil ([this] { return mode.isLoaded(); });
    }

    ~EditWindow()
    {
        mode.setVisible (false);
        window.clearContentComponent();
    }

    template <typename Condition>
    static bool waitUntil (Condition condition)
    {
        const auto end = Time::getMillisecondCounter() + 20000;
        while (! condition())
        {
            if (Time::getMillisecondCounter() > end)
                return false;
            MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        return true;
    }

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

    Component holder;
    ModeEdit mode;
    DocumentWindow window { "bench", Colours::grey, 0 };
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
    // A home of its own: the program's settings and error log stay out of the user's.
    const File home = File::createTempFile ("bench_edit_home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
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
