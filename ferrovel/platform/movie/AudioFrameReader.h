#pragma once

#include <string>

#include "platform/movie/MediaInput.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct AVAudioFifo;

namespace Movara
{
/** Decodes one sound stream and resamples it to a chosen rate, channel count and sample format
    (an FFmpeg AVSampleFormat). Owns its demuxer; used from one thread at a time. */
class AudioFrameReader
{
public:
    AudioFrameReader();
    ~AudioFrameReader();

    AudioFrameReader (const AudioFrameReader&) = delete;
    AudioFrameReader& operator= (const AudioFrameReader&) = delete;

    /** outputRate 0 keeps the stream's rate, outputChannels 0 its channel count. */
    Status open (const MediaLocation& location, const std::string& formatName, int streamIndex,
                 int outputRate, int outputChannels, int outputSampleFormat);

    int getOutputRate() const { return rate; }
    int getOutputChannels() const { return channels; }

    /** Continues from the given time in seconds (the stream's own frames before it are dropped). */
    bool seekTo (double seconds);

    /** Reads up to maxFrames frames into planes (one per channel for planar formats, one for
        interleaved); gives the number read, 0 at the end, negative on a decoding failure. */
    int read (uint8_t* const* planes, int maxFrames);

private:
    bool decodeMore();
    bool convertIntoFifo (const uint8_t** in, int inFrames);
    void release();

    MediaInput input;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1, rate = 0, channels = 0, sampleFormat = 0;
    double timeBase = 0;
    int64_t framesToSkip = 0;
    double pendingTarget = 0;
    bool drained = false, endOfInput = false, failed = false, flushed = false;
};
} // namespace Movara
