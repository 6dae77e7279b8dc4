/*
 * Builds small movies with known contents, opens them through the movie runtime and compares
 * measures, pictures, sound samples and saved files with numbers worked out from the recipes; the
 * playback clock and the version number are tested without a movie. The tests share one scratch
 * folder and find fixtures in it by name, so a name has to go with the same recipe everywhere.
 * openPath turns a file into a Movie that the test then owns and ends with disposeMovie. A picture
 * is asked for after setMovieBox has set its size. The killed-save test forks and holds the child
 * inside a signal handler, which is why its pipe end is a global.
 */
#include <gtest/gtest.h>

#include "media/movie/MovaraComponent.h"
#include "media/thumbnails/JPEGManager.h"
#include "platform/files/FileTransfer.h"
#include "platform/movie/AudioFrameReader.h"
#include "platform/movie/MovieEditing.h"
#include "platform/movie/MovieWriter.h"
#include "platform/movie/PlaybackClock.h"
#include "platform/movie/RuntimeMovie.h"
#include "platform/movie/RuntimeVersion.h"
#include "support/ChildProcesses.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "unit/MovieFixtures.h"

// The libav headers are plain C and carry no linkage guards of their own; without this block the
// calls would be looked up under C++ names and not link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <thread>

using namespace Movara;

