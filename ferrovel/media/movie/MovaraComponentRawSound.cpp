/*
 * Copies the stored sound chunks of a movie to a file, without converting them. Each read starts
 * at the media time where the chunk before it ended, until the end-of-file status or an empty
 * chunk. The destination is replaced only if no step failed and at least one byte was written.
 */
#include "media/movie/MovaraComponent.h"

#include <cstdio>

#include "platform/files/FileTransfer.h"
#include "platform/movie/MediaSampleReader.h"
#include "platform/movie/MovieEditing.h"

using namespace Movara;

// Raw sound copy: the samples of a movie's first sound track written out byte for byte.

bool MovaraComponent::writeRawSoundTrack (Movie movie, const char* utf8Path)
{
    Media media = nullptr;
    SampleDescription description = firstSoundDescription (movie, media);
    if (description == nullptr || utf8Path == nullptr)
        return false;

    // Written beside the destination and moved into place only when whole.
    const File target (String::fromUTF8 (utf8Path));
    FileTransfer::SaveTemporary temporary (target);
    if (! temporary.isValid())
        return false;
    std::FILE* out = std::fopen (temporary.getFile().getFullPathName().toRawUTF8(), "w+b");
    if (out == nullptr)
        return false;

    const size_t maxBytes = (size_t) description->maxChunkBytes * (size_t) description->chunkCount;
    std::vector<uint8_t> chunk (maxBytes);
    bool ok = maxBytes > 0;
    int64 written = 0;
    for (TimeValue time = 0; ok;)
    {
        size_t bytes = 0;
        TimeValue sampleTime = 0, durationPerSample = 0;
        int64_t sampleCount = 0;
        const Status s = getMediaSample (media, time, chunk.data(), maxBytes, bytes, sampleTime, durationPerSample, sampleCount);
        if (s == eofErr || (s == noErr && bytes == 0))
            break;
        if (s != noErr || std::fwrite (chunk.data(), 1, bytes, out) != bytes)
            ok = false;
        written += (int64) bytes;
        // Steps over the whole chunk: 10 samples of 1152 units read at 2000 continue at 2000 +
        // 11520 = 13520.
        time = sampleTime + durationPerSample * sampleCount;
    }
    ok = (std::fflush (out) == 0) && ok;
    // fclose stands first in the chain so that the file is closed even when ok is already false.
    ok = (std::fclose (out) == 0) && ok && written > 0;
    return ok && temporary.replaceDestination();
}
