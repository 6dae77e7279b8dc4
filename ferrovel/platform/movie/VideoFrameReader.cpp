#include "platform/movie/VideoFrameReader.h"
#include "platform/movie/StreamDecoding.h"

#include <algorithm>
#include <cmath>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Movara
{
namespace
{
// Times within a nanosecond count as equal: frame times come from rounded time bases.
constexpr double tolerance = 1e-9;

size_t pictureBytes (const AVFrame* f)
{
    size_t bytes = 0;
    for (const AVBufferRef* b : f->buf)
        if (b != nullptr)
            bytes += b->size;
    return bytes;
}
} // namespace

VideoFrameReader::VideoFrameReader() = default;

VideoFrameReader::~VideoFrameReader()
{
    release();
}

void VideoFrameReader::release()
{
    sws_freeContext (scaler);
    scaler = nullptr;
    clearRun();
    av_packet_free (&packet);
    av_frame_free (&pending);
    avcodec_free_context (&codec);
    input.close();
}

void VideoFrameReader::clearRun()
{
    for (auto& f : run)
        av_frame_free (&f.frame);
    run.clear();
    current = 0;
    cacheBytes = 0;
    haveFrame = false;
}

Status VideoFrameReader::open (const MediaLocation& location, const std::string& formatName, int streamIndex, int threads)
{
    release();
    if (Status s = openStreamDecoder (input, location, formatName, streamIndex, AVMEDIA_TYPE_VIDEO, threads, codec); s != noErr)
        return s;
    pending = av_frame_alloc();
    packet = av_packet_alloc();
    if (pending == nullptr || packet == nullptr)
        return memFullErr;
    converterThreads = threads;

    AVStream* st = input.context()->streams[streamIndex];
    stream = streamIndex;
    timeBase = av_q2d (st->time_base);
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    defaultDuration = rate.num > 0 ? av_q2d (av_inv_q (rate)) : 1.0 / 30.0;
    drained = endOfInput = decoderFinished = false;
    framesDecoded = 0;
    return noErr;
}

int VideoFrameReader::getWidth() const { return codec != nullptr ? codec->width : 0; }
int VideoFrameReader::getHeight() const { return codec != nullptr ? codec->height : 0; }

bool VideoFrameReader::receiveFrame()
{
    return receiveStreamFrame (input, codec, packet, stream, pending, endOfInput, drained);
}

bool VideoFrameReader::decodeIntoRun()
{
    if (decoderFinished || ! receiveFrame())
    {
        decoderFinished = true;
        return false;
    }
    AVFrame* decoded = av_frame_alloc();
    if (decoded == nullptr)
        return false;
    av_frame_move_ref (decoded, pending);
    ++framesDecoded;

    DecodedFrame f;
    f.frame = decoded;
    const int64_t pts = decoded->best_effort_timestamp;
    const double previousEnd = run.empty() ? 0.0 : run.back().time + run.back().duration;
    f.time = pts != AV_NOPTS_VALUE ? double (pts) * timeBase : previousEnd;
    f.duration = decoded->pkt_duration > 0 ? double (decoded->pkt_duration) * timeBase : defaultDuration;
    f.bytes = pictureBytes (decoded);
    cacheBytes += f.bytes;
    run.push_back (f);
    trimRun();
    return true;
}

void VideoFrameReader::trimRun()
{
    // The current frame and those decoded after it stay: they are what is shown and what comes next.
    while (cacheBytes > cacheLimit && current > 0)
    {
        cacheBytes -= run.front().bytes;
        av_frame_free (&run.front().frame);
        run.pop_front();
        --current;
    }
}

bool VideoFrameReader::decodeNext()
{
    if (codec == nullptr)
        return false;
    if (haveFrame && current + 1 < run.size())
    {
        ++current;
        return true;
    }
    if (! decodeIntoRun())
        return false;
    current = run.size() - 1;
    haveFrame = true;
    return true;
}

bool VideoFrameReader::findInRun (double seconds, size_t& index) const
{
    if (run.empty() || run.front().time > seconds + tolerance)
        return false;
    size_t i = run.size() - 1;
    while (run[i].time > seconds + tolerance)
        --i;
    // The frame starting last at or before the time is the one, unless the time lies beyond the
    // run's last frame: more frames may follow.
    if (i + 1 == run.size() && seconds + tolerance >= run[i].time + run[i].duration)
        return false;
    index = i;
    return true;
}

bool VideoFrameReader::holds (double seconds) const
{
    size_t index = 0;
    return findInRun (std::max (0.0, seconds), index);
}

bool VideoFrameReader::reaches (double seconds) const
{
    seconds = std::max (0.0, seconds);
    if (holds (seconds))
        return true;
    return codec != nullptr && ! run.empty() && ! decoderFinished && run.front().time <= seconds + tolerance
        && ! keyFrameBetween (run.back().time, seconds);
}

bool VideoFrameReader::selectInRun (double seconds)
{
    if (! findInRun (seconds, current))
        return false;
    haveFrame = true;
    return true;
}

void VideoFrameReader::setCacheLimit (size_t bytes)
{
    cacheLimit = bytes;
    trimRun();
}

bool VideoFrameReader::decodeUntil (double seconds)
{
    while (! selectInRun (seconds))
    {
        if (! run.empty())
        {
            // The time lies beyond every frame decoded: those before the last may go.
            current = run.size() - 1;
            haveFrame = true;
        }
        if (cancelled())
            return false;
        if (! decodeIntoRun())
            return haveFrame;   // the stream ended (or broke off) before the time: its last frame stays
        if (run.size() == 1 && run.front().time > seconds + tolerance)
        {
            current = 0;   // the first frame after a seek starts later: it is the first frame there is
            haveFrame = true;
            return true;
        }
    }
    return true;
}

bool VideoFrameReader::keyFrameBetween (double after, double seconds) const
{
    AVStream* st = input.context()->streams[stream];
    const int64_t target = int64_t (std::floor (seconds / timeBase));
    const int index = av_index_search_timestamp (st, target, AVSEEK_FLAG_BACKWARD);
    if (index < 0)
        return true;   // no index to tell: seeking is the safe way
    const AVIndexEntry* key = avformat_index_get_entry (st, index);
    return key == nullptr || double (key->timestamp) * timeBase > after + tolerance;
}

bool VideoFrameReader::seekTo (double seconds)
{
    if (codec == nullptr)
        return false;
    seconds = std::max (0.0, seconds);

    if (selectInRun (seconds))
        return true;

    // Past the run's end with no key frame in between: the decoder reads on from where it is (and a
    // decoder that ended there would end there again after a seek).
    if (! run.empty() && run.back().time <= seconds + tolerance && ! keyFrameBetween (run.back().time, seconds))
    {
        if (! decoderFinished)
            return decodeUntil (seconds);
        current = run.size() - 1;
        haveFrame = true;
        return true;
    }

    const int64_t target = int64_t (std::floor (seconds / timeBase));
    if (av_seek_frame (input.context(), stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame (input.context(), stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers (codec);
    drained = endOfInput = decoderFinished = false;
    clearRun();
    return decodeUntil (seconds);
}

namespace
{
void keepCallerMemory (void*, uint8_t*) {}
}

bool VideoFrameReader::prepareScaler (const AVFrame* frame, int width, int height)
{
    const int format = frame->format;
    if (scaler != nullptr && scalerSource[0] == frame->width && scalerSource[1] == frame->height
        && scalerSource[2] == format && scalerTarget[0] == width && scalerTarget[1] == height)
        return true;

    sws_freeContext (scaler);
    scaler = sws_alloc_context();
    if (scaler == nullptr)
        return false;
    // Slice threads let conversion keep pace with the frame-threaded decoder.
    av_opt_set_int (scaler, "srcw", frame->width, 0);
    av_opt_set_int (scaler, "srch", frame->height, 0);
    av_opt_set_int (scaler, "src_format", format, 0);
    av_opt_set_int (scaler, "dstw", width, 0);
    av_opt_set_int (scaler, "dsth", height, 0);
    av_opt_set_int (scaler, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int (scaler, "sws_flags", SWS_BILINEAR, 0);
    // The count is settled here: left to the library ("0"), a machine with one processor makes the
    // converter set up a single slice context next to its own, whose frames are never freed.
    const int threads = converterThreads > 0 ? converterThreads : std::max (1, av_cpu_count());
    av_opt_set_int (scaler, "threads", threads, 0);
    if (sws_init_context (scaler, nullptr, nullptr) < 0)
    {
        sws_freeContext (scaler);
        scaler = nullptr;
        return false;
    }
    scalerSource[0] = frame->width;
    scalerSource[1] = frame->height;
    scalerSource[2] = format;
    scalerTarget[0] = width;
    scalerTarget[1] = height;
    return true;
}

bool VideoFrameReader::convertInto (int width, int height, uint8_t* pixels, int stride)
{
    if (! haveFrame)
        return false;
    const AVFrame* frame = run[current].frame;
    if (width <= 0 || height <= 0 || frame->width <= 0 || frame->height <= 0 || stride < width * 4)
        return false;
    if (! prepareScaler (frame, width, height))
        return false;

    AVFrame* target = av_frame_alloc();
    if (target == nullptr)
        return false;
    target->format = AV_PIX_FMT_BGRA;
    target->width = width;
    target->height = height;
    target->data[0] = pixels;
    target->linesize[0] = stride;
    target->buf[0] = av_buffer_create (pixels, size_t (stride) * size_t (height), keepCallerMemory, nullptr, 0);
    const bool ok = target->buf[0] != nullptr && sws_scale_frame (scaler, target, frame) >= 0;
    av_frame_free (&target);
    return ok;
}

bool VideoFrameReader::convert (int width, int height, Picture& out)
{
    if (width <= 0 || height <= 0 || int64_t (width) * height > int64_t (16384) * 16384)
        return false;
    out.width = width;
    out.height = height;
    out.pixels.resize (size_t (width) * size_t (height) * 4);
    return convertInto (width, height, out.pixels.data(), width * 4);
}
} // namespace Movara
