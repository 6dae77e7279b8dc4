/*
 * Checks the movie component's life with its control, from before it is shown through loading,
 * positioning and playing to closing. Small movies and sounds are written to a scratch folder and
 * opened by file or by stream, then measured against values worked out from their recipes. The
 * component creates its control only when the Screen is shown, so most tests call show before they
 * load. Times are checked in units of 1/600 second, and waits let playback and drawing catch up
 * before they are judged. Broken, missing and truncated input must be refused or played out
 * without a crash or a hang.
 */
#include <gtest/gtest.h>

#include "media/movie/MovaraComponent.h"
#include "platform/movie/MovieControl.h"
#include "platform/movie/RuntimeVersion.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "unit/MovieFixtures.h"

#include "gui/MovieTestScreen.h"

#include <sys/stat.h>

using namespace Movara;
using namespace MovieTest;

namespace
{
File fixtureFolder()
{
    static File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("movara-component");
    return folder;
}

File fixture (const String& name, const MovieFixtures::Recipe& recipe)
{
    return FerrovelTest::movieFixture (fixtureFolder(), name, recipe);
}

File h264Movie()
{
    MovieFixtures::Recipe s;
    s.videoCodec = "libx264";
    s.audioCodec = "aac";
    return fixture ("h264-aac.mov", s);
}

// Makes 45 frames at 30 per second, exactly 1.5 seconds or 900 units of 1/600, which is why tests
// can compare its duration without a margin. The file name follows the sound format so that the
// 16-bit and 24-bit movies do not share a path; a third format would need a name of its own.
File mjpegMovie (const std::string& pcm = "pcm_s16le")
{
    MovieFixtures::Recipe s;
    s.videoCodec = "mjpeg";
    s.audioCodec = pcm;
    s.frameRate = { 30, 1 };
    s.frames = 45;
    return fixture (pcm == "pcm_s16le" ? "mjpeg-pcm16.mov" : "mjpeg-pcm24.mov", s);
}

File soundFile (const std::string& container, const std::string& codec, const String& name)
{
    MovieFixtures::Recipe s;
    s.container = container;
    s.audioCodec = codec;
    s.sampleRate = 44100;
    s.audioSeconds = 1.0;
    return fixture (name, s);
}

File bytesFile (const String& name, const std::vector<uint8_t>& bytes)
{
    File f = fixtureFolder().getChildFile (name);
    // A failed write is recorded here and the File is returned regardless, because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    EXPECT_TRUE (MovieFixtures::writeBytes (f.getFullPathName().toStdString(), bytes));
    return f;
}

/** An input stream over bytes that does not know its length. */
class UnknownLengthStream : public InputStream
{
public:
    explicit UnknownLengthStream (std::vector<uint8_t> b) : bytes (std::move (b)) {}
    // Negative means unknown, so a loader cannot size its buffer in advance and has to read until
    // the stream runs out.
    int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return position >= (int64) bytes.size(); }
    int read (void* dest, int n) override
    {
        // Limits the read to what is left: with 10 bytes, position 8 and a request for 4, it
        // copies 2. At the end nothing is left and 0 is returned before memcpy, which also covers
        // an empty vector whose data pointer may be null.
        const int got = (int) jmin<int64> (n, (int64) bytes.size() - position);
        if (got <= 0)
            return 0;
        memcpy (dest, bytes.data() + position, (size_t) got);
        position += got;
        return got;
    }
    int64 getPosition() override { return position; }
    // A position outside the bytes is moved to the nearest end and still reported as success, so
    // position stays between 0 and the size, as read relies on.
    bool setPosition (int64 p) override { position = jlimit<int64> (0, (int64) bytes.size(), p); return true; }

private:
    std::vector<uint8_t> bytes;
    int64 position = 0;
};

std::vector<uint8_t> bytesOf (const File& f)
{
    return MovieFixtures::readBytes (f.getFullPathName().toStdString());
}
} // namespace

