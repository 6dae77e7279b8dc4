#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/movie/DataReference.h"
#include "platform/movie/MediaInput.h"
#include "platform/movie/VideoFrameReader.h"

// The runtime's C interface: movies, their tracks and media, sample descriptions, the display box and
// pictures. A movie is measured once when it is made; pictures and sound are decoded by readers that
// open the same location again, so a movie can be used from any one thread at a time.
namespace Movara
{
struct MovieRecord;
struct TrackRecord;
struct MediaRecord;

/** One sample description of a media: its format code and, for sound, its audio description. */
struct SampleDescriptionRecord
{
    OSType format = 0;
    bool isSound = false;
    AudioStreamBasicDescription audio;
    int width = 0, height = 0;
    /** A chunk of samples read at once is at most maxChunkBytes x chunkCount bytes. */
    int32_t maxChunkBytes = 0, chunkCount = 0;
};
using SampleDescription = const SampleDescriptionRecord*;

class MediaSampleReader;

struct MediaRecord
{
    MediaRecord();
    ~MediaRecord();

    TrackRecord* track = nullptr;
    OSType handlerType = 0;
    TimeScale timeScale = 0;
    TimeValue duration = 0;
    int64_t sampleCount = -1;   // counted on first request when the container does not say
    std::vector<SampleDescriptionRecord> descriptions;
    std::unique_ptr<MediaSampleReader> sampleReader;   // kept between sequential sample reads
};

/** Where a track's samples come from: a stream of a location, from a start for a length (seconds of
    that stream's own time; a negative length runs to its end). Edits only change start and length. */
struct TrackSource
{
    MediaLocation location;
    std::string formatName;
    int streamIndex = -1;
    double start = 0;
    double length = -1;
    /** The stream's parameters as the movie's load analysed them (null when not known), so that a
        save copying the stream need not decode its first packets again. */
    StreamParameters parameters;
};

struct TrackRecord
{
    MovieRecord* movie = nullptr;
    TrackSource source;       // no stream for a new track until a segment is inserted
    float volume = 1.0f;
    TimeValue duration = 0;   // in the movie's time scale
    int width = 0, height = 0;
    MediaRecord media;
};

struct MovieRecord
{
    MediaLocation location;
    std::string formatName;
    TimeScale timeScale = 600;
    TimeValue duration = 0;
    Rect naturalBounds;
    Rect box;
    bool active = false;
    std::vector<std::unique_ptr<TrackRecord>> tracks;
};

using Movie = MovieRecord*;
using Track = TrackRecord*;
using Media = MediaRecord*;

/** Where new movies draw; this runtime draws through its control only, so the port is recorded. */
void setCurrentDrawingPort (void* port);

/** One property of a new movie. */
struct MovieProperty
{
    OSType propClass = 0;
    OSType propID = 0;
    size_t propValueSize = 0;
    const void* propValueAddress = nullptr;
    Status propStatus = noErr;
};

/** The value of the data location property ('dloc', 'dref'). */
struct DataReferenceRecord
{
    Handle dataRef = nullptr;
    OSType dataRefType = 0;
};

Status newMovieFromProperties (size_t count, MovieProperty* properties, Movie& movie);
Status newMovieFromDataReference (Movie& movie, Handle dataRef, OSType dataRefType);
void disposeMovie (Movie movie);

/** A file opened for making a movie from it, by a path in the system's multi-byte text. */
struct FileSpec
{
    std::string path;
};
Status makeFileSpecFromPath (const char* path, FileSpec& fileSpec);
Status openMovieFile (const FileSpec& fileSpec, int16_t& refNum);
Status newMovieFromFile (Movie& movie, int16_t refNum);
Status closeMovieFile (int16_t refNum);

int32_t getMovieTrackCount (Movie movie);
/** Tracks are numbered from 1. */
Track getMovieIndTrack (Movie movie, int32_t index);
/** The index-th track (from 1) whose media is of the given type. */
Track getMovieIndTrackType (Movie movie, int32_t index, OSType mediaType);
Media getTrackMedia (Track track);
TimeValue getTrackDuration (Track track);

OSType getMediaHandlerType (Media media);
TimeScale getMediaTimeScale (Media media);
TimeValue getMediaDuration (Media media);
int64_t getMediaSampleCount (Media media);
int32_t getMediaSampleDescriptionCount (Media media);
/** Descriptions are numbered from 1; null for another number. */
SampleDescription getMediaSampleDescription (Media media, int32_t index);
Status getSampleDescriptionProperty (SampleDescription description, OSType propClass, OSType propID,
                                     size_t valueSize, void* value, size_t* sizeUsed);

TimeValue getMovieDuration (Movie movie);
TimeScale getMovieTimeScale (Movie movie);
void setMovieTimeScale (Movie movie, TimeScale scale);
void getMovieBox (Movie movie, Rect& box);
void setMovieBox (Movie movie, const Rect& box);
/** The natural bounds: the picture's own size, 0 by 0 for a movie without picture. */
void getMovieNaturalBounds (Movie movie, Rect& bounds);

/** The picture shown at the time, scaled to the movie's box. */
Status getMoviePicture (Movie movie, TimeValue time, Picture& picture);

} // namespace Movara
