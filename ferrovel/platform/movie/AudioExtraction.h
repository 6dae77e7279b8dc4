#pragma once

#include <memory>

#include "platform/movie/RuntimeMovie.h"

namespace Movara
{
class AudioFrameReader;

/** One buffer of an audio buffer list: channels interleaved in it, and its size in bytes. */
struct AudioBuffer
{
    uint32_t numberChannels = 0;
    uint32_t dataByteSize = 0;
    void* data = nullptr;
};

struct AudioBufferList
{
    uint32_t numberBuffers = 0;
    AudioBuffer buffers[1];
};

namespace AudioFormatFlag
{
constexpr uint32_t isFloat = 0x1;
constexpr uint32_t isSignedInteger = 0x4;
constexpr uint32_t isPacked = 0x8;
constexpr uint32_t isNonInterleaved = 0x20;
constexpr uint32_t isAlignedHigh = 0x40;
} // namespace AudioFormatFlag

namespace AudioExtractionFlag
{
constexpr uint32_t completed = 0x1;
}

/** Reading a movie's mixed sound as PCM, within the movie's current range: 32-bit interleaved
    samples, signed integers or floats, at any rate and channel count. */
struct AudioExtractionRecord
{
    AudioExtractionRecord();
    ~AudioExtractionRecord();

    TrackSource source;
    AudioStreamBasicDescription description;
    std::unique_ptr<AudioFrameReader> reader;
    int64_t framesLeft = -1;
    bool finished = false;
};
using AudioExtraction = AudioExtractionRecord*;

Status movieAudioExtractionBegin (Movie movie, uint32_t flags, AudioExtraction& session);
/** Property class 'xaud', property 'asbd': the description of the samples the fill gives. */
Status movieAudioExtractionGetProperty (AudioExtraction session, OSType propClass, OSType propID, size_t size,
                                        void* value, size_t* sizeUsed);
Status movieAudioExtractionSetProperty (AudioExtraction session, OSType propClass, OSType propID, size_t size,
                                        const void* value);
/** Fills the one buffer with up to numberFrames frames; gives the frames filled and sets the
    completed flag at the end. */
Status movieAudioExtractionFillBuffer (AudioExtraction session, uint32_t& numberFrames, AudioBufferList* list,
                                       uint32_t& flags);
Status movieAudioExtractionEnd (AudioExtraction session);
} // namespace Movara
