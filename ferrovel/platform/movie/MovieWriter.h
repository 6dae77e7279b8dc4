#pragma once

#include <string>

#include "platform/movie/RuntimeMovie.h"

namespace Movara
{
/** Saves the movie as a QuickTime file that holds all its media: every track's segment copied
    packet for packet from its source (no re-encoding), in the movie's time scale. Pictures start at
    the key frame before the segment, with an edit list hiding the frames before it; PCM sound is cut
    to the sample. Written to a temporary file beside the destination and renamed over it only when
    complete, so a failed save leaves any file already there untouched (the temporary is hidden,
    locked while written and removed on failure; one left by a killed save is removed by the next
    save or copy into the folder: FileTransfer::SaveTemporary). A movie of which not one
    sample can be read (a damaged file's index pointing nowhere) is not saved: invalidMovie.
    The output streams take the parameters the movie's load analysed (TrackSource::parameters) when
    the source's header still agrees with them, so the source is read without decoding any of it;
    otherwise (none kept, a header that does not tell, a file replaced since) it is analysed again.
    Either way the file is the same. */
Status writeMovieFile (Movie movie, const std::string& path);
} // namespace Movara