namespace
{
// The static is set on the first call and kept, so every test gets the same folder.
File fixtureFolder()
{
    static File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("movie-runtime");
    return folder;
}

/** Makes the fixture once per test program. */
File fixture (const String& name, const MovieFixtures::Recipe& recipe)
{
    return FerrovelTest::movieFixture (fixtureFolder(), name, recipe);
}

// Frame rate, frame count and picture size stay at the recipe's defaults; the table of the opening
// test counts on these being 30000/1001 frames per second and 64 by 48.
MovieFixtures::Recipe h264WithAac()
{
    MovieFixtures::Recipe s;
    s.videoCodec = "libx264";
    s.audioCodec = "aac";
    return s;
}

// 45 frames at 30 per second make 1.5 s, which is 900 units in a movie scale of 600, or 20 units a
// frame. The tests below use these numbers, so a change here has to be carried into them.
MovieFixtures::Recipe mjpegWithPcm (const std::string& pcm = "pcm_s16le")
{
    MovieFixtures::Recipe s;
    s.videoCodec = "mjpeg";
    s.audioCodec = pcm;
    s.frameRate = { 30, 1 };
    s.frames = 45;
    return s;
}

// No video codec is set, and the rate is fixed at 44,100 Hz so that a second of sound is 44,100
// frames. The container is given by its libav muxer name, such as "ipod" for an .m4a file.
MovieFixtures::Recipe soundOnly (const std::string& container, const std::string& codec, double seconds = 1.0)
{
    MovieFixtures::Recipe s;
    s.container = container;
    s.audioCodec = codec;
    s.sampleRate = 44100;
    s.audioSeconds = seconds;
    return s;
}

// Works in two steps, path to data reference and reference to movie, and skips the second when the
// first fails, so the result is then still null and status holds the first error. The text and the
// reference are released on either path; the movie has to work without them and belongs to the
// caller.
Movie openPath (const File& file, Status& status)
{
    const std::string path = file.getFullPathName().toStdString();
    RuntimeString text = newStringFromUtf8 (path.c_str());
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

// For tests that only need the movie: the error is dropped, so the caller checks for null instead.
Movie openPath (const File& file)
{
    Status ignored;
    return openPath (file, ignored);
}

// Samples divided by seconds, both taken from the media and its own time scale, not the movie's.
// For 45 frames lasting 1.5 s this is 45 * scale / (1.5 * scale) = 30. Without a video track, or
// with a duration of zero, it gives 0 and does not divide.
double frameRateOf (Movie movie)
{
    Media media = getTrackMedia (getMovieIndTrackType (movie, 1, Code::video));
    return media == nullptr || getMediaDuration (media) == 0
             ? 0.0 : double (getMediaSampleCount (media)) * getMediaTimeScale (media) / double (getMediaDuration (media));
}

// Gives -1 when the description cannot be read, which keeps that failure apart from the 0 that the
// opening test expects for compressed sound.
int soundBitsOf (Movie movie)
{
    Media media = getTrackMedia (getMovieIndTrackType (movie, 1, Code::sound));
    AudioStreamBasicDescription d;
    if (getSampleDescriptionProperty (getMediaSampleDescription (media, 1), Code::sampleDescriptionClass,
                                      Code::audioStreamDescription, sizeof (d), &d, nullptr) != noErr)
        return -1;
    return int (d.bitsPerChannel);
}
} // namespace

// One row of the opening test. Two zeros have a special meaning: a duration of 0 stands for "about
// one second, not exact", and a soundFormat of 0 leaves the format unchecked. The other zeros are
// real expectations, such as a frame rate of 0 where there is no video.
struct OpenCase
{
    const char* name;
    MovieFixtures::Recipe recipe;
    TimeScale timeScale;
    TimeValue duration;
    double frameRate;
    int width, height, videoTracks, soundTracks, soundBits;
    OSType soundFormat;
};

TEST (MovieRuntime, OpensEachKindOfFileAndMeasuresIt)
{
    const OpenCase cases[] = {
        { "h264-aac.mov", h264WithAac(), 600, 0, 30000.0 / 1001.0, 64, 48, 1, 1, 0, fourCC ("mp4a") },
        { "mjpeg-pcm16.mov", mjpegWithPcm(), 600, 900, 30.0, 64, 48, 1, 1, 16, fourCC ("sowt") },
        { "mjpeg-pcm24.mov", mjpegWithPcm ("pcm_s24le"), 600, 900, 30.0, 64, 48, 1, 1, 24, 0 },
        { "sound.wav", soundOnly ("wav", "pcm_s16le"), 44100, 44100, 0.0, 0, 0, 0, 1, 16, 0x6D730001 },
        { "sound.mp3", soundOnly ("mp3", "libmp3lame"), 44100, 0, 0.0, 0, 0, 0, 1, 0, Code::mp3Format },
        { "sound.m4a", soundOnly ("ipod", "aac"), 600, 0, 0.0, 0, 0, 0, 1, 0, fourCC ("mp4a") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts as an error, so the check for noErr passes only if the open really set it.
        Status status = -1;
        Movie movie = openPath (fixture (c.name, c.recipe), status);
        ASSERT_EQ (status, noErr);
        ASSERT_NE (movie, nullptr);

        EXPECT_EQ (getMovieTimeScale (movie), c.timeScale);
        if (c.duration > 0)
            EXPECT_EQ (getMovieDuration (movie), c.duration);
        else   // compressed sound adds its encoder's priming and padding
            EXPECT_NEAR (double (getMovieDuration (movie)) / getMovieTimeScale (movie), 1.0, 0.06);

        Rect bounds;
        getMovieNaturalBounds (movie, bounds);
        EXPECT_EQ (bounds.right - bounds.left, c.width);
        EXPECT_EQ (bounds.bottom - bounds.top, c.height);

        int video = 0, sound = 0;
        // Track numbers start at 1, so the loop includes the count itself.
        for (int i = 1; i <= getMovieTrackCount (movie); ++i)
        {
            const OSType type = getMediaHandlerType (getTrackMedia (getMovieIndTrack (movie, i)));
            video += type == Code::video ? 1 : 0;
            sound += type == Code::sound ? 1 : 0;
        }
        EXPECT_EQ (video, c.videoTracks);
        EXPECT_EQ (sound, c.soundTracks);
        // The tolerance covers rounding in the division only. A frame at 30000/1001 per second
        // lasts 20.02 units of the movie's 600, so a single frame's length cannot be held exactly
        // in that scale.
        EXPECT_NEAR (frameRateOf (movie), c.frameRate, 1e-9);
        EXPECT_EQ (soundBitsOf (movie), c.soundBits);
        if (c.soundFormat != 0)
            EXPECT_EQ (getMediaSampleDescription (getTrackMedia (getMovieIndTrackType (movie, 1, Code::sound)), 1)->format,
                       c.soundFormat);
        disposeMovie (movie);
    }
}

TEST (MovieRuntime, OpensFromHandleDataReference)
{
    const auto bytes = MovieFixtures::readBytes (fixture ("h264-aac.mov", h264WithAac()).getFullPathName().toStdString());
    Handle data = newHandleFromBytes (bytes.data(), int64_t (bytes.size()));

    // The reference starts with the value of the handle, not with the movie's bytes. It therefore
    // stays intact when data is disposed below, but then names a handle that no longer exists.
    Handle ref = newHandleFromBytes (&data, sizeof (data));
    // After the handle come a file name as a length byte and its text (4, ".mov"), then an atom: a
    // big-endian size of 12 that counts itself, the type 'ftyp' and four bytes of content.
    const uint8_t name[] = { 4, '.', 'm', 'o', 'v', 0, 0, 0, 12, 'f', 't', 'y', 'p', 'M', 'o', 'o', 'V' };
    ASSERT_EQ (appendBytesToHandle (name, sizeof (name), ref), noErr);

    Movie movie = nullptr;
    ASSERT_EQ (newMovieFromDataReference (movie, ref, Code::handleDataRef), noErr);
    // About one second in the movie's scale of 600.
    EXPECT_NEAR (getMovieDuration (movie), 601, 2);

    // The movie keeps its bytes: disposing the handle does not pull them away from under it.
    disposeHandle (data);
    Picture picture;
    // Rect takes top, left, bottom, right, so this box is 32 wide and 24 high.
    setMovieBox (movie, Rect { 0, 0, 24, 32 });
    EXPECT_EQ (getMoviePicture (movie, 0, picture), noErr);
    disposeMovie (movie);

    // A reference to a disposed handle is refused, not followed.
    Movie again = nullptr;
    EXPECT_EQ (newMovieFromDataReference (again, ref, Code::handleDataRef), invalidDataRef);
    EXPECT_EQ (again, nullptr);
    disposeHandle (ref);
}

// Most of the damaged files come from a good fixture or a fixed pattern with one thing wrong. Each
// has to give both an error status and a null movie; one without the other would leave a caller
// with a wrong picture of what happened.
TEST (MovieRuntime, BadInputFailsCleanly)
{
    const File folder = fixtureFolder();
    const auto good = MovieFixtures::readBytes (fixture ("mjpeg-pcm16.mov", mjpegWithPcm()).getFullPathName().toStdString());

    MovieFixtures::Recipe raw;
    raw.videoCodec = "rawvideo";
    raw.width = raw.height = 16;
    raw.frames = 3;
    auto absurd = MovieFixtures::readBytes (fixture ("raw.mov", raw).getFullPathName().toStdString());
    // The width lies 28 bytes after the start of the type: 4 for the type, 8 for the general part
    // of a sample entry and 16 for version, revision, vendor and the two quality fields. Width and
    // height take two bytes each, so the four bytes written below cover both.
    const long entry = MovieFixtures::find (absurd, "raw ");
    ASSERT_GT (entry, 0);
    for (int i = 0; i < 4; ++i)
        absurd[size_t (entry + 28 + i)] = 0xFF;   // sample entry width and height 65535

    auto unknown = good;
    const long jpeg = MovieFixtures::find (unknown, "jpeg");
    ASSERT_GT (jpeg, 0);
    // The new code has the same length as the old one, so atom sizes and offsets stay right and
    // the codec is the only thing the reader cannot accept.
    std::copy_n ("zzzz", 4, unknown.begin() + jpeg);

    // This fixture has its index behind the media, so the first third holds sample data but no
    // index to find it by.
    const std::vector<uint8_t> truncated (good.begin(), good.begin() + long (good.size() / 3));
    std::vector<uint8_t> noise (5000);
    // Computed from the position instead of drawn at random, so a failure comes back with the same
    // bytes on the next run.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t ((i * 2654435761u) >> 13);
    const std::string text = "This is not a movie.\n";

    const struct { const char* name; std::vector<uint8_t> bytes; } cases[] = {
        { "empty.mov", {} },
        { "text.mov", std::vector<uint8_t> (text.begin(), text.end()) },
        { "noise.mov", noise },
        { "truncated.mov", truncated },
        { "no-tracks.mov", MovieFixtures::movieWithoutTracks() },
        { "unknown-codec.mov", unknown },
        { "absurd-size.mov", absurd },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const File file = folder.getChildFile (c.name);
        ASSERT_TRUE (MovieFixtures::writeBytes (file.getFullPathName().toStdString(), c.bytes));
        // Starts as noErr, so a refusal that forgets to set the status is caught.
        Status status = noErr;
        Movie movie = openPath (file, status);
        EXPECT_NE (status, noErr);
        EXPECT_EQ (movie, nullptr);
    }

    // Missing files, folders and pipes (whose reader would wait for a writer forever) are refused.
    const File fifo = folder.getChildFile ("pipe.mov");
    // The owner may read the pipe, so an open would wait and not fail for want of permission.
    // mkfifo fails if the name exists, so the folder must not hold a pipe from before.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    for (const File& f : { folder.getChildFile ("missing.mov"), folder, fifo })
    {
        Status status = noErr;
        EXPECT_EQ (openPath (f, status), nullptr) << f.getFileName();
        EXPECT_NE (status, noErr);
    }
}

/** The end of a pipe a held save writes to once it has begun writing. */
int heldSaveSignal = -1;

/** A save that writes past its file size limit is told so here, and stays there until killed. */
void holdSave (int)
{
    // Only calls allowed in a signal handler are used here. The handler must not return: the
    // interrupted write would then fail with an error, and the save would take its ordinary
    // failure path instead of being cut off in the middle.
    const char c = 1;
    (void) ::write (heldSaveSignal, &c, 1);
    // pause returns after any handled signal, hence the loop.
    for (;;)
        ::pause();
}

TEST (MovieRuntime, ASaveKilledMidWayLeavesNothingUnderItsNameAndTheNextSaveClearsItsTemporary)
{
    // Each save is given the source both as an opened movie and as a file.
    using SaveFunction = std::function<bool (Movie, const File&, const std::string&)>;
    const SaveFunction saveMovie = [] (Movie m, const File&, const std::string& path) { return writeMovieFile (m, path) == noErr; };
    const SaveFunction saveSound = [] (Movie m, const File&, const std::string& path) { return MovaraComponent::writeRawSoundTrack (m, path.c_str()); };
    // Works from the file and leaves the opened movie unused, unlike the other two.
    const SaveFunction saveWav = [] (Movie, const File& source, const std::string& path) {
        return MovaraComponent::extractSoundToWav (source.getFullPathName(), File (String::fromUTF8 (path.c_str())));
    };
    // Each save has to produce more than its heldAt bytes, or the child never meets the limit and
    // runs to its end. For 32768 the size check at the end of the loop confirms this for the
    // finished file.
    const struct
    {
        const char* source;
        MovieFixtures::Recipe recipe;
        const char* target;
        SaveFunction save;
        rlim_t heldAt;   // the file size limit whose first write past it holds the save
    } cases[] = {
        { "killed-save.mov", mjpegWithPcm(), "CLIP0001.MOV", saveMovie, 32768 },
        { "killed-save.mp3", soundOnly ("mp3", "libmp3lame", 10.0), "CLIP0001.mp3", saveSound, 32768 },
        // The toolkit's WAV writer takes a write done only in part for a failure: held at its first.
        { "killed-save.mov", mjpegWithPcm(), "CLIP0001.wav", saveWav, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        const File source = fixture (c.source, c.recipe);
        Movie movie = openPath (source);
        ASSERT_NE (movie, nullptr);
        const File saves = fixtureFolder().getChildFile ("killed-saves");
        // The checks below count the files in this folder, so nothing from the previous case may
        // remain.
        saves.deleteRecursively();
        ASSERT_TRUE (saves.createDirectory());
        const File target = saves.getChildFile (c.target);

        int begun[2];
        ASSERT_EQ (0, ::pipe (begun));
        // The movie is opened before the fork, so the child saves from its own copy of it and the
        // parent's stays usable for the second save.
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // The save as the program makes it, held at its first write past the limit.
            heldSaveSignal = begun[1];
            // The handler is set before the limit, as SIGXFSZ would otherwise end the child at
            // once. The limit holds for the child alone and for files only, so even at 0 the byte
            // still goes through the pipe.
            std::signal (SIGXFSZ, holdSave);
            const struct rlimit limit { c.heldAt, c.heldAt };
            ::setrlimit (RLIMIT_FSIZE, &limit);
            // If the save does return, the child leaves through _exit, which runs none of the exit
            // handlers or static destructors copied from the test program.
            c.save (movie, source, target.getFullPathName().toStdString());
            ::_exit (0);
        }
        ::close (begun[1]);
        // The parent has closed its copy of the write end, so a child that ends without reporting
        // shows up as end of file and not as an endless wait. SIGKILL cannot be caught, so the
        // save gets no chance to tidy up.
        ASSERT_TRUE (FerrovelTest::killChildOnceHeld (child, begun[0], SIGKILL));

        // What the killed save left is no media file to the folder's listing ...
        EXPECT_FALSE (target.exists());
        const auto left = saves.findChildFiles (File::findFiles, false, "*");
        ASSERT_EQ (1, left.size());
        EXPECT_TRUE (FileTransfer::isSaveTemporary (left[0]));
        EXPECT_TRUE (left[0].isHidden());
        EXPECT_FALSE (JPEGManager::isMediaFile (left[0]));
        // A write that crosses the limit is done in part, up to the limit, and the signal comes
        // with the next one. The file therefore holds exactly heldAt bytes: 32768, or none for the
        // WAV.
        EXPECT_EQ (left[0].getSize(), (int64) c.heldAt);

        // ... and the next save into the folder removes it, but not the temporary of a save under way.
        const FileTransfer::SaveTemporary live (saves.getChildFile ("other.mov"));
        ASSERT_TRUE (live.isValid());
        // The same save again, now in the parent, where no limit applies.
        EXPECT_TRUE (c.save (movie, source, target.getFullPathName().toStdString()));
        EXPECT_FALSE (left[0].exists());
        EXPECT_TRUE (live.getFile().existsAsFile());
        const auto after = saves.findChildFiles (File::findFiles, false, "*");
        // The target and the temporary that live still holds; the save's own temporary must be
        // gone as well.
        EXPECT_EQ (2, after.size());
        EXPECT_TRUE (after.contains (target));
        EXPECT_GT (target.getSize(), 32768);
        disposeMovie (movie);
    }
}

TEST (MovieRuntime, AMovieWithoutReadableSamplesIsNotSaved)
{
    // The index first, then nothing: the movie opens, but not one of its samples is there.
    MovieFixtures::Recipe recipe = mjpegWithPcm();
    // With the index in front, cutting the file inside the media leaves the index whole.
    recipe.indexFirst = true;
    auto bytes = MovieFixtures::readBytes (fixture ("index-first.mov", recipe).getFullPathName().toStdString());
    const long mdat = MovieFixtures::find (bytes, "mdat");
    ASSERT_GT (mdat, 4);
    // Keeps the atom's size field and its type but none of its content. The index still points at
    // samples beyond the end of the file.
    bytes.resize (size_t (mdat + 4));
    const File indexOnly = fixtureFolder().getChildFile ("index-only.mov");
    ASSERT_TRUE (MovieFixtures::writeBytes (indexOnly.getFullPathName().toStdString(), bytes));

    Movie movie = openPath (indexOnly);
    ASSERT_NE (movie, nullptr);
    const File destination = fixtureFolder().getChildFile ("saved-from-index-only.mov");
    // Known content in the destination shows afterwards whether the failed save touched it.
    ASSERT_TRUE (destination.replaceWithText ("the user's file"));

    EXPECT_EQ (writeMovieFile (movie, destination.getFullPathName().toStdString()), invalidMovie);
    EXPECT_EQ (destination.loadFileAsString(), "the user's file");
    disposeMovie (movie);
}

TEST (MovieRuntime, ASavedRangeIsTheSameFileWhetherTheLoadsAnalysisIsUsedOrTheStreamsAreAnalysedAgain)
{
    // A save copies the streams with the parameters the load's analysis found; the file must be
    // byte for byte the one a save that analyses the source again writes, for every kind of stream.
    MovieFixtures::Recipe bFrames = h264WithAac();
    // B-frames are stored in another order than they are shown, so this case has decode times that
    // differ from display times.
    bFrames.bFrames = 3;
    bFrames.frames = 60;
    struct Case
    {
        const char* name;
        MovieFixtures::Recipe recipe;
        bool headerTells;   // the container's header describes every stream
    } cases[] = {
        { "h264-aac.mov", h264WithAac(), true },
        { "h264-bframes-aac.mov", bFrames, true },
        { "mjpeg-pcm16.mov", mjpegWithPcm(), true },
        { "mjpeg-pcm24.mov", mjpegWithPcm ("pcm_s24le"), true },
        { "sound.m4a", soundOnly ("ipod", "aac"), true },
        { "sound.wav", soundOnly ("wav", "pcm_s16le"), true },
        { "sound.mp3", soundOnly ("mp3", "libmp3lame"), false },   // the rate is in the frames only
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const File source = fixture (c.name, c.recipe);
        Movie movie = openPath (source);
        ASSERT_NE (movie, nullptr);
        // The range starts inside the movie, so the saves have to deal with a start other than
        // zero.
        ASSERT_EQ (trimMovie (movie, movie->duration / 4, movie->duration / 2), noErr);

        // The load kept each stream's analysis, and where the file's header describes the
        // streams it agrees with it: the save reads the header only.
        MediaInput header;
        const Status headerOnly = header.open (movie->location, movie->formatName, MediaInput::Analysis::headerOnly);
        // Where the header does not describe the streams, either outcome of this open is accepted;
        // only the other rows must succeed.
        EXPECT_TRUE (headerOnly == noErr || ! c.headerTells);
        for (const auto& t : movie->tracks)
        {
            ASSERT_NE (t->source.parameters, nullptr);
            if (c.headerTells)
                EXPECT_TRUE (header.headerAgrees (t->source.streamIndex, *t->source.parameters));
        }

        // The three saves must stay in this order, because the later ones change the tracks of the
        // open movie: first the load's parameters, then altered ones, then none.
        const std::string fromLoad = fixtureFolder().getChildFile (String ("from-load-") + c.name + ".mov").getFullPathName().toStdString();
        ASSERT_EQ (writeMovieFile (movie, fromLoad), noErr);

        // Parameters that no longer describe the file (it was replaced since the load) are not
        // used: the streams are analysed again, as they are when none were kept.
        const std::string stale = fixtureFolder().getChildFile (String ("stale-") + c.name + ".mov").getFullPathName().toStdString();
        std::vector<StreamParameters> kept;
        for (auto& t : movie->tracks)
        {
            kept.push_back (t->source.parameters);
            AVCodecParameters* other = avcodec_parameters_alloc();
            ASSERT_EQ (avcodec_parameters_copy (other, t->source.parameters.get()), 0);
            // The tag is altered for any kind of stream, the width matters for pictures and the
            // rate for sound, so no track's parameters match the file any more. The change is made
            // on a copy, not on the load's own object.
            other->codec_tag ^= 1;
            other->width += 16;
            other->sample_rate += 1;
            // The track takes over the copy together with its deleter. avcodec_parameters_free
            // wants the address of a non-const pointer, hence the cast and the local variable.
            t->source.parameters = StreamParameters (other, [] (const AVCodecParameters* p) { auto* q = const_cast<AVCodecParameters*> (p); avcodec_parameters_free (&q); });
        }
        ASSERT_EQ (writeMovieFile (movie, stale), noErr);

        const std::string analysed = fixtureFolder().getChildFile (String ("analysed-") + c.name + ".mov").getFullPathName().toStdString();
        for (auto& t : movie->tracks)
            t->source.parameters = nullptr;
        ASSERT_EQ (writeMovieFile (movie, analysed), noErr);

        const auto expected = MovieFixtures::readBytes (analysed);
        // Two empty files would be equal too, so the reference has to have real content first.
        EXPECT_GT (expected.size(), 1000u);
        // Compared inside EXPECT_TRUE, so that a difference does not print both files byte by
        // byte.
        EXPECT_TRUE (MovieFixtures::readBytes (fromLoad) == expected);
        EXPECT_TRUE (MovieFixtures::readBytes (stale) == expected);
        disposeMovie (movie);
    }
}

TEST (MovieRuntime, PictureAtTimeShowsThatFrame)
{
    Movie movie = openPath (fixture ("mjpeg-pcm16.mov", mjpegWithPcm()));
    ASSERT_NE (movie, nullptr);
    setMovieBox (movie, Rect { 0, 0, 24, 32 });

    // The first frame, the last of the 45 and two between. Frame 7 is asked for at 7 * 20 + 5 =
    // 145, within its 140 to 160; frame 44 at 885, before the movie's end at 900.
    for (int frameNumber : { 0, 7, 30, 44 })
    {
        SCOPED_TRACE (frameNumber);
        Picture picture;
        // Frame n is shown from n/30 s on: a time just inside it, in the movie's scale of 600.
        ASSERT_EQ (getMoviePicture (movie, TimeValue (frameNumber) * 20 + 5, picture), noErr);
        ASSERT_EQ (picture.width, 32);
        ASSERT_EQ (picture.height, 24);
        // Row 12, column 16 in rows of 32 pixels without padding, four bytes each: offset (12 * 32
        // + 16) * 4 = 1600.
        const uint8_t* centre = picture.pixels.data() + (12 * 32 + 16) * 4;
        EXPECT_NEAR (centre[1], MovieFixtures::lumaOfFrame (frameNumber), 3);   // full-range grey
    }
    disposeMovie (movie);
}

TEST (MovieRuntime, SoundReaderGivesTheSamplesExactly)
{
    const File wav = fixture ("sound.wav", soundOnly ("wav", "pcm_s16le"));
    Movie movie = openPath (wav);
    ASSERT_NE (movie, nullptr);

    AudioFrameReader reader;
    ASSERT_EQ (reader.open (movie->location, movie->formatName, 0, 0, 0, AV_SAMPLE_FMT_S16), noErr);
    std::vector<int16_t> samples (44100 * 2 + 100);
    uint8_t* planes[1] = { reinterpret_cast<uint8_t*> (samples.data()) };
    int total = 0;
    // read counts frames, while the buffer counts single values. The two channels are interleaved
    // in one plane, so the next write position is total * 2 values in. A result of 0 ends the
    // loop, and so does a negative one, which the check of the total then exposes.
    for (int got; (got = reader.read (planes, 1000)) > 0;)
    {
        total += got;
        planes[0] = reinterpret_cast<uint8_t*> (samples.data() + total * 2);
    }
    ASSERT_EQ (total, 44100);
    // Steps of 997 do not line up with the reads of 1000 frames, so the checks fall at varying
    // places within the blocks: 0, 997, then 994.
    for (int n = 0; n < total; n += 997)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (samples[size_t (n * 2 + ch)], MovieFixtures::rampSample (n, ch)) << n;

    // After a seek the first sample is the one at the time.
    ASSERT_TRUE (reader.seekTo (0.5));
    int16_t first[2] = {};
    uint8_t* one[1] = { reinterpret_cast<uint8_t*> (first) };
    ASSERT_EQ (reader.read (one, 1), 1);
    EXPECT_EQ (first[0], MovieFixtures::rampSample (22050, 0));
    disposeMovie (movie);
}

TEST (MovieRuntime, VersionIsLibavformatsPackedWithOverride)
{
    const unsigned v = avformat_version();
    // Major, minor and micro take one byte each from the top and the lowest byte stays 0, so
    // versions compare as plain numbers with the major deciding first.
    const int32_t packed = int32_t ((AV_VERSION_MAJOR (v) << 24) | (AV_VERSION_MINOR (v) << 16) | (AV_VERSION_MICRO (v) << 8));
    EXPECT_EQ (getInstalledLibraryVersion(), packed);
    EXPECT_GE (packed, 0x07668000);

    // The override may be hexadecimal or decimal. Words that are no number count as 0, and 0 means
    // not installed.
    const struct { const char* value; int32_t version; bool installed; } cases[] = {
        { "0x07667FFF", 0x07667FFF, true },
        { "124157952", 0x07668000, true },
        { "0", 0, false },
        { "absent", 0, false },
        { "garbage", 0, false },
    };
    for (const auto& c : cases)
    {
        setenv ("FERROVEL_MOVIE_RUNTIME_VERSION", c.value, 1);
        EXPECT_EQ (getRuntimeVersion(), c.version) << c.value;
        EXPECT_EQ (isRuntimeInstalled(), c.installed) << c.value;
    }
    // The variable belongs to the whole process and would reach later tests. The check after it
    // shows that the version is worked out afresh and not kept from the last override.
    unsetenv ("FERROVEL_MOVIE_RUNTIME_VERSION");
    EXPECT_EQ (getRuntimeVersion(), packed);
}

TEST (MovieRuntime, ClockStopsExactlyAtTheEnd)
{
    PlaybackClock clock (600, 90);   // 0.15 s
    EXPECT_EQ (clock.getRate(), 0.0f);
    clock.setRate (1.0f);
    EXPECT_EQ (clock.getRate(), 1.0f);

    // The run takes 0.15 s; the deadline only keeps a clock that never stops from hanging the
    // test.
    const auto deadline = PlaybackClock::Clock::now() + std::chrono::seconds (30);
    while (clock.getRate() != 0.0f && PlaybackClock::Clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ (clock.getRate(), 0.0f);
    EXPECT_EQ (clock.getTime(), 90);

    // At the end a play request does not run; a jump back lets it run again.
    clock.setRate (1.0f);
    EXPECT_EQ (clock.getRate(), 0.0f);
    clock.setTime (-5);
    // Times outside the clock are brought to its nearest edge: -5 becomes 0, and 1000 becomes 90.
    EXPECT_EQ (clock.getTime(), 0);
    clock.setTime (1000);
    EXPECT_EQ (clock.getTime(), 90);
}

TEST (MovieRuntime, ClockGivenAnEndStopsThereExactlyOrDoesNotStart)
{
    // The half unit tells the two readings apart: getSeconds must give 90.5 / 600 exactly, while
    // getTime cuts it to 90.
    constexpr double end = 90.5;   // 0.15 s and a fraction of a unit, in a 10 s clock
    using Steps = std::function<void (PlaybackClock&)>;
    const struct
    {
        const char* name;
        Steps steps;
        float rate;            // right after the steps
        double stopsAt;        // seconds where it then stops by itself; -1: it stands or runs on
        double endSeconds;     // where a run would stop
    } cases[] = {
        { "a start before the end runs to it", [] (PlaybackClock& c) { c.setRate (1.0f, end); }, 1.0f, end / 600, end / 600 },
        { "a start at the end does not run", [] (PlaybackClock& c) { c.setTime (91); c.setRate (1.0f, 91); }, 0.0f, -1, 91.0 / 600 },
        { "a start past the end does not run", [] (PlaybackClock& c) { c.setTime (600); c.setRate (1.0f, end); }, 0.0f, -1, end / 600 },
        { "moved past the end while running, it stops where it was moved",
          [] (PlaybackClock& c) { c.setRate (1.0f, end); c.setTime (600); }, 0.0f, -1, end / 600 },
        { "moved back while running, it runs to the same end",
          [] (PlaybackClock& c) { c.setTime (60); c.setRate (1.0f, end); c.setTime (30); }, 1.0f, end / 600, end / 600 },
        { "a stop lifts the end: the next start runs to the duration",
          [] (PlaybackClock& c) { c.setRate (1.0f, end); c.setRate (0); c.setRate (1.0f); }, 1.0f, -1, 10.0 },
        { "an end past the duration is the duration", [] (PlaybackClock& c) { c.setRate (1.0f, 1.0e9); }, 1.0f, -1, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 6000 units are 10 s, so a run that misses its end at 90.5 goes on far beyond it.
        PlaybackClock clock (600, 6000);
        c.steps (clock);
        const auto reading = clock.read();
        EXPECT_EQ (reading.rate, c.rate);
        EXPECT_EQ (reading.endSeconds, c.endSeconds);
        // These rows either stand already or would run the full 10 s, which the test does not wait
        // for.
        if (c.stopsAt < 0)
            continue;
        const auto deadline = PlaybackClock::Clock::now() + std::chrono::seconds (30);
        while (clock.getRate() != 0.0f && PlaybackClock::Clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ (clock.getRate(), 0.0f);
        EXPECT_EQ (clock.getSeconds(), c.stopsAt);
        EXPECT_EQ (clock.getTime(), (int64_t) end);
    }
}

TEST (MovieRuntime, ClockWaitingForThePictureHoldsEachStartUntilTheFrameIsReady)
{
    using Steps = std::function<void (PlaybackClock&)>;
    // The rate is 1 even while the clock is held, so only isWaitingForPicture tells a held clock
    // from a running one. A time of -1 marks rows where the clock runs and its time cannot be
    // foreseen. startRunning names the change it answers by its generation: in the row with the
    // older answer, setTime comes after g was taken, so g no longer fits and the clock stays held
    // at 600.
    const struct
    {
        const char* name;
        Steps steps;
        bool waiting;
        float rate;
        int64_t time;
    } cases[] = {
        { "a start waits", [] (PlaybackClock& c) { c.setRate (1.0f); }, true, 1.0f, 0 },
        { "a jump while running waits again",
          [] (PlaybackClock& c) { c.setRate (1.0f); c.startRunning (c.getGeneration()); c.setTime (1200); }, true, 1.0f, 1200 },
        { "an answer for an older change is ignored",
          [] (PlaybackClock& c) { c.setRate (1.0f); const auto g = c.getGeneration(); c.setTime (600); c.startRunning (g); }, true, 1.0f, 600 },
        { "the same rate again runs on",
          [] (PlaybackClock& c) { c.setRate (1.0f); c.startRunning (c.getGeneration()); c.setRate (1.0f); }, false, 1.0f, -1 },
        { "a stop ends the wait", [] (PlaybackClock& c) { c.setTime (600); c.setRate (1.0f); c.setRate (0); }, false, 0.0f, 600 },
        { "a jump while stopped does not wait", [] (PlaybackClock& c) { c.setTime (600); }, false, 0.0f, 600 },
        { "turning waiting off lets a start run",
          [] (PlaybackClock& c) { c.setRate (1.0f); c.setWaitsForPicture (false); }, false, 1.0f, -1 },
        { "a clock without pictures runs at once",
          [] (PlaybackClock& c) { c.setWaitsForPicture (false); c.setRate (1.0f); }, false, 1.0f, -1 },
        { "at the end a start neither runs nor waits", [] (PlaybackClock& c) { c.setTime (6000); c.setRate (1.0f); }, false, 0.0f, 6000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlaybackClock clock (600, 6000);   // 10 s
        // Set before the steps, as two of the rows turn it off again themselves.
        clock.setWaitsForPicture (true);
        c.steps (clock);
        EXPECT_EQ (clock.isWaitingForPicture(), c.waiting);
        EXPECT_EQ (clock.getRate(), c.rate);
        if (c.time >= 0)
            EXPECT_EQ (clock.getTime(), c.time);
        if (! c.waiting)
            continue;

        // Held, the time does not move however long it is read; the answer for this change starts it.
        const double held = clock.getSeconds();
        // Gives real time a chance to pass, so a clock that was running in secret would show a
        // different reading.
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        EXPECT_EQ (clock.getSeconds(), held);
        const auto generation = clock.getGeneration();
        clock.startRunning (generation);
        EXPECT_FALSE (clock.isWaitingForPicture());
        EXPECT_EQ (clock.getGeneration(), generation);   // running on is no change for the renderers
        const auto deadline = PlaybackClock::Clock::now() + std::chrono::seconds (30);
        // Any movement past the held time is enough; how far it gets depends on the machine.
        while (clock.getSeconds() == held && PlaybackClock::Clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_GT (clock.getSeconds(), held);
    }
}
