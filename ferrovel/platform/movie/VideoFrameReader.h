#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/movie/MediaInput.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace Movara
{
/** A picture in 32-bit BGRA (byte order B, G, R, A; alpha opaque), rows packed. */
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    double time = -1.0;   // where the frame starts in the movie's time, in seconds; -1 when not known
};

/** Decodes one picture stream in presentation order and converts frames to BGRA of any size.
    Owns its demuxer; used from one thread at a time.

    The frames decoded since the last seek stay in a run, in presentation order, up to a memory
    bound (the oldest go first; the current frame and those after it always stay). Moving within
    the run decodes nothing; moving on past its end decodes forward from where the decoder is as
    long as no key frame lies in between; only other moves seek to the key frame before the time
    and decode forward from there. The decoder and the converter stay open throughout. */
class VideoFrameReader
{
public:
    /** The run's default memory bound: about twenty 1920x1080 frames. */
    static constexpr size_t defaultCacheBytes = size_t (64) << 20;

    VideoFrameReader();
    ~VideoFrameReader();

    VideoFrameReader (const VideoFrameReader&) = delete;
    VideoFrameReader& operator= (const VideoFrameReader&) = delete;

    /** See MediaInput::setInterruptFlag. */
    void setInterruptFlag (const std::atomic<bool>* flag) { input.setInterruptFlag (flag); }
    /** While the flag (owned by the caller, may be null) is set, seekTo decodes no further frame and
        returns false; the frames decoded until then stay in the run and remain exact. For work done
        ahead of need, which a real request must not wait for. */
    void setCancelFlag (const std::atomic<bool>* flag) { cancel = flag; }

    /** threads: decoder threads, 0 for as many as the machine has. */
    Status open (const MediaLocation& location, const std::string& formatName, int streamIndex, int threads = 0);

    /** Makes the frame after the current one current (the first frame after open); false at the
        end of the stream or on a broken stream. */
    bool decodeNext();

    /** Makes the current frame the one shown at the given time (the last frame that starts at or
        before it, or the first frame). False when no frame can be decoded. */
    bool seekTo (double seconds);

    /** True when the run holds the frame shown at the time: seekTo would decode nothing. */
    bool holds (double seconds) const;
    /** True when seekTo would need no seek: the run holds the frame, or the time lies past the run's
        start with no key frame after its last frame, so decoding goes on from where it stopped. */
    bool reaches (double seconds) const;

    bool hasFrame() const { return haveFrame; }
    double getFrameTime() const { return haveFrame ? run[current].time : 0.0; }
    double getFrameDuration() const { return haveFrame ? run[current].duration : 0.0; }

    /** Converts the current frame to BGRA of the given size; false without a frame. */
    bool convert (int width, int height, Picture& out);
    /** The same into caller memory with the given row stride. */
    bool convertInto (int width, int height, uint8_t* pixels, int stride);

    int getWidth() const;
    int getHeight() const;

    /** The run's memory bound in bytes; a smaller bound drops old frames at once. */
    void setCacheLimit (size_t bytes);
    /** The bytes of picture memory the run holds now. */
    size_t getCacheBytes() const { return cacheBytes; }
    /** Frames decoded since open: what a move cost. */
    int64_t getFramesDecoded() const { return framesDecoded; }

private:
    struct DecodedFrame
    {
        AVFrame* frame = nullptr;
        double time = 0, duration = 0;
        size_t bytes = 0;
    };

    bool receiveFrame();
    bool decodeIntoRun();
    bool decodeUntil (double seconds);
    bool findInRun (double seconds, size_t& index) const;
    bool selectInRun (double seconds);
    bool cancelled() const { return cancel != nullptr && cancel->load(); }
    bool keyFrameBetween (double after, double seconds) const;
    void clearRun();
    void trimRun();
    bool prepareScaler (const AVFrame* source, int width, int height);
    void release();

    MediaInput input;
    AVCodecContext* codec = nullptr;
    AVFrame* pending = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    int converterThreads = 0;
    int scalerSource[3] = {}, scalerTarget[2] = {};
    double timeBase = 0, defaultDuration = 0;

    std::deque<DecodedFrame> run;
    size_t current = 0;
    size_t cacheBytes = 0, cacheLimit = defaultCacheBytes;
    int64_t framesDecoded = 0;
    const std::atomic<bool>* cancel = nullptr;
    bool haveFrame = false, drained = false, endOfInput = false, decoderFinished = false;
};
} // namespace Movara
