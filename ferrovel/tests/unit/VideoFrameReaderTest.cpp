#include <gtest/gtest.h>

#include "platform/movie/VideoFrameReader.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "unit/MovieFixtures.h"

#include <atomic>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace Movara;

namespace
{
constexpr int readerTestFrames = 100;   // 3.33 s at 30 frames per second, a key frame every 30

File readerTestMovie()
{
    static const File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("video-frame-reader");
    const MovieFixtures::Recipe recipe = MovieFixtures::numberedSteps (readerTestFrames);
    return FerrovelTest::movieFixture (folder, "numbered.mov", recipe);
}

/** A frame as FFmpeg alone decodes it: its start time and the number drawn in it. */
struct ReferenceFrame
{
    double time;
    int number;
};

/** Every frame of the movie's picture stream, decoded from the start by FFmpeg on one thread. */
std::vector<ReferenceFrame> decodeWithFFmpeg (const std::string& path)
{
    std::vector<ReferenceFrame> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input (&format, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info (format, nullptr);
    const int stream = av_find_best_stream (format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder = avcodec_find_decoder (format->streams[stream]->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3 (decoder);
    avcodec_parameters_to_context (codec, format->streams[stream]->codecpar);
    codec->thread_count = 1;
    avcodec_open2 (codec, decoder, nullptr);
    const double timeBase = av_q2d (format->streams[stream]->time_base);

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receiveAll = [&]
    {
        while (avcodec_receive_frame (codec, frame) == 0)
        {
            const uint8_t* middle = frame->data[0] + size_t (frame->height / 2) * size_t (frame->linesize[0]);
            frames.push_back ({ double (frame->best_effort_timestamp) * timeBase,
                                MovieFixtures::numberInPicture (middle, frame->width, 1) });
        }
    };
    while (av_read_frame (format, packet) >= 0)
    {
        if (packet->stream_index == stream)
            avcodec_send_packet (codec, packet);
        av_packet_unref (packet);
        receiveAll();
    }
    avcodec_send_packet (codec, nullptr);
    receiveAll();
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&codec);
    avformat_close_input (&format);
    return frames;
}

/** The index of the frame shown at the time: the last that starts at or before it, or the first. */
size_t referenceAt (const std::vector<ReferenceFrame>& frames, double seconds)
{
    size_t shown = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].time <= seconds + 1e-9)
            shown = i;
    return shown;
}

/** The number drawn in the reader's current frame, converted to BGRA at its natural size. */
int numberShown (VideoFrameReader& reader)
{
    Picture picture;
    if (! reader.convert (reader.getWidth(), reader.getHeight(), picture))
        return -1;
    const uint8_t* middle = picture.pixels.data() + size_t (picture.height / 2) * size_t (picture.width) * 4;
    return MovieFixtures::numberInPicture (middle + 1, picture.width, 4);   // green follows luma
}
} // namespace

TEST (VideoFrameReader, SteppingAndJumpingShowFFmpegsOwnFrameAtEachTime)
{
    const std::string path = readerTestMovie().getFullPathName().toStdString();
    const auto reference = decodeWithFFmpeg (path);
    ASSERT_EQ (size_t (readerTestFrames), reference.size());
    for (int i = 0; i < readerTestFrames; ++i)
        ASSERT_EQ (i, reference[size_t (i)].number) << "the fixture's frame " << i;

    VideoFrameReader reader;
    MediaLocation location;
    location.path = path;
    ASSERT_EQ (noErr, reader.open (location, "mov", 0));   // frame-threaded, as the players run it
    ASSERT_TRUE (reader.seekTo (0.0));
    reader.setCacheLimit (reader.getCacheBytes() * 6);   // about six frames: old ones must go

    // Each move, the frame FFmpeg shows at the time it lands on, and how many frames it may decode
    // at most (-1: as many as it takes from the key frame before).
    const struct
    {
        const char* move;
        double seconds;   // a jump's time; a step's is the next frame's
        int mostDecoded;
    } moves[] = {
        { "step", 0, 1 },
        { "step", 0, 1 },
        { "jump into the second frame group", 1.52, -1 },
        { "jump back to a frame still held", 1.40, 0 },
        { "step through held frames", 0, 0 },
        { "jump back past the frames held", 1.20, -1 },
        { "jump on inside the group", 1.85, 19 },
        { "step to a new frame", 0, 1 },
        { "jump across a key frame", 2.21, 7 },   // from the key frame at 2.0 s, not on from 1.87 s
        { "jump to the last frame's middle", 3.32, -1 },
        { "jump past the end", 10.0, -1 },
        { "jump to a group's last frame", 0.999, -1 },
        { "jump onto the key frame after it", 1.0, 3 },
        { "jump onto a frame's start", 2.0 + 5.0 / 30.0, -1 },
        { "jump before the start", -1.0, -1 },
    };

    size_t expected = 0;
    for (const auto& m : moves)
    {
        SCOPED_TRACE (m.move);
        const bool step = std::string (m.move).rfind ("step", 0) == 0;
        const int64_t decodedBefore = reader.getFramesDecoded();
        ASSERT_TRUE (step ? reader.decodeNext() : reader.seekTo (m.seconds));
        expected = step ? expected + 1 : referenceAt (reference, m.seconds);

        EXPECT_DOUBLE_EQ (reference[expected].time, reader.getFrameTime());
        EXPECT_EQ (reference[expected].number, numberShown (reader));
        if (m.mostDecoded >= 0)
            EXPECT_LE (reader.getFramesDecoded() - decodedBefore, m.mostDecoded);
    }

    // At the last frame a step finds no more.
    ASSERT_TRUE (reader.seekTo (10.0));
    EXPECT_FALSE (reader.decodeNext());
    EXPECT_EQ (readerTestFrames - 1, numberShown (reader));
}

