#pragma once

#include <cstddef>

#include "platform/movie/MediaInput.h"

struct AVPacket;

namespace Movara
{
struct TrackSource;

/** Reads a media's samples by media time, one compressed packet at a time, exactly as stored.
    Sequential reads continue where the last one ended without seeking. */
class MediaSampleReader
{
public:
    MediaSampleReader();
    ~MediaSampleReader();

    Status open (const TrackSource& source);

    /** The packet that holds the media time (in the stream's own time units): its bytes, start
        time, duration and sample count (always 1). eofErr past the last packet; paramErr when the
        packet is larger than maxBytes. */
    Status read (int64_t time, uint8_t* buffer, size_t maxBytes, size_t& bytes, int64_t& sampleTime,
                 int64_t& durationPerSample, int64_t& sampleCount);

private:
    Status nextPacket();

    MediaInput input;
    AVPacket* packet = nullptr;
    int stream = -1;
    int64_t nextTime = -1;
};

constexpr Status eofErr = -39;
} // namespace Movara
