/*
 * Checks what the movie component writes to disk: ranges saved as movies, movies with their sound
 * replaced, and JPEG pictures of single frames. Fixtures are made from recipes in one scratch
 * folder, loaded into a Screen's component and exported. The result is then judged from the saved
 * file, by opening it again as a movie, reading it with FFmpeg or loading the picture. Frames are
 * told apart by their brightness or by a number drawn in them, so the tests can tell which frame a
 * range or picture starts with. Failure cases check that no file is left and that one standing in
 * the way keeps its contents.
 */
#include <gtest/gtest.h>

#include "gui/MovieTestScreen.h"
#include "platform/movie/VideoPresenter.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "unit/MovieFixtures.h"

#include <thread>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace Movara;
using namespace MovieTest;

namespace
{
File folder()
{
    // The static is set on the first call, so the tests here share one folder and a repeated name
    // means the same path. 30.mov is asked for by two tests, and both pass an equal recipe; a
    // different recipe needs a name of its own.
    static File f = FerrovelTest::TestEnvironment::get().makeScratchFolder ("movie-export");
    return f;
}

File exportFixture (const String& name, const MovieFixtures::Recipe& recipe)
{
    return FerrovelTest::movieFixture (folder(), name, recipe);
}

MovieFixtures::Recipe clip (AVRational rate, int frames, const std::string& sound = "pcm_s16le", const std::string& video = "mjpeg")
{
    MovieFixtures::Recipe s;
    s.videoCodec = video;
    s.frameRate = rate;
    s.frames = frames;
    // The division is between integers: 60000/1001 gives 59 and selects 60, while 30000/1001 gives
    // 29 and selects 30. The key frames thus lie about one second apart at the rates near 30 and
    // 60, which the expected start frames of the range tests depend on.
    s.gop = rate.num / rate.den >= 50 ? 60 : 30;
    s.audioCodec = sound;
    s.sampleRate = 48000;
    return s;
}

/** Two seconds of 640x480 pictures at 30 frames per second, for the picture exports. */
File framesMovie()
{
    MovieFixtures::Recipe recipe = clip ({ 30, 1 }, 60);
    recipe.width = 640;
    recipe.height = 480;
    return exportFixture ("frames.mov", recipe);
}

/** What a saved movie shows: its duration in its time scale and the brightness of its first frame. */
struct Saved
{
    TimeScale scale = 0;
    TimeValue duration = 0;
    int firstLuma = -1;
};

// Opens the file afresh, so the values come from what was saved and not from the component. A file
// that does not open returns the defaults, scale 0 and luma -1, which fail the caller's
// comparisons; a movie without a picture at time 0 keeps only the -1.
Saved inspect (const File& file)
{
    Saved s;
    Movie movie = openMovieFile (file.getFullPathName().toRawUTF8());
    if (movie == nullptr)
        return s;
    s.scale = getMovieTimeScale (movie);
    s.duration = Movara::getMovieDuration (movie);
    Rect box;
    getMovieBox (movie, box);
    Picture picture;
    // Reads the second of the four bytes of the centre pixel. For a picture of 64 by 48 that is
    // (24 * 64 + 32) * 4 + 1 = 6273. One channel is enough because it is compared with the
    // fixture's brightness for a frame number.
    if (getMoviePicture (movie, 0, picture) == noErr)
        s.firstLuma = picture.pixels[(size_t) ((picture.height / 2) * picture.width + picture.width / 2) * 4 + 1];
    disposeMovie (movie);
    return s;
}

// Collects the compressed picture packets in file order without decoding them, so that two files
// can be compared byte for byte. Packets of other streams are skipped, and a file that does not
// open or has no picture stream gives an empty list.
std::vector<std::vector<uint8_t>> videoPackets (const File& file)
{
    std::vector<std::vector<uint8_t>> packets;
    AVFormatContext* f = nullptr;
    // On failure avformat_open_input frees the context itself and leaves the pointer null, so the
    // early return has nothing to close.
    if (avformat_open_input (&f, file.getFullPathName().toRawUTF8(), nullptr, nullptr) < 0)
        return packets;
    avformat_find_stream_info (f, nullptr);
    const int stream = av_find_best_stream (f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* p = av_packet_alloc();
    while (stream >= 0 && av_read_frame (f, p) >= 0)
    {
        if (p->stream_index == stream)
            packets.emplace_back (p->data, p->data + p->size);
        // The packet is reused for the next read, so its data has to be released here for skipped
        // streams too; the bytes that matter were copied into the list before.
        av_packet_unref (p);
    }
    av_packet_free (&p);
    avformat_close_input (&f);
    return packets;
}

/** What FFmpeg itself makes of a saved movie: its streams and the numbers drawn in the first and
    the last frame it decodes (edit lists applied, as every player applies them). */
struct DecodedRange
{
    unsigned streams = 0;
    int first = -1, last = -1, frames = 0;
};

DecodedRange decodeNumberedRange (const File& file)
{
    DecodedRange r;
    AVFormatContext* f = nullptr;
    if (avformat_open_input (&f, file.getFullPathName().toRawUTF8(), nullptr, nullptr) < 0)
        return r;
    avformat_find_stream_info (f, nullptr);
    r.streams = f->nb_streams;
    const int stream = av_find_best_stream (f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder = stream >= 0 ? avcodec_find_decoder (f->streams[stream]->codecpar->codec_id) : nullptr;
    // A null decoder is allowed here and gives a plain context, so the context can be freed below
    // on one path whether or not a picture stream was found. In that case the stream count is
    // still reported, with first and last left at -1.
    AVCodecContext* codec = avcodec_alloc_context3 (decoder);
    if (decoder != nullptr && avcodec_parameters_to_context (codec, f->streams[stream]->codecpar) >= 0
        && avcodec_open2 (codec, decoder, nullptr) >= 0)
    {
        AVPacket* p = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Takes out as many frames as the decoder has ready, since one packet may yield none or
        // several. The first frame sets both ends of the range and later ones move only the last,
        // so frames arriving as 45, 46, 47 leave first 45, last 47 and a count of 3.
        auto receive = [&]
        {
            while (avcodec_receive_frame (codec, frame) == 0)
            {
                // The number is read from the middle row of the first plane, found through
                // linesize because rows may be padded beyond the picture's width. Neighbouring
                // samples in that plane are one byte apart, hence the step of 1.
                const int n = MovieFixtures::numberInPicture (frame->data[0] + (frame->height / 2) * frame->linesize[0], frame->width, 1);
                if (r.frames++ == 0)
                    r.first = n;
                r.last = n;
            }
        };
        while (av_read_frame (f, p) >= 0)
        {
            if (p->stream_index == stream)
                avcodec_send_packet (codec, p);
            av_packet_unref (p);
            receive();
        }
        // An empty packet tells the decoder that the input has ended. Frames it held back for
        // reordering come out only after that, so without this step and the receive below the last
        // number and the count could fall short.
        avcodec_send_packet (codec, nullptr);
        receive();
        av_frame_free (&frame);
        av_packet_free (&p);
    }
    avcodec_free_context (&codec);
    avformat_close_input (&f);
    return r;
}

/** The number drawn in the picture the component shows. */
int numberOnScreen (Screen& screen)
{
    const Image snapshot = screen.movie.createComponentSnapshot (screen.movie.getLocalBounds());
    const Image::BitmapData pixels (snapshot, Image::BitmapData::readOnly);
    return MovieFixtures::numberInPicture (pixels.getLinePointer (snapshot.getHeight() / 2) + 1, snapshot.getWidth(),
                                           pixels.pixelStride);
}
} // namespace

TEST (MovaraComponentExport, SavesTheSnappedRangeByStreamCopy)
{
    MovieFixtures::Recipe large = clip ({ 30, 1 }, 60);
    large.width = 640;
    large.height = 480;

    // firstFrame is the source frame expected at the start of the saved movie. Where the start is
    // kept it follows from start times rate, rounded down: 1.3 * 24 = 31.2 gives 31, and 0.5 *
    // 30000/1001 = 14.985 gives 14. Without exact the range may move to other limits: in 5994.mov
    // 2.0 to 3.0 becomes 1.01 to 2.99, and 1.01 * 60000/1001 = 60.5 gives frame 60.
    const struct
    {
        const char* name;
        MovieFixtures::Recipe recipe;
        bool exact;
        double start, end;
        int firstFrame;
        double savedSeconds;
    } cases[] = {
        { "2997.mov", clip ({ 30000, 1001 }, 180), false, 1.0, 5.0, 0, 4.98 },
        { "5994.mov", clip ({ 60000, 1001 }, 200), false, 2.0, 3.0, 60, 2.99 - 1.01 },
        { "30-24bit.mov", clip ({ 30, 1 }, 90, "pcm_s24le"), false, 1.0, 2.0, 0, 2.1 },
        { "30.mov", clip ({ 30, 1 }, 90), false, 0.0, 1.0, 0, 0.97 },
        { "24.mov", clip ({ 24, 1 }, 90), false, 1.3, 2.7, 31, 1.4 },
        { "30.mov", clip ({ 30, 1 }, 90), true, 1.0, 2.0, 30, 1.0 },
        { "640x480.mov", large, false, 0.5, 1.5, 15, 1.0 },
        { "h264.mov", clip ({ 30000, 1001 }, 90, "aac", "libx264"), true, 0.5, 1.5, 14, 1.0 },
    };

    Screen screen;
    screen.show();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.name) + (c.exact ? " exact" : ""));
        const File source = exportFixture (c.name, c.recipe);
        // The source has to be loaded again for each case, because a successful export leaves the
        // component with the saved range, and the next start and end would be measured in that
        // shorter movie.
        ASSERT_TRUE (screen.movie.loadMovie (source, false));
        const File saved = folder().getChildFile ("export-" + String (c.name));
        ASSERT_TRUE (screen.movie.exportRange (saved.getFullPathName(), c.exact, c.start, c.end));

