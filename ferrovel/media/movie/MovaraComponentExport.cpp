/*
 * Writes files from movies: trimmed ranges, sound tracks, movies with a replaced sound, and JPEG
 * pictures. Some operations work on the movie loaded in the control (exportRange,
 * saveFrameAsJpeg), others open a movie of their own by path and dispose it (the sound saving),
 * and loadWithNewSound and saveThumbnailJpeg first displace the loaded one. Sound output goes to a
 * temporary file that replaces the destination only after each step succeeded. The control's
 * failures arrive as RuntimeError and the plain runtime calls' as status codes, so many methods
 * handle both.
 */
#include "media/movie/MovaraComponent.h"

#include <cmath>
#include <cstdio>

#include "effects/WavWriter.h"
#include "platform/movie/AudioExtraction.h"
#include "platform/movie/GraphicsExporter.h"
#include "platform/movie/MovieControl.h"
#include "platform/movie/MediaSampleReader.h"
#include "platform/movie/MovieEditing.h"

using namespace Movara;

// The file-writing half of the movie component: range export, sound track save, replacement and
// extraction, frame pictures and unique names.

namespace
{
constexpr OSType msMp3Format = 0x6D730055;   // "ms" followed by the wave format number 0x0055
// Bounds the memory of one extraction step: 10,000,000 frames of two 4-byte values take 80,000,000
// bytes.
constexpr int64 sliceFrames = 10000000;
constexpr int blockValues = 2000;

// MP3 sound can carry either of two format codes, and both must lead to the raw copy instead of
// the WAV extraction.
bool isMp3Format (OSType format)
{
    return format == Code::mp3Format || format == msMp3Format;
}

/** A time truncated to a 32-bit value; out-of-range times are pinned to the range's ends. */
int32_t toTimeValue32 (double units)
{
    // Infinity goes to the end of its sign. NaN fails the comparison and so gives the lowest
    // value.
    if (! std::isfinite (units))
        return units > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    return (int32_t) jlimit (-2147483648.0, 2147483647.0, std::trunc (units));
}

/** s rounded up to the next 1/100 s, computed exactly from frame / (hundredthsRate / 100). */
double framesToRoundedSeconds (int64 frame, int64 hundredthsRate)
{
    // Hundredths of a second are frame * 100 * 100 / hundredthsRate. For frame 30 at 2997 that is
    // 300000 / 2997 = 100 with a remainder, so the result is 1.01 s. Integers keep an exact
    // division from being rounded up by mistake.
    const int64 numerator = frame * 10000;
    int64 hundredths = numerator / hundredthsRate;
    if (numerator % hundredthsRate > 0)
        ++hundredths;
    return (double) hundredths / 100.0;
}

/** The first sound track's first sample description, or null. */
SampleDescription firstSoundDescription (Movie movie, Media& media)
{
    media = getTrackMedia (getMovieIndTrackType (movie, 1, Code::sound));
    return getMediaSampleDescription (media, 1);
}

// The text is released here, but the returned reference belongs to the caller. type has meaning
// only when the result is not null.
Handle fileDataReference (const String& path, OSType& type)
{
    RuntimeString text = newStringFromUtf8 (path.toRawUTF8());
    Handle ref = nullptr;
    if (newDataReferenceFromFullPath (text, nativePathStyle, 0, ref, type) != noErr)
        ref = nullptr;
    releaseString (text);
    return ref;
}

bool exportJpeg (const Picture& picture, const String& jpegPath)
{
    GraphicsExporter exporter = nullptr;
    if (openGraphicsExporter (Code::graphicsExporter, Code::jpeg, exporter) != noErr)
        return false;
    OSType type = 0;
    Handle ref = fileDataReference (File (jpegPath).getFullPathName(), type);
    // The chain stops at the first failing step, and the export itself runs last, once input and
    // output are set. The reference and the exporter are released below in either case.
    const bool ok = ref != nullptr && graphicsExportSetInputPicture (exporter, picture) == noErr
                    && graphicsExportSetOutputDataReference (exporter, ref, type) == noErr
                    && graphicsExportDoExport (exporter, nullptr) == noErr;
    disposeHandle (ref);
    closeGraphicsExporter (exporter);
    return ok;
}

/** Fills slices of up to sliceFrames frames (totalFrames in all) and writes their values in blocks,
    each split into left and right pairs. */
bool writeExtractedSlices (AudioExtraction session, const AudioStreamBasicDescription& d, double totalFrames, WavWriter& writer)
{
    const int channels = (int) d.channelsPerFrame;
    std::vector<int> left (blockValues / 2), right (blockValues / 2);
    // The loop ends with the first slice that is not full: 25,000,000 frames are done as 10, 10
    // and 5 million. A total of exactly 20,000,000 gives a third slice of 0 frames, which skips
    // the fill and returns true.
    for (int64 done = 0;; done += sliceFrames)
    {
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

        // The amount comes from the byte count in the list after the fill call, not from the
        // number of frames asked for.
        const size_t values = frames > 0 ? list.buffers[0].dataByteSize / 4 : 0;
        for (size_t at = 0; at < values; at += blockValues)
        {
            // Rounded down to an even count, so that a left value is never taken without its right
            // one; 7 remaining values give 3 pairs.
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

// Reads the number from a name ending like "clip~(12)", which gives 12; -1 means that the name has
// no such ending. Zero is a valid number, so callers must test for below 0.
int parseCopyNumber (const String& name)
{
    if (! name.endsWithChar (')'))
        return -1;
    const int open = name.lastIndexOf ("~(");
    if (open < 0)
        return -1;
    const String digits = name.substring (open + 2, name.length() - 1);
    // Nine digits at most keep the value within an int: 999999999 fits, while some ten-digit
    // numbers do not.
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
        return -1;
    return digits.getIntValue();
}

// An extension with any capital counts as upper case: both "CLIP.MOV" and "Clip.Mov" turn ".mp3"
// into ".MP3".
String matchExtensionCase (const String& moviePath, const String& extension)
{
    const String own = File (moviePath).getFileExtension();
    return own == own.toLowerCase() ? extension.toLowerCase() : extension.toUpperCase();
}

Movie openMovieFile (const char* utf8Path)
{
    FileSpec fileSpec;
    int16_t refNum = 0;
    Movie movie = nullptr;
    if (makeFileSpecFromPath (utf8Path, fileSpec) != noErr || openMovieFile (fileSpec, refNum) != noErr)
        return nullptr;
    if (newMovieFromFile (movie, refNum) != noErr)
        movie = nullptr;
    closeMovieFile (refNum);
    return movie;
}

// The source movie is opened and disposed here, while movie stays the caller's. After a failure it
// may already hold an incomplete new track, which is why loadWithNewSound then throws the whole
// movie away.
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
    // Tracks that cannot be had are passed over, unlike in findFirstMediaOfType, where they end
    // the search. The search stops after 100 indexes.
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
        // The new media takes the time scale of the source media, so both count sample times in
        // the same units.
        Media media = track != nullptr && sourceMedia != nullptr
                        ? newTrackMedia (track, Code::video, getMediaTimeScale (sourceMedia)) : nullptr;
        ok = media != nullptr && setTrackDimensions (track, width, height) == noErr
             && copyTrackSettings (sourceTrack, track) == noErr
             && insertTrackSegment (sourceTrack, track, 0, getTrackDuration (sourceTrack), 0) == noErr;
        // The movie's own time scale is changed only after the picture track has been copied
        // completely.
        if (ok)
            setMovieTimeScale (movie, getMovieTimeScale (source));
    }
    disposeMovie (source);
    return ok;
}

// Moves the start back to a group boundary and the end to the last frame of its group. At 30
// frames per second with 16-bit sound the group is 30: a start of 1.5 s is frame 45, goes back to
// 30 and becomes 1.0 s; an end of 2.5 s is frame 75, goes on to 89 and becomes 2.97 s.
void MovaraComponent::snapRangeToFrameGroups (double frameRate, int soundBits, double& startSeconds, double& endSeconds)
{
    const int64 hundredthsRate = (int64) (frameRate * 100.0);   // the rate truncated to 1/100
    const bool deepSound = soundBits == 24;
    int64 group = 0;
    if (hundredthsRate >= 5000)
        group = deepSound ? 64 : 60;
    else if (hundredthsRate >= 2500)
        group = deepSound ? 32 : 30;
    // Rates below 25, including the 0 of an unknown rate, have no group and leave both times as
    // given.
    if (group == 0)
        return;

    const int64 first = (int64) (startSeconds * (double) hundredthsRate / 100.0);
    const int64 last = (int64) (endSeconds * (double) hundredthsRate / 100.0);
    if (first % group != 0)
        startSeconds = framesToRoundedSeconds ((first / group) * group, hundredthsRate);
    // The end frame counts as the first one outside the range: an end of 2.0 s at 30 frames per
    // second is frame 60, already on a boundary, so the last frame is 59 and the end becomes 1.97
    // s.
    const int64 endFrame = last % group != 0 ? group * (last / group + 1) - 1 : last - 1;
    endSeconds = framesToRoundedSeconds (endFrame, hundredthsRate);
}

// Movies of 640 by 480 are cut at the given times, as is any movie when exactRange is set. The
// times are passed by value, so the caller does not see the snapped ones.
bool MovaraComponent::exportRange (const String& destinationPath, bool exactRange, double startSeconds, double endSeconds)
{
    if (! is640x480() && ! exactRange)
        snapRangeToFrameGroups (getFrameRate(), getSoundBitsPerSample(), startSeconds, endSeconds);

    auto m = internal->movieObject;
    if (m == nullptr)
        return false;
    try
    {
        const double scale = m->getTimeScale();
        // The selection is a start and a length, not a start and an end: at a scale of 600, 1.5 s
        // to 4.0 s is 900 and 1500. Selection and trim act on the loaded movie object itself, and
        // nothing here undoes them.
        m->setSelection (toTimeValue32 (scale * startSeconds), toTimeValue32 (scale * (endSeconds - startSeconds)));
        m->trimToSelection();
        // 2 is the standard controller in controllerCode. The call catches its own failure, so a
        // refused controller does not stop the save.
        setControllerType (2);
        m->saveToPath (File (destinationPath).getFullPathName().toStdString(), true);
        return true;
    }
    catch (const RuntimeError&)
    {
        return false;
    }
}

// Gives the extension in lower case and without a dot, or an empty string when there is no first
// sound description. The format has to be read before the movie is disposed, because the
// description belongs to it.
String MovaraComponent::getSoundExtension (const String& moviePath)
{
    Movie movie = openMovieFile (moviePath.toRawUTF8());
    Media media = nullptr;
    SampleDescription description = firstSoundDescription (movie, media);
    String extension;
    if (description != nullptr)
        extension = isMp3Format (description->format) ? "mp3" : "wav";
    disposeMovie (movie);
    return extension;
}

// MP3 sound is copied unchanged under a free name beside the destination, with the extension
// replaced; other sound is extracted as WAV to exactly the destination, replacing what is there.
// For "a.wav" and a movie "M.MOV" with MP3 sound, the file becomes "a.MP3", or "a~(1).MP3" if that
// is taken.
bool MovaraComponent::saveSoundTrack (const String& moviePath, const File& destination)
{
    Movie movie = openMovieFile (moviePath.toRawUTF8());
    if (movie == nullptr)
        return false;

    Media media = nullptr;
    SampleDescription description = firstSoundDescription (movie, media);
    bool result = false;
    if (description != nullptr && isMp3Format (description->format))
    {
        const String extension = matchExtensionCase (moviePath, ".mp3");
        const String name = destination.getSiblingFile (destination.getFileNameWithoutExtension() + extension).getFullPathName();
        String unique;
        makeUniqueName (name, unique, extension);
        if (unique.isNotEmpty())
            result = writeRawSoundTrack (movie, unique.toRawUTF8());
    }
    else if (description != nullptr)
    {
        result = extractSoundToWav (moviePath, destination);
    }
    disposeMovie (movie);
    return result;
}

// Finds a free name in the path's folder without creating the file. The path's own extension is
// dropped and the given one, with its dot, is added. result is cleared before path is read, so the
// two must be different strings.
void MovaraComponent::makeUniqueName (const String& path, String& result, const String& extension)
{
    result = {};
    if (path.isEmpty())
        return;
    const File given (path);
    const File folder = given.getParentDirectory();
    StringArray taken;
    for (const auto& entry : RangedDirectoryIterator (folder, false, "*", File::findFiles))
        taken.add (entry.getFile().getFileName());

    const String name = given.getFileNameWithoutExtension();
    int number = parseCopyNumber (name);
    // An existing number is continued, not nested: when "clip~(3).mp3" is taken, the next try is
    // "clip~(4).mp3" and not "clip~(3)~(1).mp3".
    const String base = number >= 0 ? name.substring (0, name.lastIndexOf ("~(")) : name;
    String candidate = name + extension;
    // Names are compared exactly; a file the system finds under the candidate's name counts too,
    // so that on a case-blind disk (a recorder's FAT card) "CLIP.MP3" is never replaced by "clip.mp3".
    const auto isTaken = [&] (const String& n) { return taken.contains (n, false) || folder.getChildFile (n).existsAsFile(); };
    // The bound on number keeps the increment from overflowing.
    while (isTaken (candidate) && number < std::numeric_limits<int>::max())
    {
        number = number < 0 ? 1 : number + 1;
        candidate = base + "~(" + String (number) + ")" + extension;
    }
    result = folder.getChildFile (candidate).getFullPathName();
}

// Writes the sound samples one after another just as the media stores them, with no header. It
// borrows the movie and leaves disposing it to the caller.
bool MovaraComponent::writeRawSoundTrack (Movie movie, const char* utf8Path)
{
    Media media = nullptr;
    SampleDescription description = firstSoundDescription (movie, media);
    if (description == nullptr || utf8Path == nullptr)
        return false;

    // Written beside the destination and moved into place only when whole.
    const File target (String::fromUTF8 (utf8Path));
    TemporaryFile temporary (target, TemporaryFile::useHiddenFile);
    std::FILE* out = std::fopen (temporary.getFile().getFullPathName().toRawUTF8(), "w+b");
    if (out == nullptr)
        return false;

    // One buffer serves all reads, sized from the description's largest chunk and chunk count. A
    // size of 0 makes the result false before anything is read.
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
        // Both the end-of-file status and an empty read end the loop normally and leave ok as it
        // is; other failures clear it below.
        if (s == eofErr || (s == noErr && bytes == 0))
            break;
        if (s != noErr || std::fwrite (chunk.data(), 1, bytes, out) != bytes)
            ok = false;
        written += (int64) bytes;
        // The next read starts where this one ended: a start of 0 with 10 samples of 1152 units
        // each leads to 11520.
        time = sampleTime + durationPerSample * sampleCount;
    }
    // Flush and close stand before the && so that they run even after an earlier failure. The file
    // must be closed before it is moved, and a copy without a single byte counts as failed.
    ok = (std::fflush (out) == 0) && ok;
    ok = (std::fclose (out) == 0) && ok && written > 0;
    return ok && temporary.overwriteTargetFileWithTemporary();
}

// Reads the session's own sound format, changes only the layout of the values and keeps the sample
// rate, which then sets both the WAV header and the number of frames to fetch.
bool MovaraComponent::extractSoundToWav (const String& moviePath, const File& wavFile)
{
    Movie movie = openMovieFile (moviePath.toRawUTF8());
    if (movie == nullptr)
        return false;

    AudioExtraction session = nullptr;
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
        // Both sizes follow from the lines above: two channels of 4 bytes make 8. They must change
        // together with the channel count and the bit depth.
        d.bytesPerFrame = d.bytesPerPacket = 4 * d.channelsPerFrame;
        ok = movieAudioExtractionSetProperty (session, Code::audioExtractionClass, Code::audioStreamDescription,
                                              sizeof (d), &d) == noErr;
    }