TEST (MovaraComponent, ControlExistsOnlyOnceShownAndLoadsTheRememberedFile)
{
    Screen screen;
    const File file = mjpegMovie();

    EXPECT_FALSE (screen.movie.isControlCreated());
    // Loading before the control exists answers false but keeps the file name. show then creates
    // the control and opens that file without another call, which the same checks after show
    // confirm.
    EXPECT_FALSE (screen.movie.loadMovie (file, false));
    EXPECT_FALSE (screen.movie.isMovieOpen());
    EXPECT_EQ (screen.movie.getCurrentMovieFile(), file);
    EXPECT_EQ (screen.movie.getMovieDuration(), 0.0);

    screen.show();
    EXPECT_TRUE (screen.movie.isControlCreated());
    EXPECT_TRUE (screen.movie.isMovieOpen());
    EXPECT_EQ (screen.movie.getCurrentMovieFile(), file);
    EXPECT_EQ (screen.movie.getMovieDuration(), 1.5);

    // Clicks go to the parents, never to the control.
    ASSERT_NE (screen.movie.getControlView(), nullptr);
    // Both flags start as true, so the false expected below can come only from the control's view.
    bool clicks = true, childClicks = true;
    screen.movie.getControlView()->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // Closing forgets the file as well, unlike a load that fails, after which the name is still
    // reported.
    screen.movie.closeMovie();
    EXPECT_FALSE (screen.movie.isMovieOpen());
    EXPECT_EQ (screen.movie.getCurrentMovieFile(), File());
}

TEST (MovaraComponent, PaintsOpaqueBlackOnlyUntilTheControlExists)
{
    const auto painted = [] (MovaraComponent& movie)
    {
        // The image starts fully transparent, so a pixel that paint leaves alone reads as 0 and
        // can be told from opaque black, 0xFF000000.
        Image canvas (Image::ARGB, 8, 8, true);
        Graphics g (canvas);
        movie.paint (g);
        return canvas.getPixelAt (4, 4).getARGB();
    };

    Screen screen;
    EXPECT_EQ (painted (screen.movie), 0xFF000000u);

    screen.show();
    ASSERT_TRUE (screen.movie.isControlCreated());
    EXPECT_EQ (painted (screen.movie), 0u);   // the control draws the picture
}

TEST (MovaraComponent, LoadsEachKindFromFileAndFromStreamWithItsMeasures)
{
    // A duration of -1 marks kinds whose length is not exact and is checked as 1.0 second within
    // 0.06 instead. A frame rate and size of 0 stand for sound without picture, and 0 bits for
    // compressed sound, which has no fixed sample size.
    const struct
    {
        File file;
        double duration, frameRate;
        int width, height, bits;
    } cases[] = {
        { h264Movie(), -1, 30000.0 / 1001.0, 64, 48, 0 },
        { mjpegMovie(), 1.5, 30.0, 64, 48, 16 },
        { mjpegMovie ("pcm_s24le"), 1.5, 30.0, 64, 48, 24 },
        { soundFile ("wav", "pcm_s16le", "sound.wav"), 1.0, 0.0, 0, 0, 16 },
        { soundFile ("mp3", "libmp3lame", "sound.mp3"), -1, 0.0, 0, 0, 0 },
        { soundFile ("ipod", "aac", "sound.m4a"), -1, 0.0, 0, 0, 0 },
    };

    Screen screen;
    screen.show();
    for (const auto& c : cases)
    {
        for (bool fromMemory : { false, true })
        {
            SCOPED_TRACE (c.file.getFileName() + (fromMemory ? " from memory" : " from file"));
            const auto bytes = bytesOf (c.file);
            // The true given to the memory stream makes it keep its own copy of the bytes, so it
            // does not depend on the local vector. The second argument of both load calls asks for
            // a controller, which the last check of the round looks for.
            const bool loaded = fromMemory
                ? screen.movie.loadMovieFromStream (new MemoryInputStream (bytes.data(), bytes.size(), true), true)
                : screen.movie.loadMovie (c.file, true);
            ASSERT_TRUE (loaded);
            EXPECT_TRUE (screen.movie.isMovieOpen());
            // A movie from a stream has no file, so the name left by the file round before it must
            // be gone.
            EXPECT_EQ (screen.movie.getCurrentMovieFile(), fromMemory ? File() : c.file);

            if (c.duration > 0)
                EXPECT_EQ (screen.movie.getMovieDuration(), c.duration);
            else
                EXPECT_NEAR (screen.movie.getMovieDuration(), 1.0, 0.06);
            EXPECT_NEAR (screen.movie.getFrameRate(), c.frameRate, 1e-9);
            int width = -1, height = -1;
            screen.movie.getMovieNormalSize (width, height);
            EXPECT_EQ (width, c.width);
            EXPECT_EQ (height, c.height);
            EXPECT_FALSE (screen.movie.is640x480());
            EXPECT_EQ (screen.movie.getSoundBitsPerSample(), c.bits);
            EXPECT_EQ (screen.movieObject()->getControllerType(), Code::standardController);
        }
    }
}

