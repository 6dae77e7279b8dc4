#pragma once

#include <cstdint>
#include <exception>

// The movie runtime's basic types: four-character codes, time values, status codes and the error that
// the control and its movie object raise for a failure status.
namespace Movara
{
using OSType = uint32_t;
using TimeValue = int64_t;
using TimeScale = int32_t;
using Status = int32_t;

/** Four-character code as the runtime reads it, most significant byte first ('soun' is 0x736F756E). */
constexpr OSType fourCC (const char (&text)[5])
{
    return (OSType (uint8_t (text[0])) << 24) | (OSType (uint8_t (text[1])) << 16)
         | (OSType (uint8_t (text[2])) << 8) | OSType (uint8_t (text[3]));
}

namespace Code
{
constexpr OSType video = fourCC ("vide");
constexpr OSType sound = fourCC ("soun");
constexpr OSType none = fourCC ("none");
constexpr OSType standardController = 0x00737464;
constexpr OSType aliasDataRef = fourCC ("alis");
constexpr OSType handleDataRef = fourCC ("hndl");
constexpr OSType dataLocationClass = fourCC ("dloc");
constexpr OSType dataLocationDataRef = fourCC ("dref");
constexpr OSType movieInstantiationClass = fourCC ("mins");
constexpr OSType dontAskUnresolved = fourCC ("rdrn");
constexpr OSType asyncOK = fourCC ("asok");
constexpr OSType newMoviePropertyClass = fourCC ("mprp");
constexpr OSType active = fourCC ("actv");
constexpr OSType sampleDescriptionClass = fourCC ("sdes");
constexpr OSType audioExtractionClass = fourCC ("xaud");
constexpr OSType audioStreamDescription = fourCC ("asbd");
constexpr OSType mp3Format = fourCC (".mp3");
constexpr OSType linearPCM = fourCC ("lpcm");
} // namespace Code

enum StatusCode : Status
{
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    fnfErr = -43,
    ioErr = -36,
    invalidMovie = -2010,
    invalidTrack = -2009,
    invalidMedia = -2008,
    badImageDescription = -2001,
    cantFindHandler = -2003,
    couldNotResolveDataRef = -2000,
    invalidDataRef = -2039,
    invalidTime = -2015,
    invalidDuration = -2014,
    noMediaHandler = -2006,
    badDataRefIndex = -2050,
    propertyNotSupported = -2106,
    badFormatErr = -2057,
    codecErr = -8960,
    noMovieErr = -2048,
    componentNotInitialised = -2199
};

struct Rect
{
    int16_t top = 0, left = 0, bottom = 0, right = 0;
};

/** The runtime's 40-byte description of an audio stream. */
struct AudioStreamBasicDescription
{
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
};
static_assert (sizeof (AudioStreamBasicDescription) == 40, "the audio description is 40 bytes");

/** A failure status of the control or of its movie object, raised to the caller. */
class RuntimeError : public std::exception
{
public:
    explicit RuntimeError (Status s) : status (s) {}
    const char* what() const noexcept override { return "movie runtime failure"; }
    Status status;
};

/** Raises the status as a RuntimeError unless it is success. */
inline void raiseOnFailure (Status s)
{
    if (s != noErr)
        throw RuntimeError (s);
}
} // namespace Movara
