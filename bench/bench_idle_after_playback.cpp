// What the program costs once a movie has played: the main window (the application's own, with its
// start-up checks pointed at a closed port) in the edit mode on a 1 s 640x480 H.264 movie with
// sound, played to its end; then, the pointer at rest and the window's last paint 5.5 s old, the
// wake-ups per second and the share of a core of each of the program's threads (by thread name;
// the message thread apart) over 10 s, while the message loop runs as the application's does.
// Opens a window: run pinned to the measuring cores together with its display:
//   taskset -c 6,7 xvfb-run -a -s "-screen 0 1600x1000x24" bench_idle_after_playback

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>

#include "app/AreaWork.h"
#include "app/FerrovelWindow.h"
#include "app/MainComponent.h"
#include "media/edit/ModeEdit.h"
#include "media/movie/MovaraComponent.h"
#include "media/thumbnails/FvThumbnailSuite.h"
#include "media/thumbnails/ModeThumbnail.h"
#include "platform/display/QueuedWindowEvents.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/ThreadWakeUps.h"
#include "window_bench.h"

namespace
{
// A window's refresh runs 3 s past its last paint, the look for queued window events up to 2 s more.
constexpr int idleBenchSettleMs = 5500;
constexpr int idleBenchSpanMs = 10000;

/** 1 s of 640x480 H.264 at 30 frames per second with AAC sound, in a folder of the media folder. */
File idleBenchMovie()
{
    const auto r = MovieFixtures::h264WithSound (640, 480, 30);
    const auto folder = File (getMediaFolderPath()).getChildFile ("Idle");
    folder.createDirectory();
    return WindowBench::ensureMovie (folder.getChildFile ("one.mov"), r, "the 1 s movie");
}

/** Counter names: letters and digits, the rest underscores. */
std::string counterName (const String& threadName, const char* figure)
{
    String name;
    for (auto c : threadName)
        name << (CharacterFunctions::isLetterOrDigit (c) ? String::charToString (c) : String ("_"));
    return (name + "_" + figure).toStdString();
}

/** Wake-ups per second and CPU share by thread name between the two counts, spanMs apart, the
    message thread apart. */
void reportIdleThreads (benchmark::State& state, const std::map<String, FerrovelTest::ThreadCounters>& before,
                        const std::map<String, FerrovelTest::ThreadCounters>& after, int spanMs)
{
    const auto self = FerrovelTest::currentThreadId();
    const double seconds = spanMs / 1000.0;

    std::map<String, FerrovelTest::ThreadCounters> byName;
    FerrovelTest::ThreadCounters total;
    for (const auto& [tid, now] : after)
    {
        const auto then = before.find (tid);
        if (then == before.end())
            continue;
        auto& sum = byName[tid == self ? String ("message") : now.name];
        const FerrovelTest::ThreadCounters delta { {}, now.sleeps - then->second.sleeps, now.preemptions - then->second.preemptions,
                                                   now.cpuNanoseconds - then->second.cpuNanoseconds };
        for (auto* counters : { &sum, &total })
        {
            counters->sleeps += delta.sleeps;
            counters->preemptions += delta.preemptions;
            counters->cpuNanoseconds += delta.cpuNanoseconds;
        }
    }

    byName["all"] = total;
    for (const auto& [name, counters] : byName)
    {
        if (counters.sleeps == 0 && counters.cpuNanoseconds == 0 && name != "all")
            continue;
        const double wakeUps = counters.sleeps / seconds, share = counters.cpuNanoseconds / 1.0e9 / seconds * 100.0;
        state.counters[counterName (name, "wakeups_per_s")] = wakeUps;
        state.counters[counterName (name, "core_percent")] = share;
        std::printf ("%-16s %8.1f wake-ups/s (%6.1f preempted/s), %5.2f %% of a core\n", name.toRawUTF8(), wakeUps,
                     counters.preemptions / seconds, share);
    }
}

/** The same over spanMs while the message loop runs as the application's does. */
void countIdleThreads (benchmark::State& state, int spanMs)
{
    const auto before = FerrovelTest::threadCounters();
    FerrovelTest::runApplicationLoop (spanMs);
    reportIdleThreads (state, before, FerrovelTest::threadCounters(), spanMs);
}

void idleAfterEditPlayback (benchmark::State& state)
{
    for (auto _ : state)
    {
        QueuedWindowEvents queued;   // as the application keeps it
        FerrovelWindow window;
        auto* main = window.getMainComponent();
        const File movie = idleBenchMovie();
        if (main == nullptr || ! movie.existsAsFile())
        {
            state.SkipWithError ("no main window or no movie");
            return;
        }
        ApplicationState::setCurrentFolder (movie.getParentDirectory());
        ApplicationState::setCurrentFileName (movie.getFileName());
        main->requestChangeCurrentMode_fromAreaFuncButton (ModeType::edit);
        auto* mode = dynamic_cast<ModeEdit*> (main->getAreaWork()->getVisibleMode());
        if (mode == nullptr || ! WindowBench::waitUntil ([mode] { return mode->isLoaded(); }, 30000))
        {
            state.SkipWithError ("the edit mode did not load the movie");
            return;
        }

        mode->getButton (ModeEdit::play).triggerClick();
        auto& player = mode->getMovie();
        if (! WindowBench::waitUntil ([&player] { return player.isPlaying(); }, 10000)
            || ! WindowBench::waitUntil ([&player] { return ! player.isPlaying(); }, 30000))
        {
            state.SkipWithError ("the movie did not play to its end");
            return;
        }

        FerrovelTest::runApplicationLoop (idleBenchSettleMs);
        countIdleThreads (state, idleBenchSpanMs);
        state.SetIterationTime (idleBenchSpanMs / 1000.0);
        main->requestChangeCurrentMode_fromAreaFuncButton (ModeType::thumbnail);
    }
}
} // namespace

