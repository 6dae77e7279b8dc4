// Damaged movies through the movie runtime, as the program uses it: open and measure, pictures,
// the sound read out, a cut saved over an existing file. Every step ends in a clear failure or a
// sound result; the user's movie is never written and a failed save leaves its destination as it was.

#include <gtest/gtest.h>

#include "platform/movie/AudioExtraction.h"
#include "platform/movie/MovieEditing.h"
#include "platform/movie/MovieWriter.h"
#include "platform/movie/RuntimeMovie.h"
#include "support/ByteMutations.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "unit/MovieFixtures.h"

using namespace Movara;

namespace MovieRuntimeBadInput
{
using Bytes = FerrovelTest::ByteMutations::Bytes;

Movie openDamagedPath (const File& file, Status& status)
{
    RuntimeString text = newStringFromUtf8 (file.getFullPathName().toRawUTF8());
    Handle ref = nullptr;
    OSType type = 0;
    Movie movie = nullptr;
    status = newDataReferenceFromFullPath (text, nativePathStyle, 0, ref, type);
    if (status == noErr)
        status = newMovieFromDataReference (movie, ref, type);
    disposeHandle (ref);
    releaseString (text);
    return movie;
}

Bytes bytesOf (const File& file) { return MovieFixtures::readBytes (file.getFullPathName().toStdString()); }

/** The movie's index, where a reader takes its decisions: the 'moov' atom with its size field. */
std::pair<size_t, size_t> indexRange (const Bytes& bytes)
{
    const long at = MovieFixtures::find (bytes, "moov");
    if (at < 4)
        return { 0, bytes.size() };
    const size_t size = (size_t (bytes[size_t (at) - 4]) << 24) | (size_t (bytes[size_t (at) - 3]) << 16)
                      | (size_t (bytes[size_t (at) - 2]) << 8) | size_t (bytes[size_t (at) - 1]);
    return { size_t (at) - 4, size_t (at) - 4 + size };
}

FerrovelTest::ByteMutations damage (const File& fixture)
{
    const Bytes bytes = bytesOf (fixture);
    const auto range = indexRange (bytes);
    return { bytes, range.first, range.second };
}

void checkMeasures (Movie movie)
{
    EXPECT_GT (getMovieTimeScale (movie), 0);
    EXPECT_GE (getMovieDuration (movie), 0);
    for (int32_t i = 1; i <= getMovieTrackCount (movie); ++i)
    {
        Media media = getTrackMedia (getMovieIndTrack (movie, i));
        ASSERT_NE (media, nullptr);
        EXPECT_GE (getTrackDuration (getMovieIndTrack (movie, i)), 0);
        getMediaSampleCount (media);
        for (int32_t d = 1; d <= getMediaSampleDescriptionCount (media); ++d)
            EXPECT_NE (getMediaSampleDescription (media, d), nullptr);
    }
}

void checkPictures (Movie movie)
{
    setMovieBox (movie, Rect { 0, 0, 24, 32 });
    for (TimeValue time : { TimeValue (0), getMovieDuration (movie) / 2 })
    {
        Picture picture;
        if (getMoviePicture (movie, time, picture) == noErr)
        {
            EXPECT_EQ (picture.width, 32);
            EXPECT_EQ (picture.height, 24);
            EXPECT_EQ (picture.pixels.size(), size_t (32 * 24 * 4));
        }
    }
}

/** Reads the sound out as the sound export does, in 32-bit stereo at 44,100 Hz: it comes to its end
    or fails, within far more sound than the fixture holds. */
void checkSound (Movie movie)
{
    AudioExtraction session = nullptr;
    if (movieAudioExtractionBegin (movie, 0, session) != noErr)
    {
        EXPECT_EQ (session, nullptr);
        return;
    }
    AudioStreamBasicDescription d;
    ASSERT_EQ (movieAudioExtractionGetProperty (session, Code::audioExtractionClass, Code::audioStreamDescription,
                                                sizeof (d), &d, nullptr), noErr);
    d.sampleRate = 44100;
    d.channelsPerFrame = 2;
    d.formatFlags = AudioFormatFlag::isSignedInteger | AudioFormatFlag::isPacked;
    d.bitsPerChannel = 32;
    d.bytesPerFrame = d.bytesPerPacket = 8;
    ASSERT_EQ (movieAudioExtractionSetProperty (session, Code::audioExtractionClass, Code::audioStreamDescription,
                                                sizeof (d), &d), noErr);

    std::vector<int32_t> buffer (4096 * 2);
    bool completed = false, failed = false;
    for (int fill = 0; fill < 1000 && ! completed && ! failed; ++fill)
    {
        AudioBufferList list;
        list.numberBuffers = 1;
        list.buffers[0].numberChannels = 2;
        list.buffers[0].dataByteSize = uint32_t (buffer.size() * 4);
        list.buffers[0].data = buffer.data();
        uint32_t frames = 4096, flags = 0;
        failed = movieAudioExtractionFillBuffer (session, frames, &list, flags) != noErr;
        EXPECT_LE (frames, 4096u);
        completed = (flags & AudioExtractionFlag::completed) != 0;
    }
    EXPECT_TRUE (completed || failed);
    EXPECT_EQ (movieAudioExtractionEnd (session), noErr);
}

/** Cuts the movie to its first half and saves it over an existing file: the save succeeds with a
    movie that opens again, or fails with the destination untouched and no temporary file left. */
void checkSave (Movie movie, const File& destination)
{
    const Bytes before = { 'k', 'e', 'e', 'p' };
    ASSERT_TRUE (MovieFixtures::writeBytes (destination.getFullPathName().toStdString(), before));
    const auto files = destination.getParentDirectory().getNumberOfChildFiles (File::findFiles, "*");

    if (getMovieDuration (movie) >= 2)
        trimMovie (movie, 0, getMovieDuration (movie) / 2);

    if (writeMovieFile (movie, destination.getFullPathName().toStdString()) == noErr)
    {
        Status status = noErr;
        Movie again = openDamagedPath (destination, status);
        EXPECT_EQ (status, noErr);
        disposeMovie (again);
    }
    else
    {
        EXPECT_EQ (bytesOf (destination), before);
    }
    EXPECT_EQ (destination.getParentDirectory().getNumberOfChildFiles (File::findFiles, "*"), files);
}

TEST (MovieRuntimeBadInput, DamagedMoviesFailClearlyOrGiveSoundResults)
{
    const File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("movie-bad-input");
    const File fixtures = folder.getChildFile ("fixtures");
    const File work = folder.getChildFile ("work");
    ASSERT_TRUE (fixtures.createDirectory() && work.createDirectory());

    MovieFixtures::Recipe mjpeg;   // index after the media, PCM sound
    mjpeg.videoCodec = "mjpeg";
    mjpeg.audioCodec = "pcm_s16le";
    mjpeg.frameRate = { 30, 1 };
    mjpeg.frames = 10;
    MovieFixtures::Recipe h264;    // index first, compressed sound
    h264.videoCodec = "libx264";
    h264.audioCodec = "aac";
    h264.frames = 10;
    h264.indexFirst = true;
    const FerrovelTest::ByteMutations sources[] = {
        damage (FerrovelTest::movieFixture (fixtures, "mjpeg-pcm.mov", mjpeg)),
        damage (FerrovelTest::movieFixture (fixtures, "h264-aac.mov", h264)),
    };

    const File user = work.getChildFile ("movie.mov");
    const File saved = work.getChildFile ("saved.mov");
    int refused = 0, opened = 0;

    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        String what;
        const Bytes damaged = sources[seed % 2].make (seed, what);
        SCOPED_TRACE (what);
        ASSERT_TRUE (MovieFixtures::writeBytes (user.getFullPathName().toStdString(), damaged));

        Status status = noErr;
        Movie movie = openDamagedPath (user, status);
        if (movie == nullptr)
        {
            ++refused;
            EXPECT_NE (status, noErr);
        }
        else
        {
            ++opened;
            EXPECT_EQ (status, noErr);
            checkMeasures (movie);
            checkPictures (movie);
            checkSound (movie);
            checkSave (movie, saved);
            disposeMovie (movie);
        }
        ASSERT_EQ (bytesOf (user), damaged);
        if (HasFatalFailure() || HasFailure())
            return;   // one seed's trace is enough to follow
    }

    EXPECT_GT (refused, 30);
    EXPECT_GT (opened, 30);
}
} // namespace MovieRuntimeBadInput