TEST (MovaraComponent, MemoryHandleReferenceNamesTheSuffixes)
{
    EXPECT_STREQ (MovaraComponent::memorySuffixes[0], ".mov");
    EXPECT_STREQ (MovaraComponent::memorySuffixes[1], ".mp3");
    EXPECT_STREQ (MovaraComponent::memorySuffixes[2], ".avi");
    EXPECT_STREQ (MovaraComponent::memorySuffixes[3], ".m4a");

    Handle data = newHandle (16);
    // The reference is built from three parts in a row: the data handle itself, the suffix as a
    // string led by its length, and a block of 12 bytes. With handles of 8 bytes that makes 8 + 5
    // + 12 = 25.
    Handle ref = MovaraComponent::makeHandleDataReference (data, ".mp3");
    ASSERT_NE (ref, nullptr);
    const uint8_t* bytes = lockHandle (ref);
    ASSERT_EQ (getHandleSize (ref), (int64_t) (sizeof (Handle) + 5 + 12));
    Handle stored = nullptr;
    memcpy (&stored, bytes, sizeof (Handle));
    // The reference holds the handle and not a copy of its 16 bytes, so data must outlive the
    // reference and is disposed of separately, after it.
    EXPECT_EQ (stored, data);
    // The byte 4 counts the characters of .mp3. The escape ends at the dot because a dot is no
    // hexadecimal digit.
    EXPECT_EQ (String::fromUTF8 ((const char*) bytes + sizeof (Handle), 5), String::fromUTF8 ("\x04.mp3"));
    // The block begins with its own length as four bytes, highest first: 12 covers the length, the
    // type and the four letters after it.
    const uint8_t extension[12] = { 0, 0, 0, 12, 'f', 't', 'y', 'p', 'M', 'o', 'o', 'V' };
    EXPECT_EQ (memcmp (bytes + sizeof (Handle) + 5, extension, 12), 0);
    unlockHandle (ref);
    disposeHandle (ref);
    disposeHandle (data);
}

TEST (MovaraComponent, BadInputIsRefusedWithoutCrashOrMovie)
{
    const auto good = bytesOf (mjpegMovie());
    const std::vector<uint8_t> truncated (good.begin(), good.begin() + (long) good.size() / 3);
    const std::string text = "not a movie at all\n";
    std::vector<uint8_t> noise (4096);
    // A fixed formula in place of random numbers gives the same noise in every run, so a failure
    // can be repeated. Byte 0 is 0 and byte 1 is 239, the low eight bits of 2654435761 >> 11.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (uint8_t) ((i * 2654435761u) >> 11);

    Screen screen;
    screen.show();
    // The loop starts with a good movie open, so its first round shows that a refused load also
    // closes what was there before.
    ASSERT_TRUE (screen.movie.loadMovie (mjpegMovie(), false));

    const File fifo = fixtureFolder().getChildFile ("pipe.mov");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A loader
    // that simply opened the path would hang, so the pipe has to be recognised beforehand.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const File files[] = {
        fifo,
        fixtureFolder().getChildFile ("missing.mov"),
        bytesFile ("empty.mov", {}),
        bytesFile ("text.mov", std::vector<uint8_t> (text.begin(), text.end())),
        bytesFile ("truncated.mov", truncated),
        bytesFile ("noise.mp3", noise),
        bytesFile ("no-tracks.mov", MovieFixtures::movieWithoutTracks()),
        fixtureFolder(),
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName());
        EXPECT_FALSE (screen.movie.loadMovie (f, false));
        EXPECT_FALSE (screen.movie.isMovieOpen());
        EXPECT_EQ (screen.movie.getCurrentMovieFile(), f);
        EXPECT_EQ (screen.movie.getPosition(), 0.0);
        EXPECT_FALSE (screen.movie.isPlaying());

        // The test itself must not read the pipe for the same reason. The pipe, the folder and the
        // missing file are therefore represented by an empty stream, which has to be refused too.
        const auto bytes = f.existsAsFile() && f != fifo ? bytesOf (f) : std::vector<uint8_t>();
        EXPECT_FALSE (screen.movie.loadMovieFromStream (new MemoryInputStream (bytes.data(), bytes.size(), true), false));
        // Each bad input is tried with a known and an unknown length, as the two may take
        // different ways through the loader. The streams are made with new and not deleted here,
        // so they are handed over to the component.
        EXPECT_FALSE (screen.movie.loadMovieFromStream (new UnknownLengthStream (bytes), false));
    }
    EXPECT_FALSE (screen.movie.loadMovieFromStream (nullptr, false));

    // A good movie through a stream of unknown length loads all the same.
    EXPECT_TRUE (screen.movie.loadMovieFromStream (new UnknownLengthStream (good), false));
    EXPECT_EQ (screen.movie.getMovieDuration(), 1.5);
}

