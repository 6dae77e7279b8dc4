/*
 * Decodes one audio stream with FFmpeg and delivers it at a chosen rate, channel count and sample
 * format. read() asks decodeMore for sound until the FIFO holds enough; each decoded frame passes
 * through the resampler in convertIntoFifo, which also drops what lies before the start or seek
 * target. The FIFO evens out the decoder's frame sizes against the caller's requests. open() must
 * succeed before seekTo or read is used.
 */
#include "platform/movie/AudioFrameReader.h"
#include "platform/movie/StreamDecoding.h"

#include <algorithm>
#include <cmath>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace Movara
{
AudioFrameReader::AudioFrameReader() = default;

AudioFrameReader::~AudioFrameReader()
{
    release();
}

void AudioFrameReader::release()
{
    // The FFmpeg free functions that take an address also null the pointer; av_audio_fifo_free
    // does not, so fifo is cleared by hand to keep a repeated release harmless.
    swr_free (&resampler);
    if (fifo != nullptr)
        av_audio_fifo_free (fifo);
    fifo = nullptr;
    av_packet_free (&packet);
    av_frame_free (&frame);
    avcodec_free_context (&codec);
    input.close();
}

Status AudioFrameReader::open (const MediaLocation& location, const std::string& formatName, int streamIndex,
                               int outputRate, int outputChannels, int outputSampleFormat)
{
    release();
    // Sound decodes on the calling thread alone.
    if (Status s = openStreamDecoder (input, location, formatName, streamIndex, AVMEDIA_TYPE_AUDIO, 1, codec); s != noErr)
        return s;
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (frame == nullptr || packet == nullptr)
        return memFullErr;

    stream = streamIndex;
    timeBase = av_q2d (input.context()->streams[streamIndex]->time_base);
    rate = outputRate > 0 ? outputRate : codec->sample_rate;
    channels = outputChannels > 0 ? outputChannels : codec->ch_layout.nb_channels;
    sampleFormat = outputSampleFormat;

    AVChannelLayout inLayout {}, outLayout {};
    // A stream may give only a channel count without saying which speakers are meant; the default
    // layout for that count lets the resampler still mix to the output channels.
    if (av_channel_layout_check (&codec->ch_layout) && codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy (&inLayout, &codec->ch_layout);
    else
        av_channel_layout_default (&inLayout, codec->ch_layout.nb_channels);
    av_channel_layout_default (&outLayout, channels);
    const int made = swr_alloc_set_opts2 (&resampler, &outLayout, AVSampleFormat (sampleFormat), rate,
                                          &inLayout, codec->sample_fmt, codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit (&inLayout);
    av_channel_layout_uninit (&outLayout);
    if (made < 0 || swr_init (resampler) < 0)
        return codecErr;
    fifo = av_audio_fifo_alloc (AVSampleFormat (sampleFormat), channels, 4096);
    if (fifo == nullptr)
        return memFullErr;

    drained = endOfInput = failed = flushed = false;
    framesToSkip = -1;   // sound before the movie's time 0 (an edit list's priming) is not heard
    pendingTarget = 0;
    return noErr;
}

bool AudioFrameReader::seekTo (double seconds)
{
    if (codec == nullptr)
        return false;
    seconds = std::max (0.0, seconds);
    // The target is in stream ticks: 1.5 s with a time base of 1/48000 is 72000. Seeking backward
    // lands at or before it, and the surplus is dropped after decoding. If that seek fails, the
    // start of the file is tried.
    const int64_t target = int64_t (std::floor (seconds / timeBase));
    if (av_seek_frame (input.context(), stream, target, AVSEEK_FLAG_BACKWARD) < 0
        && av_seek_frame (input.context(), stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
        return false;
    // Decoder, resampler and FIFO each hold sound from the old position, which would otherwise be
    // heard after the seek.
    avcodec_flush_buffers (codec);
    swr_init (resampler);
    av_audio_fifo_reset (fifo);
    drained = endOfInput = failed = flushed = false;
    framesToSkip = -1;   // set from the first decoded frame's time
    pendingTarget = seconds;
    return true;
}

bool AudioFrameReader::convertIntoFifo (const uint8_t** in, int inFrames)
{
    // This is an upper bound that includes samples the resampler has kept back; swr_convert may
    // give fewer.
    const int room = swr_get_out_samples (resampler, inFrames);
    if (room < 0)
        return false;
    if (room == 0)
        return true;
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples (&out, nullptr, channels, room, AVSampleFormat (sampleFormat), 0) < 0)
        return false;
    const int got = swr_convert (resampler, out, room, in, inFrames);
    bool ok = got >= 0;
    if (got > 0)
    {
        int first = 0;
        if (framesToSkip > 0)   // frames before a seek's target are dropped
        {
            // With 1500 frames to skip and 1024 converted, all are dropped and 476 remain; the
            // next 1024 lose 476 and the other 548 are written.
            first = int (std::min<int64_t> (framesToSkip, got));
            framesToSkip -= first;
        }
        if (first < got)
        {
            const bool planar = av_sample_fmt_is_planar (AVSampleFormat (sampleFormat)) != 0;
            // Interleaved formats have one plane holding whole frames, so stereo float steps 8
            // bytes per frame; planar formats step one sample in each channel's plane.
            const int unit = av_get_bytes_per_sample (AVSampleFormat (sampleFormat)) * (planar ? 1 : channels);
            void* from[64];
            for (int i = 0; i < (planar ? channels : 1) && i < 64; ++i)
                from[i] = out[i] + first * unit;
            ok = av_audio_fifo_write (fifo, from, got - first) == got - first;
        }
    }
    // The samples and the pointer array are separate allocations, and out[0] must go first while
    // the array still exists.
    av_freep (&out[0]);
    av_freep (&out);
    return ok;
}

bool AudioFrameReader::decodeMore()
{
    if (receiveStreamFrame (input, codec, packet, stream, frame, endOfInput, drained))
    {
        if (framesToSkip < 0)
        {
            const int64_t pts = frame->best_effort_timestamp;
            const double start = pts != AV_NOPTS_VALUE ? double (pts) * timeBase : 0.0;
            // Counted at the output rate: a target of 2.0 s and a first frame at 1.98 s give 960
            // frames at 48000 Hz. A frame that starts after the target skips nothing.
            framesToSkip = std::max<int64_t> (0, int64_t (std::llround ((pendingTarget - start) * rate)));
        }
        const bool ok = convertIntoFifo ((const uint8_t**) frame->extended_data, frame->nb_samples);
        av_frame_unref (frame);
        failed = ! ok;
        return ok;
    }
    // The decoder is done: what the resampler still holds is the last of the sound.
    if (! flushed)
    {
        // Set before the flush so that it happens once; the next call returns false, which ends
        // the loop in read().
        flushed = true;
        failed = ! convertIntoFifo (nullptr, 0);
        return ! failed;
    }
    return false;
}

int AudioFrameReader::read (uint8_t* const* planes, int maxFrames)
{
    if (codec == nullptr || maxFrames < 0)
        return -1;

    // A frame dropped whole still returns true, so the loop goes on although the FIFO did not
    // grow.
    while (av_audio_fifo_size (fifo) < maxFrames && ! failed && decodeMore())
    {
    }
    // After a failure, sound already converted is delivered first; the error shows only once the
    // FIFO is empty.
    if (failed && av_audio_fifo_size (fifo) == 0)
        return -1;
    return av_audio_fifo_read (fifo, (void**) planes, std::min (maxFrames, av_audio_fifo_size (fifo)));
}
} // namespace Movara
