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
VideoFrameReader::VideoFrameReader() = default;

VideoFrameReader::~VideoFrameReader()
{
    release();
}

void VideoFrameReader::release()
{
    sws_freeContext (scaler);
    scaler = nullptr;
    av_packet_free (&packet);
    av_frame_free (&pending);
    av_frame_free (&lookahead);
    av_frame_free (&frame);
    avcodec_free_context (&codec);
    input.close();
    haveFrame = lookaheadValid = false;
}

Status VideoFrameReader::open (const MediaLocation& location, const std::string& formatName, int streamIndex, int threads)
{
    release();
    if (Status s = openStreamDecoder (input, location, formatName, streamIndex, AVMEDIA_TYPE_VIDEO, threads, codec); s != noErr)
        return s;
    frame = av_frame_alloc();
    pending = av_frame_alloc();
    lookahead = av_frame_alloc();
    packet = av_packet_alloc();
    if (frame == nullptr || pending == nullptr || lookahead == nullptr || packet == nullptr)
        return memFullErr;
    converterThreads = threads;

    AVStream* st = input.context()->streams[streamIndex];
    stream = streamIndex;
    timeBase = av_q2d (st->time_base);
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    defaultDuration = rate.num > 0 ? av_q2d (av_inv_q (rate)) : 1.0 / 30.0;
    drained = endOfInput = false;
    return noErr;
}

int VideoFrameReader::getWidth() const { return codec != nullptr ? codec->width : 0; }
int VideoFrameReader::getHeight() const { return codec != nullptr ? codec->height : 0; }

bool VideoFrameReader::receiveFrame()
{
    return receiveStreamFrame (input, codec, packet, stream, pending, endOfInput, drained);
}

bool VideoFrameReader::decodeNext()
{
    if (codec == nullptr)
        return false;

    if (lookaheadValid)
    {
        std::swap (frame, lookahead);
        av_frame_unref (lookahead);
        frameTime = lookaheadTime;
        frameDuration = lookaheadDuration;
        lookaheadValid = false;
        haveFrame = true;
        return true;
    }

    if (! receiveFrame())
        return false;

    std::swap (frame, pending);
    av_frame_unref (pending);
    const int64_t pts = frame->best_effort_timestamp;
    const double previousEnd = haveFrame ? frameTime + frameDuration : 0.0;
    frameTime = pts != AV_NOPTS_VALUE ? double (pts) * timeBase : previousEnd;
    frameDuration = frame->pkt_duration > 0 ? double (frame->pkt_duration) * timeBase : defaultDuration;
    haveFrame = true;
    return true;
}

bool VideoFrameReader::seekTo (double seconds)
{
    if (codec == nullptr)
        return false;

    const int64_t target = int64_t (std::floor (std::max (0.0, seconds) / timeBase));
    if (av_seek_frame (input.context(), stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame (input.context(), stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers (codec);
    drained = endOfInput = false;
    haveFrame = lookaheadValid = false;
    av_frame_unref (lookahead);

    if (! decodeNext())
        return false;

    // Decode on while the time lies beyond the current frame; a frame that starts after the time is
    // kept back so that playing on from here loses no frame.
    constexpr double tolerance = 1e-9;
    while (frameTime + frameDuration <= seconds + tolerance)
    {
        std::swap (frame, lookahead);
        const double keptTime = frameTime, keptDuration = frameDuration;
        if (! decodeNext())
        {
            std::swap (frame, lookahead);
            frameTime = keptTime;
            frameDuration = keptDuration;
            break;
        }
        if (frameTime > seconds + tolerance)
        {
            std::swap (frame, lookahead);
            lookaheadTime = frameTime;
            lookaheadDuration = frameDuration;
            lookaheadValid = true;
            frameTime = keptTime;
            frameDuration = keptDuration;
            break;
        }
        av_frame_unref (lookahead);
    }
    haveFrame = true;
    return true;
}

namespace
{
void keepCallerMemory (void*, uint8_t*) {}
}

bool VideoFrameReader::prepareScaler (int width, int height)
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
    if (! haveFrame || width <= 0 || height <= 0 || frame->width <= 0 || frame->height <= 0 || stride < width * 4)
        return false;
    if (! prepareScaler (width, height))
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