TEST (MovaraComponent, PositionAndVolumeRules)
{
    Screen screen;
    screen.show();

    // Without a movie everything is zero and nothing happens.
    screen.movie.setPosition (1.0);
    // Values set without a movie are not kept for later: the volume still reads 0 and not 0.5.
    screen.movie.setMovieVolume (0.5f);
    screen.movie.play();
    EXPECT_EQ (screen.movie.getPosition(), 0.0);
    EXPECT_EQ (screen.movie.getMovieVolume(), 0.0f);
    EXPECT_FALSE (screen.movie.isPlaying());
    EXPECT_EQ (screen.movie.getFrameRate(), 0.0);
    EXPECT_EQ (screen.movie.getSoundBitsPerSample(), 0);

    ASSERT_TRUE (screen.movie.loadMovie (mjpegMovie(), false));
    EXPECT_EQ (screen.movieObject()->getTimeScale(), 600);
    EXPECT_EQ (screen.movieObject()->getControllerType(), Code::none);

    // time is the value in units of 1/600 before the limit of the movie's end: 1.999 * 600 =
    // 1199.4 is cut to 1199 and then held to 900, while 0.00166 * 600 = 0.996 gives 0. The values
    // of 1e30 either way are far beyond any integer time and must land on an end instead of
    // overflowing.
    const struct { double set; TimeValue time; } positions[] = {
        { 1.999, 1199 }, { 0.0, 0 }, { 0.00166, 0 }, { 1.5, 900 }, { -2.0, 0 }, { 99.0, 900 }, { 1e30, 900 }, { -1e30, 0 },
    };
    for (const auto& p : positions)
    {
        screen.movie.setPosition (p.set);
        EXPECT_EQ (screen.movieObject()->getCurrentTime(), p.time <= 900 ? p.time : 900) << p.set;
    }
    screen.movie.setPosition (1.999);
    EXPECT_EQ (screen.movie.getPosition(), 900.0 / 600.0);   // 1199 lies beyond the end of this movie
    // Just inside the end the cut itself shows: 1.4999 * 600 = 899.94 becomes 899 and is not
    // rounded up to 900.
    screen.movie.setPosition (1.4999);
    EXPECT_EQ (screen.movie.getPosition(), 899.0 / 600.0);

    screen.movie.setMovieVolume (0.0f);
    EXPECT_TRUE (screen.movieObject()->isMuted());
    EXPECT_EQ (screen.movie.getMovieVolume(), 0.0f);
    screen.movie.setMovieVolume (0.75f);
    EXPECT_FALSE (screen.movieObject()->isMuted());
    EXPECT_EQ (screen.movie.getMovieVolume(), 0.75f);
    // A negative volume counts as silence and mutes like 0, while the positive value before it had
    // lifted the mute.
    screen.movie.setMovieVolume (-1.0f);
    EXPECT_TRUE (screen.movieObject()->isMuted());

    screen.movie.setControllerType (2);
    EXPECT_EQ (screen.movieObject()->getControllerType(), Code::standardController);
    screen.movie.setControllerType (0);
    EXPECT_EQ (screen.movieObject()->getControllerType(), Code::none);
    // Type 2 selects the standard controller and 0 none; a number outside the known types, such as
    // 9, falls back to none.
    screen.movie.setControllerType (9);
    EXPECT_EQ (screen.movieObject()->getControllerType(), Code::none);

    EXPECT_TRUE (screen.movieObject()->getPlayEveryFrame());
    screen.movie.clearMovieOption();
    EXPECT_FALSE (screen.movieObject()->getPlayEveryFrame());
}