        const Saved s = inspect (saved);
        EXPECT_EQ (s.scale, 600);
        // Durations are compared in units of 1/600 second with one unit to spare: 4.98 seconds is
        // expected as 2988, and 2987 to 2989 pass.
        EXPECT_NEAR ((double) s.duration, 600.0 * c.savedSeconds, 1.0);
        EXPECT_NEAR (s.firstLuma, MovieFixtures::lumaOfFrame (c.firstFrame), 3);   // neighbours differ by 7

        // The component's movie is now the range, with the standard controller.
        EXPECT_NEAR (screen.movie.getMovieDuration(), c.savedSeconds, 0.002);
        EXPECT_EQ (screen.movieObject()->getControllerType(), Code::standardController);
    }
}

TEST (MovaraComponentExport, ExportFailuresLeaveNoFile)
{
    Screen screen;
    screen.show();
    const File saved = folder().getChildFile ("never.mov");
    EXPECT_FALSE (screen.movie.exportRange (saved.getFullPathName(), true, 0.0, 1.0));   // no movie

    ASSERT_TRUE (screen.movie.loadMovie (exportFixture ("30.mov", clip ({ 30, 1 }, 90)), false));
    EXPECT_FALSE (screen.movie.exportRange (saved.getFullPathName(), true, 2.0, 1.0));    // empty range
    // Both refusals above must have left the path free. This has to be checked before the next
    // step, which puts a file of its own at the same path.
    EXPECT_FALSE (saved.exists());

    ASSERT_TRUE (screen.movie.loadMovie (exportFixture ("30.mov", clip ({ 30, 1 }, 90)), false));
    // The target lies below a path that is about to become a plain file, so its parent can be
    // neither used nor created as a folder. The range itself is valid, which leaves the
    // destination as the reason for the failure.
    const File blocked = saved.getChildFile ("below-a-file.mov");
    ASSERT_TRUE (saved.replaceWithText ("user's file"));
    EXPECT_FALSE (screen.movie.exportRange (blocked.getFullPathName(), true, 0.0, 1.0));
    EXPECT_EQ (saved.loadFileAsString(), "user's file");
}

