// Saving a 60-second range of a loaded 1920x1080 H.264 movie by stream copy, as exportRange does it
// (trim to the selection, save self-contained), against FFmpeg's own stream copy of the same range
// (demux, shift, mux into QuickTime) in the same run. FFmpeg opens and analyses the file first; the
// export works on a movie the user has loaded (and whose streams the load analysed), so a third
// case also counts the load: opening the movie, trimming and saving it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>

#include "platform/movie/MovieControl.h"
#include "platform/movie/MovieEditing.h"
#include "platform/movie/MovieWriter.h"
#include "platform/movie/VideoPresenter.h"
#include "unit/MovieFixtures.h"

#include "bench_temp_folder.h"
#include "movie_bench.h"

extern "C"
{
#include <libavformat/avformat.h>
}

namespace
{
constexpr double rangeStart = 2.0, rangeEnd = 62.0;

const std::string& folder()
{
    return BenchTemp::runFolder ("bench_movie_export").path();
}

const std::string& source()
{
    static const std::string path = []
    {
        std::string p = folder() + "/source.mov";
        MovieFixtures::Recipe s;
        s.videoCodec = "libx264";
        s.audioCodec = "aac";
        s.width = 1920;
        s.height = 1080;
        s.frameRate = { 30, 1 };
        s.frames = 30 * 65;
        s.gop = 30;
        s.textured = true;
        s.videoBitRate = 16000000;
        if (! MovieFixtures::write (p, s))
            std::fprintf (stderr, "could not make the source movie\n");
        return p;
    }();
    return path;
}

/** Processor time used so far by the process's threads other than the caller, in nanoseconds. */
int64_t otherThreadsRunTime()
{
    const std::string self = std::to_string ((long) syscall (SYS_gettid));
    int64_t total = 0;
    if (DIR* tasks = opendir ("/proc/self/task"))
    {
        while (const dirent* e = readdir (tasks))
        {
            if (e->d_name[0] == '.' || self == e->d_name)
                continue;
            std::ifstream stat (std::string ("/proc/self/task/") + e->d_name + "/schedstat");
            int64_t running = 0;
            if (stat >> running)
                total += running;
        }
        closedir (tasks);
    }
    return total;
}

/** Waits until the process's other threads have used no processor time for a while (at most a few
    seconds): the decoder finishes the frames it started beside the first picture, as it has long
    done before a user asks for an export. */
void waitForOtherThreadsToRest()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    int quietLooks = 0;
    for (int64_t last = otherThreadsRunTime(); quietLooks < 5 && std::chrono::steady_clock::now() < deadline;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        const int64_t now = otherThreadsRunTime();
        quietLooks = now == last ? quietLooks + 1 : 0;
        last = now;
    }
}

