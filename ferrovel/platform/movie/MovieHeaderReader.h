#pragma once

#include "platform/movie/MediaInput.h"

namespace Movara
{
/** The movie's own time scale and duration from the QuickTime movie header ('moov'/'mvhd'), which
    the demuxer does not expose. */
struct MovieHeader
{
    TimeScale timeScale = 0;
    TimeValue duration = 0;
};

/** False when the location holds no readable movie header. */
bool readMovieHeader (const MediaLocation& location, MovieHeader& header);
} // namespace Movara