TEST (MovaraComponentExport, ReplacesTheSoundKeepingThePicturePackets)
{
    const File source = exportFixture ("h264-source.mov", clip ({ 30000, 1001 }, 60, "aac", "libx264"));
    MovieFixtures::Recipe wavRecipe;
    wavRecipe.container = "wav";
    wavRecipe.audioCodec = "pcm_s16le";
    wavRecipe.sampleRate = 44100;
    wavRecipe.audioSeconds = 2.0;
    const File wav = exportFixture ("new-sound.wav", wavRecipe);
    const File destination = folder().getChildFile ("replaced.mov");

    Screen screen;
    screen.show();
    ASSERT_TRUE (screen.movie.replaceSoundTrack (destination.getFullPathName(), source.getFullPathName(), wav));
    // After the replacement the component holds the new sound, not the joined movie, and shows it
    // without a controller, unlike after exportRange.
    EXPECT_EQ (screen.movie.getCurrentMovieFile(), wav);
    EXPECT_TRUE (screen.movie.isMovieOpen());
    EXPECT_EQ (screen.movieObject()->getControllerType(), Code::none);

    // Equal packets show that the picture was copied as it stood; encoding it anew would change
    // the bytes even if the frames looked alike.
    EXPECT_EQ (videoPackets (destination), videoPackets (source));
    ASSERT_TRUE (MovaraComponent::extractSoundToWav (destination.getFullPathName(), folder().getChildFile ("back.wav")));
    AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<AudioFormatReader> reader (formats.createReaderFor (folder().getChildFile ("back.wav")));
    ASSERT_NE (reader, nullptr);
    AudioBuffer<int> samples (2, 1000);
    ASSERT_TRUE (reader->read (samples.getArrayOfWritePointers(), 2, 0, 1000, false));
    // The integer reader delivers 16-bit sound in the upper half of 32 bits, so a sample of 5
    // arrives as 327680 and the shift by 16 brings back 5. The comparison is exact, which works
    // because the sound is PCM from the fixture to back.wav.
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (samples.getReadPointer (0)[n] >> 16, MovieFixtures::rampSample (n, 0)) << n;

    // A source without picture, or sound that cannot be opened, fails and saves nothing.
    const File none = folder().getChildFile ("not-saved.mov");
    EXPECT_FALSE (screen.movie.replaceSoundTrack (none.getFullPathName(), wav.getFullPathName(), wav));
    EXPECT_FALSE (screen.movie.replaceSoundTrack (none.getFullPathName(), source.getFullPathName(), folder().getChildFile ("missing.wav")));
    EXPECT_FALSE (none.exists());

    // A destination that cannot be written fails the save, and what stood in its way stays.
    const File blocker = folder().getChildFile ("in-the-way");
    ASSERT_TRUE (blocker.replaceWithText ("user's file"));
    EXPECT_FALSE (screen.movie.replaceSoundTrack (blocker.getChildFile ("x.mov").getFullPathName(), source.getFullPathName(), wav));
    EXPECT_EQ (blocker.loadFileAsString(), "user's file");
}

