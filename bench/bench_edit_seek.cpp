// The edit mode's response to a position change: from a bar press, NextFrame or PrevFrame to the
// frame at the new position drawn on screen, in a 1920x1080 H.264 movie with a key frame every
// second, the positions spread through the frame groups. The movie is what a handheld recorder
// writes: 30 frames a second at an ordinary camera bit rate of 16 Mbit/s, no B-frames. Prints the
// median and the worst case of the changes made at once after the last (bar presses and steps),
// apart from them the steps made after the picture stood still, and the memory of the decoded
// frames held for stepping, and the ten slowest changes taken apart: the wait for the picture's
// worker, decoding (frames and time), conversion, hand-over and the rest up to the paint, beside the
// time the process's threads were runnable but not running (the machine's load, not work). Beside it, the peer: FFmpeg alone, its decoder kept open, seeking to
// the key frame before each position of the bar presses and decoding on to the frame there. Opens
// a window: run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "media/edit/ModeEdit.h"
#include "media/movie/MovaraComponent.h"
#include "platform/movie/ControlView.h"
#include "platform/movie/MovieObject.h"
#include "platform/movie/VideoPresenter.h"
#include "bench_temp_folder.h"
#include "window_bench.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace
{
// A consumer recorder's 1080p stream: about 67 KB a frame at 30 frames a second.
constexpr int64_t recorderBitRate = 16'000'000;

File benchFolder()
{
    return File (BenchTemp::runFolder ("bench_edit_seek").path());
}

File movie1080()
{
    auto r = WindowBench::hdRecipe (300);
    r.textured = true;
    r.videoBitRate = recorderBitRate;
    return WindowBench::ensureMovie (benchFolder().getChildFile ("hd-groups.mov"), r, "the 1080p movie");
}

/** Nanoseconds each thread of this process has been runnable but waiting for a processor. */
std::map<std::string, int64_t> runQueueWaits()
{
    std::map<std::string, int64_t> waits;
    if (DIR* tasks = opendir ("/proc/self/task"))
    {
        while (const dirent* e = readdir (tasks))
        {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream stat (std::string ("/proc/self/task/") + e->d_name + "/schedstat");
            int64_t running = 0, waiting = 0;
            if (stat >> running >> waiting)
                waits[e->d_name] = waiting;
        }
        closedir (tasks);
    }
    return waits;
}

/** One position change taken apart. */
struct ChangeRecord
{
    const char* kind = "";
    double total = 0;
    Movara::VideoPresenter::ChangeCost cost;
    double waitingAll = 0, waitingMost = 0;   // runnable but not running: all threads, the one thread most
};

std::vector<ChangeRecord> changeRecords;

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
        const auto waitsBefore = runQueueWaits();
        const auto start = std::chrono::steady_clock::now();
        change();
        if (! waitUntil ([view, serial] { return view->getShownFrameSerial() != serial; }))
            return -1.0;
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        noteChange (seconds, waitsBefore);
        noteCacheBytes();
        return seconds;
    }

    std::shared_ptr<Movara::VideoPresenter> presenter()
    {
        if (auto* control = mode.getMovie().getControlView()->getControl())
            if (const auto object = control->getMovieObject())
                return object->getPresenter();
        return nullptr;
    }

    void noteChange (double seconds, const std::map<std::string, int64_t>& waitsBefore)
    {
        ChangeRecord r;
        r.total = seconds;
        if (const auto p = presenter())
            r.cost = p->getLastChangeCost();
        for (const auto& [task, waiting] : runQueueWaits())
        {
            const auto before = waitsBefore.find (task);
            const double waited = double (waiting - (before != waitsBefore.end() ? before->second : 0)) * 1e-9;
            r.waitingAll += waited;
            r.waitingMost = std::max (r.waitingMost, waited);
        }
        changeRecords.push_back (r);
    }

    void noteCacheBytes()
    {
        if (const auto p = presenter())
            largestCache = std::max (largestCache, p->getFrameCacheBytes());
    }

    /** Lets the picture stand still until the presenter has nothing left to do. */
    bool waitUntilSettled()
    {
        const auto p = presenter();
        const bool settled = p != nullptr && waitUntil ([&p] { return p->isSettled(); });
        noteCacheBytes();
        return settled;
    }

    size_t largestCache = 0;

    ModeEdit& mode { content };
};

EditWindow* editWindow = nullptr;
std::vector<double> allTimes, peerTimes, barTimes, stepTimes, pausedStepTimes;

/** Positions in 0.1 ms units spread through the frame groups of the first 9 s (never on a key frame). */
uint32 spreadPosition (int i)
{
    return uint32 ((i * 3719 + 1234) % 90000) + 10000 / 60;
}

void report (benchmark::State& state, std::vector<double>& kind, double seconds)
{
    if (seconds < 0)
    {
        state.SkipWithError ("no new frame");
        return;
    }
    state.SetIterationTime (seconds);
    if (&kind != &pausedStepTimes)
        allTimes.push_back (seconds);
    kind.push_back (seconds);
    if (! changeRecords.empty())
        changeRecords.back().kind = &kind == &barTimes ? "bar press" : &kind == &stepTimes ? "step at once" : "step after a pause";
}

void barPress (benchmark::State& state)
{
    auto& mode = editWindow->mode;
    int i = 0;
    for (auto _ : state)
    {
        const uint32 target = spreadPosition (i++);
        report (state, barTimes, editWindow->timeToNewFrame ([&]
        {
            mode.getPositionBar().value = (int) target;
            mode.editSliderValueChanged (&mode.getPositionBar());
        }));
    }
}

/** A step from a position through the frame groups; with a pause, the user looks at the picture
    there until the player has nothing left to do before pressing the button. */