TEST (MovaraComponent, SetPositionTruncatesInTimeScale600)
{
    MovieFixtures::Recipe s;
    s.videoCodec = "mjpeg";
    s.frameRate = { 30, 1 };
    // 75 frames last 2.5 seconds, so 1.999 lies inside this movie and the cut to 1199 can be seen
    // without the limit at the end that hides it in the shorter one.
    s.frames = 75;
    Screen screen;
    screen.show();
    ASSERT_TRUE (screen.movie.loadMovie (fixture ("long.mov", s), false));
    screen.movie.setPosition (1.999);
    EXPECT_EQ (screen.movieObject()->getCurrentTime(), 1199);
    EXPECT_EQ (screen.movie.getPosition(), 1199.0 / 600.0);
}

TEST (MovaraComponent, PlaysShowingFramesAndEndsExactlyAtTheDuration)
{
    Screen screen;
    screen.show();
    ASSERT_TRUE (screen.movie.loadMovie (mjpegMovie(), false));
    screen.movie.clearMovieOption();

    // The first frame is shown before playing, scaled into the component.
    ControlView* view = screen.movie.getControlView();
    // The serial rises above 0 once the view has shown a frame. Reading the colour earlier could
    // catch the window before any picture was drawn.
    ASSERT_TRUE (waitFor ([view] { return view->getShownFrameSerial() > 0; }));
    EXPECT_NEAR (screen.centreColour().getGreen(), MovieFixtures::lumaOfFrame (0), 4);

    screen.movie.play();
    EXPECT_TRUE (screen.movie.isPlaying());
    // Waiting for the position to pass 0.2 first shows that playback really moved. Without it the
    // next wait could be met by a movie that had never started.
    ASSERT_TRUE (waitFor ([&] { return screen.movie.getPosition() > 0.2; }));
    ASSERT_TRUE (waitFor ([&] { return ! screen.movie.isPlaying(); }));

    // Compared without a margin: playback has to stop on the duration itself, 900 units, and not
    // on the start of the last frame, which is 870.
    EXPECT_EQ (screen.movie.getPosition(), screen.movie.getMovieDuration());
    EXPECT_EQ (screen.movieObject()->getCurrentTime(), 900);
    EXPECT_EQ (screen.movieObject()->getRate(), 0.0f);

    // The last frame stays on screen.
    ASSERT_TRUE (waitFor ([&] { return std::abs (screen.centreColour().getGreen() - MovieFixtures::lumaOfFrame (44)) <= 4; }));

    // Playing again at the end does not run; from a new position it does.
    screen.movie.play();
    EXPECT_FALSE (screen.movie.isPlaying());
    screen.movie.setPosition (1.0);
    screen.movie.play();
    EXPECT_TRUE (screen.movie.isPlaying());
    screen.movie.stop();
    EXPECT_FALSE (screen.movie.isPlaying());
    const double stoppedAt = screen.movie.getPosition();
    EXPECT_GE (stoppedAt, 1.0);
    // The second reading must equal the first, which shows that the clock stands still after stop.
    EXPECT_EQ (screen.movie.getPosition(), stoppedAt);
}