TEST (MovaraComponentExport, CopiesTheFirstPictureTrackOnly)
{
    // Tracks 1 and 2 are sound, 3 is the first picture (64 by 48), 4 a second one (32 by 24).
    const File first = exportFixture ("first-picture.mov", clip ({ 30, 1 }, 30));
    MovieFixtures::Recipe smallRecipe = clip ({ 30, 1 }, 15);
    smallRecipe.width = 32;
    smallRecipe.height = 24;
    const File second = exportFixture ("second-picture.mov", smallRecipe);
    const File joined = folder().getChildFile ("picture-third.mov");
    const std::string a = first.getFullPathName().toStdString(), b = second.getFullPathName().toStdString();
    // Each pair names a file and the index of a stream in it, counted from 0: in these fixtures
    // stream 0 is the picture and 1 the sound. The movie calls below count tracks from 1, so the
    // third pair becomes track 3.
    ASSERT_TRUE (MovieFixtures::joinStreams (joined.getFullPathName().toStdString(), { { a, 1 }, { a, 1 }, { a, 0 }, { b, 0 } }));
    Movie source = openMovieFile (joined.getFullPathName().toRawUTF8());
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (getMovieTrackCount (source), 4);
    EXPECT_EQ (getMovieIndTrackType (source, 1, Code::video), getMovieIndTrack (source, 3));
    disposeMovie (source);

    MovieFixtures::Recipe soundRecipe;
    soundRecipe.container = "wav";
    soundRecipe.audioCodec = "pcm_s16le";
    soundRecipe.audioSeconds = 1.0;
    Movie target = openMovieFile (exportFixture ("new-sound.wav", soundRecipe).getFullPathName().toRawUTF8());
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (copyVideoTrack (joined.getFullPathName(), target));
    // The target brought one sound track of its own, so two tracks mean that a single one was
    // added, although the source has two pictures and two sounds.
    ASSERT_EQ (getMovieTrackCount (target), 2);
    const Track copied = getMovieIndTrack (target, 2);
    EXPECT_EQ (getMediaHandlerType (getTrackMedia (copied)), Code::video);
    EXPECT_EQ (copied->width, 64);
    EXPECT_EQ (copied->height, 48);
    EXPECT_EQ (getMovieTimeScale (target), 600);
    // The first picture track has 30 frames at 30 per second, which is 600 units. The second has
    // 15 frames and would give 300, so the duration tells the two apart as the size does.
    EXPECT_EQ (getTrackDuration (copied), 600);
    EXPECT_FALSE (copyVideoTrack (folder().getChildFile ("missing.mov").getFullPathName(), target));
    disposeMovie (target);
}