    // Written beside the destination and moved into place only when whole: a failed extraction
    // leaves whatever the destination held.
    TemporaryFile temporary (wavFile, TemporaryFile::useHiddenFile);
    if (ok)
    {
        // The writer lives only in this block, so it is gone before the temporary file is moved
        // into place.
        WavWriter writer (temporary.getFile(), (int) d.sampleRate, (int) d.channelsPerFrame, 16);
        // Frames are the duration in seconds times the sample rate: 1800 units at a scale of 600
        // and 44100 Hz give 132300. The Movara:: prefix is needed because the class has a
        // getMovieDuration of its own that would hide the runtime's.
        const double total = (double) Movara::getMovieDuration (movie) / (double) getMovieTimeScale (movie) * d.sampleRate;
        ok = writeExtractedSlices (session, d, total, writer);
    }
    // A session that was begun is ended even when a later step failed; the call stands first so
    // that && cannot skip it.
    if (session != nullptr)
        ok = movieAudioExtractionEnd (session) == noErr && ok;
    disposeMovie (movie);
    // A movie of length 0 passes the extraction without a single write, so the temporary file's
    // existence is checked separately.
    return ok && temporary.getFile().existsAsFile() && temporary.overwriteTargetFileWithTemporary();
}

bool MovaraComponent::replaceSoundTrack (const String& destinationPath, const String& sourceMoviePath, const File& soundFile)
{
    const bool ok = loadWithNewSound (openMovieFileStream (soundFile).release(), sourceMoviePath, destinationPath);
    // The movie now loaded was opened from the sound file, and the load cleared movieFile. It is
    // set on failure too.
    movieFile = soundFile;
    return ok;
}