TEST (VideoFrameReader, TheHeldFramesStayWithinTheirBound)
{
    VideoFrameReader reader;
    MediaLocation location;
    location.path = readerTestMovie().getFullPathName().toStdString();
    ASSERT_EQ (noErr, reader.open (location, "mov", 0));
    ASSERT_TRUE (reader.decodeNext());
    const size_t oneFrame = reader.getCacheBytes();
    ASSERT_GT (oneFrame, 0u);
    reader.setCacheLimit (oneFrame * 4);

    // Playing through and jumping far ahead inside one group keep at most the bound (plus the frame
    // decoded last, which is shown or next).
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (reader.decodeNext());
    ASSERT_TRUE (reader.seekTo (2.9));
    EXPECT_LE (reader.getCacheBytes(), oneFrame * 5);
    EXPECT_EQ (87, numberShown (reader));
}

TEST (VideoFrameReader, ACancelledMoveDecodesNothingAndTheNextShowsTheExactFrame)
{
    const std::string path = readerTestMovie().getFullPathName().toStdString();
    const auto reference = decodeWithFFmpeg (path);
    ASSERT_EQ (size_t (readerTestFrames), reference.size());

    VideoFrameReader reader;
    MediaLocation location;
    location.path = path;
    ASSERT_EQ (noErr, reader.open (location, "mov", 0));
    std::atomic<bool> cancel { true };
    reader.setCancelFlag (&cancel);

    EXPECT_FALSE (reader.seekTo (1.52));
    EXPECT_EQ (0, reader.getFramesDecoded());
    EXPECT_FALSE (reader.holds (1.52));

    cancel = false;
    ASSERT_TRUE (reader.seekTo (1.52));
    const size_t expected = referenceAt (reference, 1.52);
    EXPECT_DOUBLE_EQ (reference[expected].time, reader.getFrameTime());
    EXPECT_EQ (reference[expected].number, numberShown (reader));

    // The run from the key frame holds what it decoded, and only that; it reaches on through its
    // group without a seek, but not past the next key frame nor back before its start.
    const struct
    {
        double seconds;
        bool held, reached;
    } times[] = { { 1.0, true, true }, { 1.30, true, true }, { 1.52, true, true }, { 0.99, false, false },
                  { 1.90, false, true }, { 2.0, false, false }, { 2.5, false, false } };
    for (const auto& t : times)
    {
        EXPECT_EQ (t.held, reader.holds (t.seconds)) << t.seconds;
        EXPECT_EQ (t.reached, reader.reaches (t.seconds)) << t.seconds;
    }

    // Going on through the group decodes just the frames after the run's last and shows FFmpeg's.
    const int64_t decodedBefore = reader.getFramesDecoded();
    ASSERT_TRUE (reader.seekTo (1.90));
    const size_t later = referenceAt (reference, 1.90);
    EXPECT_EQ (reference[later].number, numberShown (reader));
    EXPECT_EQ (int64_t (later - expected), reader.getFramesDecoded() - decodedBefore);
}