void frameStep (benchmark::State& state, ModeEdit::ButtonId id, double from, bool pause)
{
    auto& mode = editWindow->mode;
    int i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const double start = from + (spreadPosition (i++) % 30000) / 10000.0;
        editWindow->timeToNewFrame ([&] { mode.getMovie().setPosition (start); });
        if (pause && ! editWindow->waitUntilSettled())
            state.SkipWithError ("the player did not settle");
        state.ResumeTiming();
        report (state, pause ? pausedStepTimes : stepTimes,
                editWindow->timeToNewFrame ([&] { mode.buttonClicked (&mode.getButton (id)); }));
    }
}

/** FFmpeg alone: the stream open and its decoder too (threads as many as the machine gives), each
    change a seek to the key frame before the position and decoding on to the frame shown there. */
void ffmpegSeekAndDecode (benchmark::State& state)
{
    AVFormatContext* format = nullptr;
    const std::string path = movie1080().getFullPathName().toStdString();
    if (avformat_open_input (&format, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info (format, nullptr) < 0)
    {
        state.SkipWithError ("cannot open the movie");
        return;
    }
    const int stream = av_find_best_stream (format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder = avcodec_find_decoder (format->streams[stream]->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3 (decoder);
    avcodec_parameters_to_context (codec, format->streams[stream]->codecpar);
    codec->thread_count = 0;
    avcodec_open2 (codec, decoder, nullptr);
    const AVRational timeBase = format->streams[stream]->time_base;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    int i = 0;
    for (auto _ : state)
    {
        const double seconds = ModeEdit::snapToHundredth ((int) spreadPosition (i++)) / 10000.0;
        const int64_t target = int64_t (seconds / av_q2d (timeBase));
        const auto start = std::chrono::steady_clock::now();
        av_seek_frame (format, stream, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers (codec);
        bool found = false;
        while (! found && av_read_frame (format, packet) >= 0)
        {
            if (packet->stream_index == stream)
                avcodec_send_packet (codec, packet);
            av_packet_unref (packet);
            while (! found && avcodec_receive_frame (codec, frame) == 0)
                found = frame->best_effort_timestamp + frame->pkt_duration > target;
        }
        const double taken = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (taken);
        peerTimes.push_back (taken);
    }
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&codec);
    avformat_close_input (&format);
}

void nextFrame (benchmark::State& state) { frameStep (state, ModeEdit::nextFrame, 0.0, false); }
void prevFrame (benchmark::State& state) { frameStep (state, ModeEdit::prevFrame, 5.0, false); }
void nextFrameAfterPause (benchmark::State& state) { frameStep (state, ModeEdit::nextFrame, 0.0, true); }
void prevFrameAfterPause (benchmark::State& state) { frameStep (state, ModeEdit::prevFrame, 5.0, true); }
} // namespace

BENCHMARK (barPress)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);
BENCHMARK (nextFrame)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);
BENCHMARK (prevFrame)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);
BENCHMARK (nextFrameAfterPause)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);
BENCHMARK (prevFrameAfterPause)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);
BENCHMARK (ffmpegSeekAndDecode)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);

int main (int argc, char** argv)
{
    const File runFolder = WindowBench::startProgram ("bench_edit", &argc, argv);
    juce::ScopedJuceInitialiser_GUI toolkit;
    benchFolder().createDirectory();
    movie1080();

    {
        EditWindow window;
        editWindow = &window;
        benchmark::RunSpecifiedBenchmarks();
        editWindow = nullptr;
        if (window.largestCache > 0)
            std::printf ("decoded frames held for stepping: at most %.1f MB\n", (double) window.largestCache / (1 << 20));
    }

    const auto summary = [] (const char* what, std::vector<double>& times)
    {
        if (times.empty())
            return;
        std::sort (times.begin(), times.end());
        std::printf ("%s: median %.1f ms, 95th percentile %.1f ms, worst %.1f ms (%zu changes)\n", what,
                     times[times.size() / 2] * 1000.0, times[times.size() * 95 / 100] * 1000.0,
                     times.back() * 1000.0, times.size());
    };
    summary ("position change to new frame on screen", allTimes);
    summary ("  of which bar presses", barTimes);
    summary ("  of which NextFrame and PrevFrame", stepTimes);
    summary ("  of which NextFrame and PrevFrame after the picture stood still", pausedStepTimes);
    summary ("FFmpeg alone, seek and decode to the frame", peerTimes);

    // Only the timed changes (the positioning before a step is recorded too, then dropped here).
    std::vector<ChangeRecord> timed;
    for (const auto& r : changeRecords)
        if (r.kind[0] != 0)
            timed.push_back (r);
    std::vector<double> workerWaits;
    for (const auto& r : timed)
        workerWaits.push_back (r.cost.workerWait);
    summary ("wait for the picture's worker (work ahead given way to)", workerWaits);
    std::sort (timed.begin(), timed.end(), [] (const auto& a, const auto& b) { return a.total > b.total; });
    std::printf ("slowest changes (ms): total = worker wait + decode (frames) + convert + hand-over + to paint;"
                 " runnable but waiting: all threads / the one most\n");
    for (size_t i = 0; i < std::min<size_t> (10, timed.size()); ++i)
    {
        const auto& r = timed[i];
        const auto& c = r.cost;
        std::printf ("  %-18s %7.1f = %6.1f + %6.1f (%2d) + %5.1f + %4.1f + %6.1f; waiting %6.1f / %6.1f\n", r.kind,
                     r.total * 1e3, c.workerWait * 1e3, c.decode * 1e3, c.frames, c.convert * 1e3, c.publish * 1e3,
                     (r.total - c.workerWait - c.decode - c.convert - c.publish) * 1e3, r.waitingAll * 1e3,
                     r.waitingMost * 1e3);
    }

    runFolder.deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