// The sound stream is opened as the movie and the source's picture track is added to it, so the
// sound in the stream is the one that stays. The combined movie is saved and remains loaded in the
// control.
bool MovaraComponent::loadWithNewSound (InputStream* soundStream, const String& sourceMoviePath, const String& destinationPath)
{
    std::unique_ptr<InputStream> stream (soundStream);
    controllerVisible = false;
    // Emptied before createControlIfNeeded, which would otherwise load the earlier file into a
    // newly made control.
    movieFile = File();
    loaded = false;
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
            // Until setMovie is called the movie belongs to this method. It is disposed before the
            // handle that may hold its bytes.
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
    // A failed save returns false but can leave the combined movie loaded, so isMovieOpen may be
    // true after a false result.
    loaded = internal->movieObject != nullptr;
    return loaded && saved;
}

// Takes the picture from the movie on show by changing its box for a moment. fraction is a share
// of the duration, used only when atCurrentTime is false: 0.5 of 6000 units is time 3000.
bool MovaraComponent::saveFrameAsJpeg (const String& jpegPath, bool atCurrentTime, float fraction, bool naturalSize, int width)
{
    fraction = jlimit (0.0f, 1.0f, fraction);
    auto m = internal->movieObject;
    Movie movie = controlMovie();
    if (m == nullptr || movie == nullptr)
        return false;

    int naturalWidth = 0, naturalHeight = 0;
    getMovieNormalSize (naturalWidth, naturalHeight);
    if (naturalWidth <= 0 || naturalHeight <= 0)
        return false;   // no picture to save

    bool ok = false;
    Rect saved;
    getMovieBox (movie, saved);
    try
    {
        const TimeValue time = atCurrentTime ? m->getCurrentTime() : (TimeValue) ((double) m->getDuration() * fraction);
        int w = naturalWidth, h = naturalHeight;
        // A width of 0 also means the natural size. Otherwise the height keeps the proportions:
        // 1280 by 720 at width 320 gives 320 * 720 / 1280 = 180.
        if (! naturalSize && width != 0)
        {
            w = width;
            h = (int16_t) (int) ((double) naturalHeight * width / naturalWidth);
        }
        Rect box;
        box.right = (int16_t) w;
        box.bottom = (int16_t) h;
        setMovieBox (movie, box);
        Picture picture;
        ok = getMoviePicture (movie, time, picture) == noErr && exportJpeg (picture, jpegPath);
    }
    catch (const RuntimeError&)
    {
        ok = false;
    }
    // Placed after the catch so that the displayed movie gets its old box back on success and
    // failure alike.
    setMovieBox (movie, saved);
    return ok;
}

