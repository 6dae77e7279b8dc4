// Picture throughput of the movie layer (decode and convert to BGRA) against FFmpeg decoding the same
// 1920x1080 H.264 movie alone, in the same run; time from loading a movie to its first picture; and
// the resident memory that one open movie adds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "platform/movie/MovieControl.h"
#include "platform/movie/VideoFrameReader.h"
#include "platform/movie/VideoPresenter.h"
#include "unit/MovieFixtures.h"

#include "bench_temp_folder.h"
#include "movie_bench.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace
{
const std::string& movie1080()
{
    static const std::string path = []
    {
        // The 169 MB movie lives in the run's own folder, removed when the program ends.
        std::string p = BenchTemp::runFolder ("bench_movie").file ("hd.mov");
        MovieFixtures::Recipe s;
        s.videoCodec = "libx264";
        s.width = 1920;
        s.height = 1080;
        s.frameRate = { 30, 1 };
        s.frames = 150;
        s.textured = true;
        if (! MovieFixtures::write (p, s))
            std::fprintf (stderr, "could not make the 1080p movie\n");
        return p;
    }();
    return path;
}

Movara::MediaLocation location()
{
    Movara::MediaLocation l;
    l.path = movie1080();
    return l;
}

/** Decode and convert to BGRA at the given size (the natural size, or a player's view). */
void layerDecodeAndConvertTo (benchmark::State& state, int width, int height)
{
    std::vector<uint8_t> pixels (size_t (width) * size_t (height) * 4);
    int64_t frames = 0;
    for (auto _ : state)
    {
        Movara::VideoFrameReader reader;
        if (reader.open (location(), {}, 0) != Movara::noErr)
        {
            state.SkipWithError ("open failed");
            return;
        }
        while (reader.decodeNext())
        {
            reader.convertInto (width, height, pixels.data(), width * 4);
            ++frames;
        }
    }
    state.counters["fps"] = benchmark::Counter (double (frames), benchmark::Counter::kIsRate);
}

void layerDecodeAndConvert (benchmark::State& state) { layerDecodeAndConvertTo (state, 1920, 1080); }
void layerDecodeAndConvertToView (benchmark::State& state) { layerDecodeAndConvertTo (state, 960, 540); }

/** FFmpeg alone: demux and decode, and with convert set the same conversion to BGRA through plain
    libswscale calls. */
void ffmpegAlone (benchmark::State& state, bool convert)
{
    std::vector<uint8_t> pixels (size_t (1920) * 1080 * 4);
    SwsContext* scaler = nullptr;
    int64_t frames = 0;
    for (auto _ : state)
    {
        AVFormatContext* f = nullptr;
        if (avformat_open_input (&f, movie1080().c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info (f, nullptr) < 0)
        {
            state.SkipWithError ("open failed");
            return;
        }
        const AVCodec* codec = avcodec_find_decoder (f->streams[0]->codecpar->codec_id);
        AVCodecContext* c = avcodec_alloc_context3 (codec);
        avcodec_parameters_to_context (c, f->streams[0]->codecpar);
        c->thread_count = 0;
        avcodec_open2 (c, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto consume = [&] (AVFrame* decoded)
        {
            if (convert)
            {
                scaler = sws_getCachedContext (scaler, decoded->width, decoded->height, AVPixelFormat (decoded->format),
                                               1920, 1080, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* planes[4] = { pixels.data() };
                int strides[4] = { 1920 * 4 };
                sws_scale (scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
            }
            return 1;
        };
        while (av_read_frame (f, packet) >= 0)
        {
            if (packet->stream_index == 0 && avcodec_send_packet (c, packet) >= 0)
                while (avcodec_receive_frame (c, frame) >= 0)
                    frames += consume (frame);
            av_packet_unref (packet);
        }
        avcodec_send_packet (c, nullptr);
        while (avcodec_receive_frame (c, frame) >= 0)
            frames += consume (frame);
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&c);
        avformat_close_input (&f);
    }
    sws_freeContext (scaler);
    state.counters["fps"] = benchmark::Counter (double (frames), benchmark::Counter::kIsRate);
}

void ffmpegDecodeAndConvert (benchmark::State& state) { ffmpegAlone (state, true); }
void ffmpegDecodeOnly (benchmark::State& state) { ffmpegAlone (state, false); }

/** A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"), or 0. */
long statusKilobytes (const char* field)
{
    long value = 0;
    if (FILE* f = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        const size_t n = std::strlen (field);
        while (std::fgets (line, sizeof (line), f) != nullptr)
            if (std::strncmp (line, field, n) == 0)
                value = std::atol (line + n);
        std::fclose (f);
    }
    return value;
}

/** Starts the peak resident size again from the present resident size. */
void resetPeakResident()
{
    if (FILE* f = std::fopen ("/proc/self/clear_refs", "w"))
    {
        std::fputs ("5", f);
        std::fclose (f);
    }
}

/** Load to first picture: the movie is made from its file and handed to a control, whose presenter
    decodes and converts the first frame; the time ends when that frame is ready to draw. Memory: the
    resident size the open movie holds then, and the peak above the size before the load. */
void loadToFirstFrame (benchmark::State& state)
{
    long heldKilobytes = 0, peakKilobytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        resetPeakResident();
        const long before = statusKilobytes ("VmRSS:");
        state.ResumeTiming();

        Movara::Movie movie = MovieBench::openMovie (movie1080());
        if (movie == nullptr)
        {
            state.SkipWithError ("open failed");
            return;
        }

        Movara::MovieControl::Ptr control (new Movara::MovieControl());
        control->initialise();
        control->setSizingOption (1);
        control->setViewSize (1920, 1080);
        control->setMovie (movie);
        const auto presenter = control->getMovieObject()->getPresenter();
        while (presenter->getFrameSerial() == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (100));

        state.PauseTiming();
        heldKilobytes = std::max (heldKilobytes, statusKilobytes ("VmRSS:") - before);
        peakKilobytes = std::max (peakKilobytes, statusKilobytes ("VmHWM:") - before);
        control->setMovie (nullptr);
        state.ResumeTiming();
    }
    state.counters["resident_kB"] = double (heldKilobytes);
    state.counters["peak_kB"] = double (peakKilobytes);
}

/** Keeps each benchmark's frames per second so that the ratio can be printed. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // The median of the repetitions: a shared machine makes single runs noisy.
        for (const auto& run : runs)
        {
            auto it = run.counters.find ("fps");
            if (it != run.counters.end() && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                fps[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, double> fps;
};
} // namespace

BENCHMARK (layerDecodeAndConvert)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0)->Repetitions (5)->ReportAggregatesOnly();
BENCHMARK (layerDecodeAndConvertToView)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0)->Repetitions (5)->ReportAggregatesOnly();
BENCHMARK (ffmpegDecodeAndConvert)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0)->Repetitions (5)->ReportAggregatesOnly();
BENCHMARK (ffmpegDecodeOnly)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0)->Repetitions (5)->ReportAggregatesOnly();
BENCHMARK (loadToFirstFrame)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (1.0);

int main (int argc, char** argv)
{
    MovieBench::initialiseInterleaved (argc, argv);
    movie1080();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    double layer = 0, peer = 0, decodeOnly = 0, view = 0;
    for (const auto& [name, value] : reporter.fps)
    {
        if (name == "layerDecodeAndConvert")
            layer = value;
        if (name == "ffmpegDecodeAndConvert")
            peer = value;
        if (name == "ffmpegDecodeOnly")
            decodeOnly = value;
        if (name == "layerDecodeAndConvertToView")
            view = value;
    }
    if (layer > 0 && peer > 0 && decodeOnly > 0)
    {
        std::printf ("layer / FFmpeg alone doing the same decode and conversion: %.3f (%.1f vs %.1f frames per second)\n",
                     layer / peer, layer, peer);
        std::printf ("layer / FFmpeg decoding without conversion: %.3f (%.1f frames per second)\n",
                     layer / decodeOnly, decodeOnly);
        std::printf ("layer converting to a 960x540 view / FFmpeg decoding without conversion: %.3f (%.1f frames per second)\n",
                     view / decodeOnly, view);
    }
    benchmark::Shutdown();
    return 0;
}