void layerExport (benchmark::State& state)
{
    const std::string out = folder() + "/layer.mov";
    for (auto _ : state)
    {
        // The movie is loaded before the user asks for the export: only trimming and saving count.
        state.PauseTiming();
        Movara::Movie movie = MovieBench::openMovie (source());
        if (movie == nullptr)
        {
            state.SkipWithError ("open failed");
            return;
        }
        Movara::MovieControl::Ptr control (new Movara::MovieControl());
        control->initialise();
        control->setMovie (movie);
        auto object = control->getMovieObject();
        // As in the application, the movie is on screen before the export starts.
        if (const auto presenter = object->getPresenter())
            while (presenter->getFrameSerial() == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        waitForOtherThreadsToRest();
        state.ResumeTiming();
        const double scale = object->getTimeScale();
        object->setSelection ((int32_t) (scale * rangeStart), (int32_t) (scale * (rangeEnd - rangeStart)));
        object->trimToSelection();
        object->saveToPath (out, true);

        // Closing the movie (its picture thread and decoder) is not part of the export.
        state.PauseTiming();
        object = nullptr;
        control = nullptr;
        state.ResumeTiming();
    }
}

/** The export with the load counted: the movie opened from its file (its streams analysed), trimmed
    and saved, without a picture on screen. */
void layerOpenAndExport (benchmark::State& state)
{
    const std::string out = folder() + "/layer-opened.mov";
    for (auto _ : state)
    {
        Movara::Movie movie = MovieBench::openMovie (source());
        if (movie == nullptr)
        {
            state.SkipWithError ("open failed");
            return;
        }
        const double scale = movie->timeScale;
        const bool saved = Movara::trimMovie (movie, Movara::TimeValue (scale * rangeStart), Movara::TimeValue (scale * (rangeEnd - rangeStart))) == Movara::noErr
                        && Movara::writeMovieFile (movie, out) == Movara::noErr;
        Movara::disposeMovie (movie);
        if (! saved)
        {
            state.SkipWithError ("save failed");
            return;
        }
    }
}

/** FFmpeg alone: seek to the key frame before the start, copy every packet up to the end with its
    times shifted, into a QuickTime file. */
void ffmpegStreamCopy (benchmark::State& state)
{
    const std::string out = folder() + "/ffmpeg.mov";
    for (auto _ : state)
    {
        AVFormatContext* in = nullptr;
        AVFormatContext* mux = nullptr;
        if (avformat_open_input (&in, source().c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info (in, nullptr) < 0
            || avformat_alloc_output_context2 (&mux, nullptr, "mov", out.c_str()) < 0)
        {
            state.SkipWithError ("open failed");
            return;
        }
        for (unsigned i = 0; i < in->nb_streams; ++i)
        {
            AVStream* st = avformat_new_stream (mux, nullptr);
            avcodec_parameters_copy (st->codecpar, in->streams[i]->codecpar);
            st->time_base = in->streams[i]->time_base;
        }
        if (avio_open (&mux->pb, out.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header (mux, nullptr) < 0)
        {
            state.SkipWithError ("cannot write the copy");
            avio_closep (&mux->pb);
            avformat_free_context (mux);
            avformat_close_input (&in);
            return;
        }
        av_seek_frame (in, -1, int64_t (rangeStart * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
        AVPacket* p = av_packet_alloc();
        while (av_read_frame (in, p) >= 0)
        {
            const AVRational tb = in->streams[p->stream_index]->time_base;
            const int64_t start = int64_t (rangeStart / av_q2d (tb)), end = int64_t (rangeEnd / av_q2d (tb));
            if (p->pts != AV_NOPTS_VALUE && p->pts < end)
            {
                p->pts -= start;
                p->dts -= start;
                p->pos = -1;
                av_packet_rescale_ts (p, tb, mux->streams[p->stream_index]->time_base);
                av_interleaved_write_frame (mux, p);
            }
            av_packet_unref (p);
        }
        av_write_trailer (mux);
        av_packet_free (&p);
        avio_closep (&mux->pb);
        avformat_free_context (mux);
        avformat_close_input (&in);
    }
}

/** Keeps the median time of each benchmark's repetitions so that the ratio can be printed. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (! run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns (runs);
    }
    std::map<std::string, double> seconds;
};
} // namespace

// Repetitions of both, interleaved in random order: a shared machine makes single runs noisy.
BENCHMARK (layerExport)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)->Repetitions (5)->ReportAggregatesOnly();
BENCHMARK (layerOpenAndExport)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)->Repetitions (5)->ReportAggregatesOnly();
BENCHMARK (ffmpegStreamCopy)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)->Repetitions (5)->ReportAggregatesOnly();

int main (int argc, char** argv)
{
    MovieBench::initialiseInterleaved (argc, argv);
    source();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    const double peer = reporter.seconds["ffmpegStreamCopy"];
    const struct
    {
        const char* name;
        const char* label;
    } layers[] = { { "layerExport", "exportRange path" }, { "layerOpenAndExport", "open, trim and save" } };
    for (const auto& l : layers)
        if (const double layer = reporter.seconds[l.name]; layer > 0 && peer > 0)
            std::printf ("%s / FFmpeg stream copy, medians: %.3f times its time (%.1f ms vs %.1f ms)\n", l.label, layer / peer, layer, peer);
    std::printf ("source %s: %lld bytes\n", source().c_str(), (long long) juce::File (source()).getSize());
    benchmark::Shutdown();
    return 0;
}
