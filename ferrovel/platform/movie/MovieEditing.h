#pragma once

#include "platform/movie/RuntimeMovie.h"

// Building and cutting movies: new tracks and media, segments of other movies' tracks, trimming to
// a range, and reading a media's samples as stored.
namespace Movara
{
/** A new, empty track at the end of the movie. */
Track newMovieTrack (Movie movie, int32_t width, int32_t height, float volume);
Status setTrackDimensions (Track track, int32_t width, int32_t height);
/** The new track's media, of the type and time scale given; empty until a segment is inserted. */
Media newTrackMedia (Track track, OSType mediaType, TimeScale timeScale);
Status copyTrackSettings (Track source, Track target);
/** Puts the source track's media from sourceIn for sourceDuration (source movie time) into the
    target track at targetIn. A new track takes one segment, at time 0. */
Status insertTrackSegment (Track source, Track target, TimeValue sourceIn, TimeValue sourceDuration, TimeValue targetIn);

/** Cuts the movie down to [start, start + duration) of its own time. */
Status trimMovie (Movie movie, TimeValue start, TimeValue duration);

/** Reads the media's sample that holds the media time (see MediaSampleReader). */
Status getMediaSample (Media media, TimeValue time, uint8_t* buffer, size_t maxBytes, size_t& bytes,
                       TimeValue& sampleTime, TimeValue& durationPerSample, int64_t& sampleCount);
} // namespace Movara
