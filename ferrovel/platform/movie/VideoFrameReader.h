#pragma once

#include <cstdint>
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
};

/** Decodes one picture stream in presentation order and converts frames to BGRA of any size.
    Owns its demuxer; used from one thread at a time. */
class VideoFrameReader
{
public:
    VideoFrameReader();
    ~VideoFrameReader();

    VideoFrameReader (const VideoFrameReader&) = delete;
    VideoFrameReader& operator= (const VideoFrameReader&) = delete;

    /** See MediaInput::setInterruptFlag. */
    void setInterruptFlag (const std::atomic<bool>* flag) { input.setInterruptFlag (flag); }

    /** threads: decoder threads, 0 for as many as the machine has. */
    Status open (const MediaLocation& location, const std::string& formatName, int streamIndex, int threads = 0);

    /** Decodes the next frame; false at the end of the stream or on a broken stream. */
    bool decodeNext();

    /** Makes the current frame the one shown at the given time (the last frame that starts at or
        before it, or the first frame). False when no frame can be decoded. */
    bool seekTo (double seconds);

    bool hasFrame() const { return haveFrame; }
    double getFrameTime() const { return frameTime; }
    double getFrameDuration() const { return frameDuration; }

    /** Converts the current frame to BGRA of the given size; false without a frame. */
    bool convert (int width, int height, Picture& out);
    /** The same into caller memory with the given row stride. */
    bool convertInto (int width, int height, uint8_t* pixels, int stride);

    int getWidth() const;
    int getHeight() const;

private:
    bool receiveFrame();
    bool prepareScaler (int width, int height);
    void release();

    MediaInput input;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* pending = nullptr;
    AVFrame* lookahead = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    int converterThreads = 0;
    int scalerSource[3] = {}, scalerTarget[2] = {};
    double timeBase = 0, defaultDuration = 0;
    double frameTime = 0, frameDuration = 0;
    double lookaheadTime = 0, lookaheadDuration = 0;
    bool lookaheadValid = false;
    bool haveFrame = false, drained = false, endOfInput = false;
};
} // namespace Movara