TEST (MovaraComponent, CanOpenFileLeavesNoMovie)
{
    Screen screen;
    screen.show();
    const File text = bytesFile ("words.txt", { 'h', 'e', 'l', 'l', 'o' });
    const struct { File file; bool opens; } cases[] = {
        { soundFile ("wav", "pcm_s16le", "sound.wav"), true },
        { h264Movie(), true },
        { text, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // Loaded anew in each round because canOpenFile closes the current movie, whether the file
        // it tries opens or not.
        ASSERT_TRUE (screen.movie.loadMovie (mjpegMovie(), false));
        EXPECT_EQ (screen.movie.canOpenFile (c.file), c.opens);
        EXPECT_FALSE (screen.movie.isMovieOpen());
        EXPECT_EQ (screen.movie.getMovieDuration(), 0.0);
    }

    // A file that cannot be opened at all is refused before the current movie is touched.
    ASSERT_TRUE (screen.movie.loadMovie (mjpegMovie(), false));
    EXPECT_FALSE (screen.movie.canOpenFile (fixtureFolder().getChildFile ("missing.mov")));
    EXPECT_TRUE (screen.movie.isMovieOpen());
}

TEST (MovaraComponent, RuntimeVersionAndAbsentRuntime)
{
    {
        Screen screen;
        EXPECT_EQ (screen.movie.getRuntimeVersion(), 0);   // no control yet
        screen.show();
        ASSERT_TRUE (screen.movie.isControlCreated());
        EXPECT_EQ (screen.movie.getRuntimeVersion(), getInstalledLibraryVersion());
        EXPECT_GE (screen.movie.getRuntimeVersion(), 0x07668000);
    }
    {
        // The value lies one below the minimum checked above, so it can come only from the
        // variable. It is set before the Screen is made, and the control must still be created
        // with this older version and report it as given.
        setenv ("FERROVEL_MOVIE_RUNTIME_VERSION", "0x07667FFF", 1);
        Screen screen;
        screen.show();
        EXPECT_TRUE (screen.movie.isControlCreated());
        EXPECT_EQ (screen.movie.getRuntimeVersion(), 0x07667FFF);
    }
    {
        // Without a runtime, showing the component creates no control, so even a good movie is
        // refused.
        setenv ("FERROVEL_MOVIE_RUNTIME_VERSION", "absent", 1);
        Screen screen;
        screen.show();
        EXPECT_FALSE (screen.movie.isControlCreated());
        EXPECT_EQ (screen.movie.getRuntimeVersion(), 0);
        EXPECT_FALSE (screen.movie.loadMovie (mjpegMovie(), false));
        EXPECT_FALSE (screen.movie.canOpenFile (mjpegMovie()));
    }
    // The variable holds for the whole process, so later tests would otherwise find no runtime.
    // Once it is set this test uses only EXPECT checks, because a failing ASSERT would return
    // before this line.
    unsetenv ("FERROVEL_MOVIE_RUNTIME_VERSION");
}

TEST (MovaraComponent, AMovieCutShortPlaysToItsEndWithoutHarm)
{
    MovieFixtures::Recipe recipe;
    recipe.videoCodec = "libx264";
    recipe.audioCodec = "aac";
    recipe.frameRate = { 30, 1 };
    recipe.frames = 45;
    // The index has to stand in front of the media data, or cutting off the second half would
    // remove it and the movie would not open at all.
    recipe.indexFirst = true;
    const File whole = fixture ("index-first.mov", recipe);
    auto bytes = bytesOf (whole);
    bytes.resize (bytes.size() / 2);   // the index survives, half of the media data does not
    // The size is already the halved one, so the damage begins at a quarter of the original: of
    // 100000 bytes 50000 remain, and those at 25000, 25097 and so on are changed. XOR with a value
    // other than 0 changes each byte it touches.
    for (size_t i = bytes.size() / 2; i < bytes.size(); i += 97)
        bytes[i] ^= 0x5A;              // and some of what is left is damaged
    const File cut = bytesFile ("cut-short.mov", bytes);

    Screen screen;
    screen.show();
    ASSERT_TRUE (screen.movie.loadMovie (cut, false));
    // The duration comes from the index and stays near 1.5 seconds although half of the data is
    // gone. Playback must therefore reach that end without frames to show for all of it.
    EXPECT_NEAR (screen.movie.getMovieDuration(), 1.5, 0.05);
    screen.movie.play();
    ASSERT_TRUE (waitFor ([&] { return ! screen.movie.isPlaying(); }));
    EXPECT_EQ (screen.movie.getPosition(), screen.movie.getMovieDuration());

    // Pictures and an export of the damaged movie answer true or false; they neither crash nor hang.
    for (float fraction : { 0.1f, 0.9f })
        screen.movie.saveFrameAsJpeg (fixtureFolder().getChildFile ("cut.jpg").getFullPathName(), false, fraction, true, 0);
    screen.movie.exportRange (fixtureFolder().getChildFile ("cut-export.mov").getFullPathName(), true, 0.2, 1.2);
    // Whether or not the export succeeded, the component must be left with an open movie.
    EXPECT_TRUE (screen.movie.isMovieOpen());
}
