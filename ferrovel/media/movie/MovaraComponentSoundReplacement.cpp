/*
 * Takes the sound out of a movie, or joins a new sound to an existing picture track. Extraction
 * has the runtime deliver interleaved 32-bit pairs, which go slice by slice through a 16-bit WAV
 * writer into a temporary file. Replacement opens the sound as a movie in the control, adds the
 * source movie's video track to it and saves the result, which stays open as the current movie.
 */
#include "media/movie/MovaraComponent.h"

#include "media/movie/WavWriter.h"
#include "platform/files/FileTransfer.h"
#include "platform/movie/AudioExtraction.h"
#include "platform/movie/MovieEditing.h"

using namespace Movara;

// Sound extraction and replacement: a movie's sound written out as a WAV file, and a movie made
// of a new sound and the picture track of the movie it came from.

namespace
{
// Bounds the memory used for a long movie: a full slice of two channels at 4 bytes a value takes
// 80,000,000 bytes.
constexpr int64 sliceFrames = 10000000;
// Counts single values, not frames: 2000 values are 1000 left and right pairs. It must stay even,
// or a pair would be split between blocks.
constexpr int blockValues = 2000;

/** Fills slices of up to sliceFrames frames (totalFrames in all) and writes their values in blocks,
    each split into left and right pairs. */
bool writeExtractedSlices (AudioExtraction session, const AudioStreamBasicDescription& d, double totalFrames, WavWriter& writer)
{
    const int channels = (int) d.channelsPerFrame;
    std::vector<int> left (blockValues / 2), right (blockValues / 2);
    for (int64 done = 0;; done += sliceFrames)
    {
        // The last slice is what remains: 25,000,000 frames give slices of 10, 10 and 5 million,
        // and the short one ends the loop. An exact multiple ends with an empty slice, which skips
        // the fill.
        const int64 frames = jlimit<int64> (0, sliceFrames, (int64) (totalFrames - (double) done));
        std::vector<int32_t> buffer ((size_t) (frames * channels), 0);
        AudioBufferList list;
        list.numberBuffers = 1;
        list.buffers[0].numberChannels = (uint32_t) channels;
        list.buffers[0].dataByteSize = (uint32_t) (buffer.size() * 4);
        list.buffers[0].data = buffer.data();
        uint32_t filled = (uint32_t) frames, flags = 0;
        if (frames > 0 && movieAudioExtractionFillBuffer (session, filled, &list, flags) != noErr)
            return false;

        // The amount written follows dataByteSize as it stands after the fill, not the number of
        // frames asked for.
        const size_t values = frames > 0 ? list.buffers[0].dataByteSize / 4 : 0;
        for (size_t at = 0; at < values; at += blockValues)
        {
            // Rounded down to whole pairs: with 4501 values the blocks hold 2000, 2000 and 500,
            // and the odd last value is dropped.
            const size_t n = std::min<size_t> (blockValues, values - at) / 2 * 2;
            for (size_t i = 0; i < n / 2; ++i)
            {
                left[i] = buffer[at + 2 * i];
                right[i] = buffer[at + 2 * i + 1];
            }
            const int* pair[2] = { left.data(), right.data() };
            if (n > 0 && ! writer.write (pair, (int) (n / 2)))
                return false;
        }
        if (frames < sliceFrames)
            return true;
    }
}
} // namespace

// Adds the first video track of the movie at sourceMoviePath to movie. The source is opened and
// disposed of here; movie stays the caller's, and after a failure it may already hold the new,
// incomplete track.
bool copyVideoTrack (const String& sourceMoviePath, Movie movie)
{
    Movie source = openMovieFile (sourceMoviePath.toRawUTF8());
    if (source == nullptr || movie == nullptr)
    {
        disposeMovie (source);
        return false;
    }

    bool ok = false;
    Track sourceTrack = nullptr;
    // Looks at indexes 0 to 99; an index that yields no track does not end the search.
    for (int32_t i = 0; i < 100 && sourceTrack == nullptr; ++i)
    {
        Track t = getMovieIndTrack (source, i);
        if (t != nullptr && getMediaHandlerType (getTrackMedia (t)) == Code::video)
            sourceTrack = t;
    }
    if (sourceTrack != nullptr)
    {
        Rect box;
        getMovieBox (source, box);
        const int width = box.right - box.left, height = box.bottom - box.top;
        Track track = newMovieTrack (movie, width, height, 0.0f);
        Media sourceMedia = getTrackMedia (sourceTrack);
        Media media = track != nullptr && sourceMedia != nullptr
                        ? newTrackMedia (track, Code::video, getMediaTimeScale (sourceMedia)) : nullptr;
        ok = media != nullptr && setTrackDimensions (track, width, height) == noErr
             && copyTrackSettings (sourceTrack, track) == noErr
             && insertTrackSegment (sourceTrack, track, 0, getTrackDuration (sourceTrack), 0) == noErr;
        // The movie began as a sound with a time scale of its own; it takes over the source's once
        // the segment is in.
        if (ok)
            setMovieTimeScale (movie, getMovieTimeScale (source));
    }
    disposeMovie (source);
    return ok;
}

