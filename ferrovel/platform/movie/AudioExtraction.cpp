/*
 * Hands out a movie's sound as interleaved 32-bit PCM through a session object. Begin records the
 * first sound track's source and a default float format, which SetProperty may replace until the
 * first successful opening of the reader. FillBuffer opens the reader on demand, then pulls frames
 * from it while counting down the length of the source range. The caller owns the session and
 * gives it back with End.
 */
#include "platform/movie/AudioExtraction.h"

#include <cmath>
#include <cstring>

#include "platform/movie/AudioFrameReader.h"

extern "C"
{
#include <libavutil/samplefmt.h>
}

namespace Movara
{
// Constructor and destructor are defined here because the unique_ptr member needs the complete
// AudioFrameReader, which the header only declares.
AudioExtractionRecord::AudioExtractionRecord() = default;
AudioExtractionRecord::~AudioExtractionRecord() = default;

namespace
{
// Exactly one of float and signed integer must be set, and the frame size must match the channels:
// stereo needs 4 * 2 = 8 bytes.
bool isSupported (const AudioStreamBasicDescription& d)
{
    using namespace AudioFormatFlag;
    const bool floats = (d.formatFlags & isFloat) != 0;
    const bool ints = (d.formatFlags & isSignedInteger) != 0;
    return d.formatID == Code::linearPCM && d.bitsPerChannel == 32 && floats != ints
        && (d.formatFlags & isNonInterleaved) == 0 && d.sampleRate >= 1.0 && d.sampleRate <= 768000.0
        && d.channelsPerFrame >= 1 && d.channelsPerFrame <= 64 && d.bytesPerFrame == 4 * d.channelsPerFrame;
}
} // namespace

Status movieAudioExtractionBegin (Movie movie, uint32_t, AudioExtraction& session)
{
    // Cleared first, so the caller holds a null session after any failure.
    session = nullptr;
    if (movie == nullptr)
        return invalidMovie;
    Track track = getMovieIndTrackType (movie, 1, Code::sound);
    if (track == nullptr || track->source.streamIndex < 0 || track->media.descriptions.empty())
        return invalidTrack;

    auto s = std::make_unique<AudioExtractionRecord>();
    s->source = track->source;
    const AudioStreamBasicDescription& stored = track->media.descriptions.front().audio;
    AudioStreamBasicDescription& d = s->description;
    d.sampleRate = stored.sampleRate;
    d.channelsPerFrame = stored.channelsPerFrame;
    d.formatID = Code::linearPCM;
    d.formatFlags = AudioFormatFlag::isFloat | AudioFormatFlag::isPacked;
    d.bitsPerChannel = 32;
    d.framesPerPacket = 1;
    d.bytesPerFrame = d.bytesPerPacket = 4 * d.channelsPerFrame;
    session = s.release();
    return noErr;
}

Status movieAudioExtractionGetProperty (AudioExtraction session, OSType propClass, OSType propID, size_t size,
                                        void* value, size_t* sizeUsed)
{
    if (session == nullptr || value == nullptr)
        return paramErr;
    if (propClass != Code::audioExtractionClass || propID != Code::audioStreamDescription)
        return propertyNotSupported;
    if (size < sizeof (AudioStreamBasicDescription))
        return paramErr;
    std::memcpy (value, &session->description, sizeof (AudioStreamBasicDescription));
    if (sizeUsed != nullptr)
        *sizeUsed = sizeof (AudioStreamBasicDescription);
    return noErr;
}

Status movieAudioExtractionSetProperty (AudioExtraction session, OSType propClass, OSType propID, size_t size,
                                        const void* value)
{
    if (session == nullptr || value == nullptr || size != sizeof (AudioStreamBasicDescription))
        return paramErr;
    if (propClass != Code::audioExtractionClass || propID != Code::audioStreamDescription)
        return propertyNotSupported;
    if (session->reader != nullptr)
        return paramErr;   // the format is fixed once reading began
    // Copied out and checked before it is stored, so a refused format leaves the session's
    // description unchanged.
    AudioStreamBasicDescription d;
    std::memcpy (&d, value, sizeof (d));
    if (! isSupported (d))
        return badFormatErr;
    session->description = d;
    return noErr;
}

Status movieAudioExtractionFillBuffer (AudioExtraction session, uint32_t& numberFrames, AudioBufferList* list,
                                       uint32_t& flags)
{
    // numberFrames carries the request in and the result out; it is read before being zeroed so
    // that every error return reports no frames.
    const uint32_t wanted = numberFrames;
    numberFrames = 0;
    flags = 0;
    if (session == nullptr || list == nullptr || list->numberBuffers != 1 || list->buffers[0].data == nullptr)
        return paramErr;
    const AudioStreamBasicDescription& d = session->description;
    AudioBuffer& buffer = list->buffers[0];
    if (buffer.numberChannels != d.channelsPerFrame)
        return paramErr;

    // Opening waits for the first fill so that the format can still be set after Begin. The reader
    // is stored only once open and seek have succeeded, so after a failure the next fill starts
    // afresh.
    if (session->reader == nullptr)
    {
        auto reader = std::make_unique<AudioFrameReader>();
        const int format = (d.formatFlags & AudioFormatFlag::isFloat) != 0 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S32;
        const int rate = int (std::lround (d.sampleRate));
        if (Status s = reader->open (session->source.location, session->source.formatName, session->source.streamIndex,
                                     rate, int (d.channelsPerFrame), format); s != noErr)
            return s;
        if (session->source.start > 0 && ! reader->seekTo (session->source.start))
            return ioErr;
        // The limit counts frames at the output rate: 2.5 s at 48000 Hz gives 120000. A negative
        // length leaves framesLeft at -1, meaning read to the end of the stream.
        if (session->source.length >= 0)
            session->framesLeft = std::llround (session->source.length * rate);
        session->reader = std::move (reader);
    }

    // Capacity comes from dataByteSize: 4096 bytes of 8-byte frames hold 512, however many were
    // asked for.
    uint32_t frames = std::min<uint32_t> (wanted, buffer.dataByteSize / d.bytesPerFrame);
    if (session->framesLeft >= 0)
        frames = uint32_t (std::min<int64_t> (frames, session->framesLeft));

    int got = 0;
    if (frames > 0 && ! session->finished)
    {
        uint8_t* planes[1] = { static_cast<uint8_t*> (buffer.data) };
        got = session->reader->read (planes, int (frames));
        if (got < 0)
            return codecErr;
    }
    if (session->framesLeft >= 0)
        session->framesLeft -= got;
    // The reader comes back short only when its input has ended or failed, so a short read
    // finishes the session. Later fills then succeed with 0 frames and the completed flag.
    if (uint32_t (got) < frames || session->framesLeft == 0)
        session->finished = true;

    numberFrames = uint32_t (got);
    // This overwrites the capacity with the bytes filled; a caller reusing the list must restore
    // dataByteSize before the next fill.
    buffer.dataByteSize = uint32_t (got) * d.bytesPerFrame;
    if (session->finished)
        flags |= AudioExtractionFlag::completed;
    return noErr;
}

Status movieAudioExtractionEnd (AudioExtraction session)
{
    if (session == nullptr)
        return paramErr;
    delete session;
    return noErr;
}
} // namespace Movara