// Works on a movie of its own that is never given to the control, but closes the loaded one first
// and leaves nothing open. If the file cannot be opened as a stream, the loaded movie stays.
bool MovaraComponent::saveThumbnailJpeg (const String& jpegPath, const File& movieFileToShow, int width, float fraction)
{
    std::unique_ptr<InputStream> stream (openMovieFileStream (movieFileToShow));
    if (stream == nullptr)
        return false;

    closeMovie();
    controllerVisible = true;
    createControlIfNeeded();
    bool ok = false;
    // Declared outside the try so that it can still be disposed after a failure raised inside.
    Movie movie = nullptr;
    if (isControlOpen() && internal->control != nullptr)
    {
        try
        {
            internal->control->setMovie (nullptr);
            disposeDataHandle();
            movie = openStreamAsMovie (stream.get(), internal->dataHandle);
            Rect box;
            getMovieBox (movie, box);
            const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
            if (movie != nullptr && boxWidth > 0 && width > 0)
            {
                Rect scaled;
                scaled.right = (int16_t) width;
                // The height follows the shape of the movie's box, not its natural size as in
                // saveFrameAsJpeg; the check on boxWidth keeps this from dividing by 0.
                scaled.bottom = (int16_t) (int) ((double) boxHeight * width / boxWidth);
                setMovieBox (movie, scaled);
                Picture picture;
                ok = getMoviePicture (movie, (TimeValue) ((double) Movara::getMovieDuration (movie) * fraction), picture) == noErr
                     && exportJpeg (picture, jpegPath);
            }
        }
        catch (const RuntimeError&)
        {
            ok = false;
        }
    }
    stream.reset();
    closeMovie();
    disposeMovie (movie);
    disposeDataHandle();
    return ok;
}