TEST (MovaraComponentExport, SavesFramesAsJpegPictures)
{
    const File movie = framesMovie();
    Screen screen;
    screen.show();
    ASSERT_TRUE (screen.movie.loadMovie (movie, false));

    // The fraction picks a frame out of 60, so 0.5 gives frame 30. A width of 320 brings the
    // height to 240 from the 4:3 picture, while natural or a width of 0 keeps 640 by 480. With
    // atCurrent the fraction is not used: position 1.5 at 30 frames per second is frame 45.
    const struct { bool atCurrent; float fraction; bool natural; int width; int w, h, frame; } cases[] = {
        { false, 0.5f, false, 320, 320, 240, 30 },
        { false, 2.0f, true, 0, 640, 480, 59 },     // the fraction is clamped to 1
        { false, 0.0f, false, 0, 640, 480, 0 },
        { true, 0.0f, false, 160, 160, 120, 45 },
    };
    // Set once before the loop although only the last case reads it, so that case also shows that
    // saving by fraction leaves the current position alone.
    screen.movie.setPosition (1.5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frame);
        const File jpeg = folder().getChildFile ("frame.jpg");
        ASSERT_TRUE (screen.movie.saveFrameAsJpeg (jpeg.getFullPathName(), c.atCurrent, c.fraction, c.natural, c.width));
        const Image image = ImageFileFormat::loadFrom (jpeg);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.w);
        EXPECT_EQ (image.getHeight(), c.h);
        EXPECT_NEAR (image.getPixelAt (c.w / 2, c.h / 2).getGreen(), MovieFixtures::lumaOfFrame (c.frame), 3);
    }
    int w = 0, h = 0;
    screen.movie.getMovieNormalSize (w, h);
    EXPECT_EQ (w, 640);   // the display box is restored

    // Sound only: no picture, no file, no crash.
    const File none = folder().getChildFile ("none.jpg");
    MovieFixtures::Recipe wavRecipe;
    wavRecipe.container = "wav";
    wavRecipe.audioCodec = "pcm_s16le";
    ASSERT_TRUE (screen.movie.loadMovie (exportFixture ("plain.wav", wavRecipe), false));
    EXPECT_FALSE (screen.movie.saveFrameAsJpeg (none.getFullPathName(), false, 0.5f, false, 160));
    EXPECT_FALSE (screen.movie.saveThumbnailJpeg (none.getFullPathName(), exportFixture ("plain.wav", wavRecipe), 160, 0.5f));
    EXPECT_FALSE (none.exists());
}

TEST (MovaraComponentExport, MakesThumbnailPicturesAndLeavesNoMovie)
{
    const File movie = framesMovie();
    Screen screen;
    screen.show();
    // A movie is opened first so that the check for no open movie after the thumbnail has
    // something to prove: making the thumbnail closes what was loaded.
    ASSERT_TRUE (screen.movie.loadMovie (movie, false));

    const File jpeg = folder().getChildFile ("thumb.jpg");
    ASSERT_TRUE (screen.movie.saveThumbnailJpeg (jpeg.getFullPathName(), movie, 160, 0.25f));
    EXPECT_FALSE (screen.movie.isMovieOpen());
    const Image image = ImageFileFormat::loadFrom (jpeg);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 160);
    EXPECT_EQ (image.getHeight(), 120);
    // A quarter of 60 frames is frame 15, looked up at the centre of the 160 by 120 picture. The
    // margin of 3 allows for JPEG loss.
    EXPECT_NEAR (image.getPixelAt (80, 60).getGreen(), MovieFixtures::lumaOfFrame (15), 3);
}

