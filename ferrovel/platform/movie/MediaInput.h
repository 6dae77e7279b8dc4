#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie/MovieRuntimeTypes.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVIOContext;
struct AVInputFormat;
struct AVStream;

namespace Movara
{
/** Where a movie's bytes are: a file, or bytes in memory with a name whose extension hints the format. */
struct MediaLocation
{
    std::string path;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::string nameHint;

    bool isInMemory() const { return bytes != nullptr; }
};

/** A stream's parameters as an analysis of the stream found them (decoded formats, delays and
    the like besides what the container's header says); shared read-only. */
using StreamParameters = std::shared_ptr<const AVCodecParameters>;

/** One opened demuxer over a location. Each user (measuring, pictures, playback, sound) opens its
    own, so instances never share decoding state across threads. Only the container families the
    runtime plays are accepted, and only when every sound and picture stream has a decoder and sane
    dimensions. */
class MediaInput
{
public:
    MediaInput();
    ~MediaInput();

    MediaInput (const MediaInput&) = delete;
    MediaInput& operator= (const MediaInput&) = delete;

    /** A flag that, once set, makes every blocking read of this input give up (so that the thread
        using it can be stopped at once). Set before open. */
    void setInterruptFlag (const std::atomic<bool>* flag) { interruptFlag = flag; }

    /** How an open learns its streams' parameters. The analysis decodes the first packets of
        every stream (for a 1080p movie, some tens of milliseconds); a user that holds the
        parameters of an earlier analysis of the same location (see keepParameters) reads the
        header only and checks them with headerAgrees. */
    enum class Analysis { analyse, headerOnly };

    /** Opens and checks; formatName forces a demuxer found by an earlier open. */
    Status open (const MediaLocation& location, const std::string& formatName = {}, Analysis analysis = Analysis::analyse);
    void close();

    AVFormatContext* context() const { return format; }
    /** The demuxer's name, for reopening the same location. */
    std::string getFormatName() const;
    /** True for the QuickTime family (mov, mp4, m4a). */
    bool isQuickTimeFamily() const;

    /** Streams that are tracks of the movie, in stream order (cover pictures and data are skipped). */
    std::vector<int> getTrackStreams() const;

    static bool isTrackStream (const AVStream* stream);

    /** A copy of the stream's parameters as this open found them; null when there is no such stream. */
    StreamParameters keepParameters (int stream) const;
    /** True when the stream's header says what the kept parameters say of the stream's coding
        (kind, codec, tag, size or rate and channels, codec set-up bytes): the same stream of the
        same file, so the kept parameters describe it. */
    bool headerAgrees (int stream, const AVCodecParameters& kept) const;

private:
    struct MemoryReader;

    Status openContext (const MediaLocation& location, const AVInputFormat* forced, Analysis analysis);
    Status checkStreams() const;

    static int checkInterrupt (void* self);

    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    const std::atomic<bool>* interruptFlag = nullptr;
    std::unique_ptr<MemoryReader> memory;
};
} // namespace Movara