BENCHMARK (idleAfterEditPlayback)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (3);

namespace
{
/** A click through the window's peer, pressed and released at the component's middle, as the
    window system delivers one. */
void clickThroughPeer (Component& target)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        return;
    const auto centre = target.getScreenBounds().getCentre();
    Desktop::getInstance().setMousePosition (centre);
    const auto position = peer->globalToLocal (centre.toFloat());
    static int64 time = Time::currentTimeMillis();
    for (auto modifiers : { ModifierKeys(), ModifierKeys (ModifierKeys::leftButtonModifier), ModifierKeys() })
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, position, modifiers,
                                MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, time += 400);
}

/** Measures the program while the box that is up waits, once its window's refresh has settled,
    then answers it with its OK button. The box's own loop runs meanwhile: the figures are taken
    from timers, not from a loop run inside one. */
struct WhileTheBoxWaits : private Timer
{
    explicit WhileTheBoxWaits (benchmark::State& s) : state (s) { startTimer (100); }
    ~WhileTheBoxWaits() override { stopTimer(); }

    bool measured = false;

private:
    void timerCallback() override
    {
        auto* box = dynamic_cast<DialogWindow*> (Component::getCurrentlyModalComponent());
        if (box == nullptr || ! box->isShowing())
            return;
        stopTimer();
        Component::SafePointer<DialogWindow> shown (box);
        Timer::callAfterDelay (idleBenchSettleMs, [this] { before = FerrovelTest::threadCounters(); });
        Timer::callAfterDelay (idleBenchSettleMs + idleBenchSpanMs, [this, shown]
        {
            reportIdleThreads (state, before, FerrovelTest::threadCounters(), idleBenchSpanMs);
            measured = true;
            if (shown != nullptr)
                if (auto* ok = findOk (*shown))
                    clickThroughPeer (*ok);
        });
    }

    static Component* findOk (Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == "DialogOK")
                return child;
            if (auto* found = findOk (*child))
                return found;
        }
        return nullptr;
    }

    benchmark::State& state;
    std::map<String, FerrovelTest::ThreadCounters> before;
};

// The main window in the thumbnail mode; a click on the selected tile of a movie that has gone
// since brings up the box that says so, the pointer having just moved (hover and tooltip looks
// running as the click left them). Measured as above while the box waits for the user.
void idleWhileABoxOpenedByAClickWaits (benchmark::State& state)
{
    for (auto _ : state)
    {
        const File kept = idleBenchMovie();
        const File movie = kept.getSiblingFile ("gone.mov");
        kept.copyFileTo (movie);
        ApplicationState::setCurrentFolder (movie.getParentDirectory());
        ApplicationState::setCurrentFileName ("");

        QueuedWindowEvents queued;   // as the application keeps it
        FerrovelWindow window;
        auto* main = window.getMainComponent();
        auto* page = main != nullptr ? dynamic_cast<ModeThumbnail*> (main->getAreaWork()->getVisibleMode()) : nullptr;
        FvThumbnailSuite* tile = nullptr;
        if (page == nullptr || ! WindowBench::waitUntil ([&]
            {
                for (int i = 0; i < page->getField().getNumTiles(); ++i)
                    if (page->getField().getTile (i)->getFile() == movie && page->getField().getTile (i)->isShowing())
                        tile = page->getField().getTile (i);
                return tile != nullptr && ! page->getField().isAnimating();   // every picture made
            }, 30000))
        {
            state.SkipWithError ("no thumbnail page showing the movie");
            return;
        }

        clickThroughPeer (*tile);   // selects it
        movie.deleteFile();
        WhileTheBoxWaits measure (state);
        clickThroughPeer (*tile);   // opens it: the box, until the measure answers it
        if (! measure.measured)
        {
            state.SkipWithError ("no box came up");
            return;
        }
        state.SetIterationTime (idleBenchSpanMs / 1000.0);
    }
}
} // namespace

BENCHMARK (idleWhileABoxOpenedByAClickWaits)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (3);

int main (int argc, char** argv)
{
    const File runFolder = WindowBench::startProgram ("bench_idle", &argc, argv);
    // The start-up version checks ask a closed port on this machine.
    setenv ("FERROVEL_VERSION_SERVER", "http://127.0.0.1:9", 0);
    {
        juce::ScopedJuceInitialiser_GUI toolkit;
        benchmark::RunSpecifiedBenchmarks();
    }
    runFolder.deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