bool MovaraComponent::extractSoundToWav (const String& moviePath, const File& wavFile)
{
    Movie movie = openMovieFile (moviePath.toRawUTF8());
    if (movie == nullptr)
        return false;

    AudioExtraction session = nullptr;
    // Read from the session first and then changed in part, so the sample rate remains the one the
    // session reported.
    AudioStreamBasicDescription d;
    bool ok = movieAudioExtractionBegin (movie, 0, session) == noErr
              && movieAudioExtractionGetProperty (session, Code::audioExtractionClass, Code::audioStreamDescription,
                                                  sizeof (d), &d, nullptr) == noErr;
    if (ok)
    {
        // Interleaved 32-bit integers, always as a pair of channels: the values are split into left
        // and right below, so a mono movie is heard on both sides and more channels are mixed down.
        d.channelsPerFrame = 2;
        d.formatFlags = 0x4C;
        d.bitsPerChannel = 32;
        d.bytesPerFrame = d.bytesPerPacket = 4 * d.channelsPerFrame;
        ok = movieAudioExtractionSetProperty (session, Code::audioExtractionClass, Code::audioStreamDescription,
                                              sizeof (d), &d) == noErr;
    }

    // Written beside the destination and moved into place only when whole: a failed extraction
    // leaves whatever the destination held.
    FileTransfer::SaveTemporary temporary (wavFile);
    ok = ok && temporary.isValid();
    if (ok)
    {
        // The writer must be gone before the size check and the move below: its destructor
        // completes the WAV header and closes the file.
        WavWriter writer (temporary.getFile(), (int) d.sampleRate, (int) d.channelsPerFrame, 16);
        // Length in seconds times the sample rate: 6000 units at 600 a second and 44100 Hz give
        // 441,000 frames.
        const double total = (double) Movara::getMovieDuration (movie) / (double) getMovieTimeScale (movie) * d.sampleRate;
        ok = writeExtractedSlices (session, d, total, writer);
    }
    // The session ends before its movie is disposed of, and the call stands first so that it runs
    // after a failure too.
    if (session != nullptr)
        ok = movieAudioExtractionEnd (session) == noErr && ok;
    disposeMovie (movie);
    // The temporary exists from the start: an empty one means the WAV writer never wrote it.
    return ok && temporary.getFile().getSize() > 0 && temporary.replaceDestination();
}

bool MovaraComponent::replaceSoundTrack (const String& destinationPath, const String& sourceMoviePath, const File& soundFile)
{
    const bool ok = loadWithNewSound (openMovieFileStream (soundFile).release(), sourceMoviePath, destinationPath);
    // Set after the load, which clears movieFile, and set whether or not the load succeeded.
    movieFile = soundFile;
    return ok;
}

// Takes ownership of soundStream and deletes it on return.
bool MovaraComponent::loadWithNewSound (InputStream* soundStream, const String& sourceMoviePath, const String& destinationPath)
{
    std::unique_ptr<InputStream> stream (soundStream);
    controllerVisible = false;
    movieFile = File();
    loaded = false;
    // Cleared up front so that a failure before the new movie is in place cannot make the last
    // lines report the old one as loaded.
    internal->movieObject = nullptr;
    createControlIfNeeded();
    if (! isControlOpen() || internal->control == nullptr)
        return false;

    bool saved = false;
    try
    {
        internal->control->setMovie (nullptr);
        disposeDataHandle();
        Movie movie = openStreamAsMovie (stream.get(), internal->dataHandle);
        if (movie == nullptr)
        {
            disposeDataHandle();
            return false;
        }
        if (! copyVideoTrack (sourceMoviePath, movie))
        {
            // The control has not been given the movie yet, so it is disposed of here.
            disposeMovie (movie);
            disposeDataHandle();
            return false;
        }
        internal->control->setMovie (movie);
        internal->movieObject = internal->control->getMovieObject();
        internal->movieObject->setControllerType (Code::none);
        internal->movieObject->saveToPath (File (destinationPath).getFullPathName().toStdString(), true);
        saved = true;
    }
    catch (const RuntimeError&)
    {
    }
    // A movie that opened but could not be saved still counts as loaded; only the return value
    // tells of the failed save.
    loaded = internal->movieObject != nullptr;
    return loaded && saved;
}