TEST (MovaraComponentExport, AWorkerThreadMakesPicturesWithAShownComponent)
{
    MovieFixtures::Recipe recipe = clip ({ 30, 1 }, 60);
    const File movie = exportFixture ("worker.mov", recipe);
    MovieFixtures::Recipe wavRecipe;
    wavRecipe.container = "wav";
    wavRecipe.audioCodec = "pcm_s16le";
    const File wav = exportFixture ("worker.wav", wavRecipe);

    // As the thumbnail field has it: a visible child without size, used only by the worker.
    Screen screen;
    screen.movie.setBounds (0, 0, 0, 0);
    screen.show();
    ASSERT_TRUE (screen.movie.isControlCreated());

    std::atomic<int> pictures { 0 }, sounds { 0 };
    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        for (int i = 0; i < 8; ++i)
        {
            const File jpeg = folder().getChildFile ("worker" + String (i) + ".jpg");
            pictures += screen.movie.saveThumbnailJpeg (jpeg.getFullPathName(), movie, 320, 0.5f) ? 1 : 0;
            sounds += screen.movie.canOpenFile (wav) ? 1 : 0;
        }
        // Set after the last round, so once the waiting thread sees it both counters are final.
        done = true;
    });
    // This is an EXPECT on purpose: an ASSERT would leave the test on a timeout with the thread
    // still joinable, and destroying such a std::thread ends the process. The join also has to
    // come before the locals that the worker uses by reference go away.
    EXPECT_TRUE (waitFor ([&] { return done.load(); }, 60000));
    worker.join();

    EXPECT_EQ (pictures.load(), 8);
    EXPECT_EQ (sounds.load(), 8);
    EXPECT_FALSE (screen.movie.isMovieOpen());
    const Image image = ImageFileFormat::loadFrom (folder().getChildFile ("worker7.jpg"));
    EXPECT_EQ (image.getWidth(), 320);
    EXPECT_EQ (image.getHeight(), 240);
}

TEST (MovaraComponentExport, TheSavedRangeStartsAndEndsOnItsFramesAndIsShownAfterTheSave)
{
    // H.264 with AAC sound, a key frame every 30 frames: the range starts and ends inside groups.
    MovieFixtures::Recipe recipe = clip ({ 30, 1 }, 120, "aac", "libx264");
    recipe.width = 192;
    recipe.height = 108;
    recipe.numbered = true;
    const File source = exportFixture ("numbered.mov", recipe);

    // The end is exclusive: 1.5 to 2.5 at 30 frames per second runs from frame 45 up to but not
    // including 75, so 74 is the last and 30 frames are decoded. Frame 45 lies 15 frames after the
    // key frame 30, and none of the frames 30 to 44 may come out of the decoder.
    const struct
    {
        double start, end;
        int firstFrame, lastFrame;
    } ranges[] = { { 1.5, 2.5, 45, 74 }, { 0.0, 1.0, 0, 29 }, { 2.2, 4.0, 66, 119 } };

    Screen screen;
    screen.show();
    for (const auto& range : ranges)
    {
        SCOPED_TRACE (String (range.start) + " to " + String (range.end));
        ASSERT_TRUE (screen.movie.loadMovie (source, false));
        const File saved = folder().getChildFile ("numbered-range.mov");
        ASSERT_TRUE (screen.movie.exportRange (saved.getFullPathName(), true, range.start, range.end));

        const DecodedRange decoded = decodeNumberedRange (saved);
        EXPECT_EQ (2u, decoded.streams);
        EXPECT_EQ (range.firstFrame, decoded.first);
        EXPECT_EQ (range.lastFrame, decoded.last);
        EXPECT_EQ (range.lastFrame - range.firstFrame + 1, decoded.frames);

        // Once saved, the component shows the range's first frame, also when the frames of the
        // loaded movie and of the saved range were both published before the window looked (as on a
        // busy machine), by a presenter made where the last movie's stood.
        const auto presenter = screen.movieObject()->getPresenter();
        ASSERT_NE (presenter, nullptr);
        const auto settleEnd = Time::getMillisecondCounter() + 20000;
        while (! presenter->isSettled() && Time::getMillisecondCounter() < settleEnd)
            Thread::sleep (5);
        // Kept outside the condition so that a timeout reports the number last seen on screen, or
        // -1 if none was read.
        int shown = -1;
        EXPECT_TRUE (waitFor ([&] { return (shown = numberOnScreen (screen)) == range.firstFrame; })) << "shown " << shown;
    }
}
