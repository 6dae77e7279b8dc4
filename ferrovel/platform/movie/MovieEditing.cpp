/*
 * Builds and cuts movies by changing descriptions in memory; no samples are copied. A segment is a
 * start and a length in seconds within the source stream, so inserting and trimming only move
 * those two numbers and recompute durations in the movie's time scale. A target is built in order:
 * newMovieTrack, newTrackMedia for its type, then insertTrackSegment, which checks that type.
 * getMediaSample reads stored packets through a reader kept with the media.
 */
#include "platform/movie/MovieEditing.h"

#include <algorithm>
#include <cmath>

#include "platform/movie/MediaSampleReader.h"

namespace Movara
{
Track newMovieTrack (Movie movie, int32_t width, int32_t height, float volume)
{
    // The limit of 32767 lets insertTrackSegment store the size in the movie's 16-bit bounds.
    if (movie == nullptr || width < 0 || height < 0 || width > 32767 || height > 32767)
        return nullptr;
    auto t = std::make_unique<TrackRecord>();
    t->movie = movie;
    t->width = width;
    t->height = height;
    t->volume = volume;
    // The media lives inside its track record and points back to it. The record is on the heap, so
    // both addresses survive growth of the track list.
    t->media.track = t.get();
    movie->tracks.push_back (std::move (t));
    return movie->tracks.back().get();
}

Status setTrackDimensions (Track track, int32_t width, int32_t height)
{
    if (track == nullptr)
        return invalidTrack;
    if (width < 0 || height < 0 || width > 32767 || height > 32767)
        return paramErr;
    track->width = width;
    track->height = height;
    return noErr;
}

Media newTrackMedia (Track track, OSType mediaType, TimeScale timeScale)
{
    if (track == nullptr || timeScale <= 0 || (mediaType != Code::video && mediaType != Code::sound))
        return nullptr;
    track->media.handlerType = mediaType;
    track->media.timeScale = timeScale;
    track->media.duration = 0;
    track->media.sampleCount = 0;
    track->media.descriptions.clear();
    return &track->media;
}

Status copyTrackSettings (Track source, Track target)
{
    if (source == nullptr || target == nullptr)
        return invalidTrack;
    target->volume = source->volume;
    return noErr;
}

Status insertTrackSegment (Track source, Track target, TimeValue sourceIn, TimeValue sourceDuration, TimeValue targetIn)
{
    if (source == nullptr || target == nullptr || source->source.streamIndex < 0)
        return invalidTrack;
    if (target->source.streamIndex >= 0 || targetIn != 0)
        return paramErr;   // one segment, at the start of a new track
    if (target->media.handlerType != source->media.handlerType)
        return invalidMedia;
    const double scale = source->movie->timeScale;
    if (sourceIn < 0 || sourceDuration <= 0 || sourceIn + sourceDuration > source->movie->duration)
        return invalidDuration;

    // With a source scale of 600, sourceIn 300, sourceDuration 1200 and a source start of 2.0 s,
    // the target starts at 2.5 s and lasts 2.0 s. In a target movie of scale 1000 its duration
    // becomes 2000.
    target->source = source->source;
    target->source.start = source->source.start + double (sourceIn) / scale;
    target->source.length = double (sourceDuration) / scale;
    target->media.sampleCount = source->media.sampleCount;
    target->media.duration = source->media.duration;
    // Replaces the scale given to newTrackMedia, since the copied duration counts in the source
    // media's units.
    target->media.timeScale = source->media.timeScale;
    target->media.descriptions = source->media.descriptions;

    Movie movie = target->movie;
    target->duration = TimeValue (std::llround (target->source.length * movie->timeScale));
    movie->duration = std::max (movie->duration, target->duration);
    // The first video segment sets the movie's size; later ones find it set and leave it alone.
    if (target->media.handlerType == Code::video && movie->naturalBounds.right == 0)
    {
        movie->naturalBounds.right = int16_t (target->width);
        movie->naturalBounds.bottom = int16_t (target->height);
        movie->box = movie->naturalBounds;
    }
    return noErr;
}

Status trimMovie (Movie movie, TimeValue start, TimeValue duration)
{
    if (movie == nullptr)
        return invalidMovie;
    if (start < 0 || duration <= 0 || start >= movie->duration)
        return invalidDuration;
    // A range running past the end is shortened: start 800 and duration 500 in a movie of 1000
    // units leave 200.
    duration = std::min (duration, movie->duration - start);

    const double scale = movie->timeScale;
    for (auto& t : movie->tracks)
    {
        t->source.start += double (start) / scale;
        // A negative length means none is set, so the track's own duration tells what is left
        // after the start.
        const double available = t->source.length >= 0 ? t->source.length - double (start) / scale
                                                         : double (t->duration - start) / scale;
        // A track that ends before the start is left with length 0, not a negative one.
        t->source.length = std::max (0.0, std::min (available, double (duration) / scale));
        t->duration = TimeValue (std::llround (t->source.length * scale));
    }
    movie->duration = duration;
    return noErr;
}

Status getMediaSample (Media media, TimeValue time, uint8_t* buffer, size_t maxBytes, size_t& bytes,
                       TimeValue& sampleTime, TimeValue& durationPerSample, int64_t& sampleCount)
{
    bytes = 0;
    sampleTime = durationPerSample = 0;
    sampleCount = 0;
    if (media == nullptr || media->track == nullptr)
        return invalidMedia;

    if (media->sampleReader == nullptr)
    {
        auto reader = std::make_unique<MediaSampleReader>();
        if (Status s = reader->open (media->track->source); s != noErr)
            return s;
        // Stored only once open succeeded, so a failed open is tried again by the next call. Later
        // calls reuse the reader, which lets sequential reads go on without a seek.
        media->sampleReader = std::move (reader);
    }
    return media->sampleReader->read (time, buffer, maxBytes, bytes, sampleTime, durationPerSample, sampleCount);
}
} // namespace Movara
