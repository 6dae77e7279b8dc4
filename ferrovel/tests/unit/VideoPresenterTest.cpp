#include <gtest/gtest.h>

#include "platform/movie/PlaybackClock.h"
#include "platform/movie/VideoPresenter.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "unit/MovieFixtures.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

extern "C"
{
#include <libavutil/cpu.h>
}

using namespace Movara;

namespace
{
constexpr int presenterTestFrames = 30;   // frames of 1/30 s: 20 units each at the time scale of 600
constexpr int64_t presenterTestUnitsPerFrame = 20;

/** 1 s of H.264 at 30 frames per second, a key frame every 10: the decoder runs frame-threaded and a
    seek decodes from the key frame before the time, as in a real movie. */
TrackSource presenterTestMovie()
{
    static const File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("video-presenter");
    MovieFixtures::Recipe recipe;
    recipe.videoCodec = "libx264";
    recipe.frameRate = { 30, 1 };
    recipe.frames = presenterTestFrames;
    recipe.gop = 10;
    recipe.videoBitRate = 4000000;   // nearly lossless at this size: each frame keeps its own brightness
    const File movie = FerrovelTest::movieFixture (folder, "h264-30-fine.mov", recipe);
    TrackSource source;
    source.location.path = movie.getFullPathName().toStdString();
    source.formatName = "mov";
    source.streamIndex = 0;
    return source;
}

/** The number of the frame a picture shows, told by its brightness (frames differ by 7 levels of
    video-range luma, about 8 levels of the converted picture). */
int presenterTestFrameShown (const Picture& picture)
{
    const int grey = picture.pixels[size_t ((picture.height / 2 * picture.width + picture.width / 2) * 4 + 1)];
    auto distance = [grey] (int frame) { return std::abs ((MovieFixtures::lumaOfFrame (frame) - 16) * 255 / 219 - grey); };
    int best = 0;
    for (int i = 1; i < presenterTestFrames; ++i)
        if (distance (i) < distance (best))
            best = i;
    return best;
}

/** Follows a presenter's pictures from its callback: the frames published, in order, and their sizes.
    The callback can be held inside a publication, to see what the clock does meanwhile. */
struct PresenterWatch
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> frames;
    int lastWidth = 0;
    bool holdNext = false, holding = false;

    void attach (VideoPresenter& presenter)
    {
        presenter.setFrameCallback ([this, &presenter]
        {
            Picture picture;
            uint64_t known = 0;
            presenter.takeFrame (known, picture);
            std::unique_lock<std::mutex> g (lock);
            frames.push_back (presenterTestFrameShown (picture));
            lastWidth = picture.width;
            if (holdNext)
            {
                holdNext = false;
                holding = true;
                changed.notify_all();
                changed.wait (g, [this] { return ! holding; });
            }
            changed.notify_all();
        });
    }

    template <typename Condition>
    bool waitFor (Condition condition)
    {
        // Woken by each publication; the short waits also see what happened before the callback was set.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        std::unique_lock<std::mutex> g (lock);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            changed.wait_for (g, std::chrono::milliseconds (10));
        }
        return true;
    }

    void release()
    {
        std::lock_guard<std::mutex> g (lock);
        holding = false;
        changed.notify_all();
    }
};

/** Waits (bounded) until the clock no longer waits for its picture. */
bool presenterTestStarted (const PlaybackClock& clock)
{
    const auto deadline = PlaybackClock::Clock::now() + std::chrono::seconds (30);
    while (clock.isWaitingForPicture() && PlaybackClock::Clock::now() < deadline)
        std::this_thread::yield();
    return ! clock.isWaitingForPicture();
}
} // namespace

TEST (VideoPresenter, TheClockDoesNotRunBeforeTheFrameAtTheStartIsShown)
{
    auto clock = std::make_shared<PlaybackClock> (600, presenterTestFrames * presenterTestUnitsPerFrame);
    PresenterWatch watch;   // outlives the presenter, whose thread calls it
    VideoPresenter presenter (clock, presenterTestMovie(), 64, 48);
    watch.attach (presenter);
    ASSERT_TRUE (watch.waitFor ([&] { return presenter.getFrameSerial() > 0; }));

    // Play from frame 15 (inside a group of frames): the presenter seeks there and is held while it
    // publishes that frame. Meanwhile the clock stands at the start with the rate already set.
    const int64_t start = 15 * presenterTestUnitsPerFrame + 5;
    {
        std::lock_guard<std::mutex> g (watch.lock);
        watch.holdNext = true;
    }
    clock->setTime (start);
    clock->setRate (1.0f);
    presenter.clockChanged();
    ASSERT_TRUE (watch.waitFor ([&] { return watch.holding; }));
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_TRUE (clock->isWaitingForPicture());
    EXPECT_EQ (clock->getRate(), 1.0f);
    EXPECT_EQ (clock->getTime(), start);

    watch.release();
    ASSERT_TRUE (presenterTestStarted (*clock));
    ASSERT_TRUE (watch.waitFor ([&] { return ! watch.frames.empty() && watch.frames.back() == presenterTestFrames - 1; }));
    std::lock_guard<std::mutex> g (watch.lock);
    EXPECT_EQ (std::count (watch.frames.begin(), watch.frames.end(), 15), 1);
}

TEST (VideoPresenter, ChangesThatLeaveTheFrameShownPublishNothing)
{
    auto clock = std::make_shared<PlaybackClock> (600, presenterTestFrames * presenterTestUnitsPerFrame);
    PresenterWatch watch;   // outlives the presenter, whose thread calls it
    VideoPresenter presenter (clock, presenterTestMovie(), 64, 48);
    watch.attach (presenter);
    ASSERT_TRUE (watch.waitFor ([&] { return presenter.getFrameSerial() > 0; }));
    const uint64_t first = presenter.getFrameSerial();

    // Stopped at frame 0: jumps inside the frame, a stop and a start then stop publish nothing; the
    // next size shows the same frame once more. (A new size is the only way to know the presenter
    // has seen every change before it.)
    const std::function<void()> changes[] = {
        [&] { clock->setTime (5); },
        [&] { clock->setRate (0); },
        [&] { clock->setTime (0); },
        [&] { clock->setTime (presenterTestUnitsPerFrame - 1); },
    };
    for (const auto& change : changes)
    {
        change();
        presenter.clockChanged();
    }
    presenter.setOutputSize (32, 24);
    ASSERT_TRUE (watch.waitFor ([&] { return watch.lastWidth == 32; }));
    EXPECT_EQ (presenter.getFrameSerial(), first + 1);

    // Played from within the last frame, the clock runs to the end: neither the start nor the end
    // shows that frame again.
    clock->setTime ((presenterTestFrames - 1) * presenterTestUnitsPerFrame + 2);
    presenter.clockChanged();
    ASSERT_TRUE (watch.waitFor ([&] { return ! watch.frames.empty() && watch.frames.back() == presenterTestFrames - 1; }));
    const uint64_t atLast = presenter.getFrameSerial();
    clock->setRate (1.0f);
    presenter.clockChanged();
    ASSERT_TRUE (presenterTestStarted (*clock));
    const auto deadline = PlaybackClock::Clock::now() + std::chrono::seconds (30);
    while (clock->getRate() != 0.0f && PlaybackClock::Clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ (clock->getTime(), presenterTestFrames * presenterTestUnitsPerFrame);
    presenter.clockChanged();
    presenter.setOutputSize (48, 36);
    ASSERT_TRUE (watch.waitFor ([&] { return watch.lastWidth == 48; }));
    EXPECT_EQ (presenter.getFrameSerial(), atLast + 1);
}

TEST (VideoPresenter, AWorkerBehindTheClockPublishesTheLastFrameOnce)
{
    // The worker falls behind (its publication of the last frame but one is held) while the clock
    // runs to its end and stops there: the last frame is published late, once, and the stop at the
    // end, where that frame ends, shows nothing new.
    auto clock = std::make_shared<PlaybackClock> (600, presenterTestFrames * presenterTestUnitsPerFrame);
    PresenterWatch watch;   // outlives the presenter, whose thread calls it
    VideoPresenter presenter (clock, presenterTestMovie(), 64, 48);
    presenter.setPlayEveryFrame (true);
    watch.attach (presenter);
    ASSERT_TRUE (watch.waitFor ([&] { return presenter.getFrameSerial() > 0; }));
    clock->setTime ((presenterTestFrames - 2) * presenterTestUnitsPerFrame);
    presenter.clockChanged();
    ASSERT_TRUE (watch.waitFor ([&] { return ! watch.frames.empty() && watch.frames.back() == presenterTestFrames - 2; }));

    {
        std::lock_guard<std::mutex> g (watch.lock);
        watch.holdNext = true;   // the next publication (the last frame) waits in the callback
    }
    clock->setRate (1.0f);   // the frame shown stays: a start publishes nothing
    presenter.clockChanged();
    ASSERT_TRUE (watch.waitFor ([&] { return watch.holding; }));
    const auto deadline = PlaybackClock::Clock::now() + std::chrono::seconds (30);
    while (clock->getRate() != 0.0f && PlaybackClock::Clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ (clock->getTime(), presenterTestFrames * presenterTestUnitsPerFrame);
    watch.release();

    presenter.setOutputSize (32, 24);   // the only way to know the presenter has seen the stop
    ASSERT_TRUE (watch.waitFor ([&] { return watch.lastWidth == 32; }));
    std::lock_guard<std::mutex> g (watch.lock);
    EXPECT_EQ (std::count (watch.frames.begin(), watch.frames.end(), presenterTestFrames - 1), 2)
        << "once when due, once at the new size";
    EXPECT_EQ (watch.frames.back(), presenterTestFrames - 1);
}

TEST (VideoPresenter, OnAMachineWithOneProcessorEachPictureSizeIsConvertedWithoutLeaking)
{
    // The decoding libraries are told there is one processor (as a machine or a process limited to
    // one sees it); every converter made for a size must still be freed, which LeakSanitizer checks
    // at the end of the program.
    struct OneProcessor
    {
        OneProcessor() { av_cpu_force_count (1); }
        ~OneProcessor() { av_cpu_force_count (0); }
    } oneProcessor;

    auto clock = std::make_shared<PlaybackClock> (600, presenterTestFrames * presenterTestUnitsPerFrame);
    PresenterWatch watch;   // outlives the presenter, whose thread calls it
    VideoPresenter presenter (clock, presenterTestMovie(), 64, 48);
    watch.attach (presenter);
    ASSERT_TRUE (watch.waitFor ([&] { return watch.lastWidth == 64; }));
    presenter.setOutputSize (32, 24);
    ASSERT_TRUE (watch.waitFor ([&] { return watch.lastWidth == 32; }));
    std::lock_guard<std::mutex> g (watch.lock);
    EXPECT_EQ (watch.frames, (std::vector<int> { 0, 0 }));
}

TEST (VideoPresenter, PlaybackPublishesEachFrameOnceInOrder)
{
    const struct
    {
        const char* name;
        bool pauseOnTheWay;
    } cases[] = { { "straight through", false }, { "stopped and started on the way", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto clock = std::make_shared<PlaybackClock> (600, presenterTestFrames * presenterTestUnitsPerFrame);
        PresenterWatch watch;
        VideoPresenter presenter (clock, presenterTestMovie(), 64, 48);
        presenter.setPlayEveryFrame (true);
        watch.attach (presenter);
        ASSERT_TRUE (watch.waitFor ([&] { return presenter.getFrameSerial() > 0; }));

        // Start, stop and start again before the clock moves: still the one frame 0.
        for (const float rate : { 1.0f, 0.0f, 1.0f })
        {
            clock->setRate (rate);
            presenter.clockChanged();
        }
        if (c.pauseOnTheWay)
        {
            ASSERT_TRUE (watch.waitFor ([&] { return watch.frames.size() >= 8; }));
            clock->setRate (0);
            presenter.clockChanged();
            clock->setRate (1.0f);
            presenter.clockChanged();
        }
        ASSERT_TRUE (watch.waitFor ([&] { return ! watch.frames.empty() && watch.frames.back() == presenterTestFrames - 1; }));
        const auto deadline = PlaybackClock::Clock::now() + std::chrono::seconds (30);
        while (clock->getRate() != 0.0f && PlaybackClock::Clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ (clock->getRate(), 0.0f);

        // Back to the start: a new frame; whatever the end did is published before it.
        clock->setTime (0);
        presenter.clockChanged();
        ASSERT_TRUE (watch.waitFor ([&] { return watch.frames.size() > 1 && watch.frames.back() == 0; }));

        std::lock_guard<std::mutex> g (watch.lock);
        const std::vector<int> played (watch.frames.begin(), watch.frames.end() - 1);
        for (size_t i = 1; i < played.size(); ++i)
            EXPECT_LT (played[i - 1], played[i]) << "publication " << i;
    }
}

namespace
{
constexpr int stepTestFrames = 150;   // 5 s at 30 frames per second, a key frame every 30

/** A movie with each frame's number drawn in as bars (frame i starts at i / 30 s; the frame reader's
    test checks such a movie against FFmpeg's own decoding). */
TrackSource numberedStepMovie()
{
    static const File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("video-presenter-steps");
    const MovieFixtures::Recipe recipe = MovieFixtures::numberedSteps (stepTestFrames);
    TrackSource source;
    source.location.path = FerrovelTest::movieFixture (folder, "numbered-steps.mov", recipe).getFullPathName().toStdString();
    source.formatName = "mov";
    source.streamIndex = 0;
    return source;
}

/** The frame FFmpeg shows at the time in that movie: the last starting at or before it. */
int numberedFrameAt (double seconds)
{
    return std::clamp (int (std::floor (seconds * 30.0 + 1e-6)), 0, stepTestFrames - 1);
}
} // namespace

TEST (VideoPresenter, StepsEitherSideOfAStillPictureAreDecodedAheadAndShowTheirExactFrames)
{
    auto clock = std::make_shared<PlaybackClock> (600, stepTestFrames * presenterTestUnitsPerFrame);
    struct Published
    {
        int number;
        int64_t decodedBefore;   // frames decoded by the presenter when it published this one
    };
    std::mutex lock;
    std::vector<Published> published;   // outlives the presenter, whose thread fills it
    VideoPresenter presenter (clock, numberedStepMovie(), 192, 108);
    presenter.setFrameCallback ([&]
    {
        Picture picture;
        uint64_t known = 0;
        presenter.takeFrame (known, picture);
        const uint8_t* middle = picture.pixels.data() + size_t (picture.height / 2) * size_t (picture.width) * 4;
        std::lock_guard<std::mutex> g (lock);
        published.push_back ({ MovieFixtures::numberInPicture (middle + 1, picture.width, 4), presenter.getFramesDecoded() });
    });
    const auto publishedCount = [&] { std::lock_guard<std::mutex> g (lock); return published.size(); };
    const auto waitUntil = [] (auto condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (! condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return condition();
    };
    ASSERT_TRUE (waitUntil ([&] { return publishedCount() > 0; }));

    // Each move, whether the picture stood still until the presenter settled before it, and whether
    // it must come without decoding (a step's frame decoded ahead, or the way back to one held).
    const struct
    {
        const char* move;
        double seconds;
        bool settleFirst, nothingDecoded;
    } moves[] = {
        { "jump into the second group", 1.52, true, false },
        { "step on", 2.52, true, true },
        { "step back to the frames shown before", 1.52, true, true },
        { "step back again", 0.52, true, true },
        { "jump far ahead", 3.91, true, false },
        { "step on near the end", 4.91, true, true },
        { "jump while the steps are being decoded", 2.07, false, false },
        { "jump at once again", 0.95, false, false },
        { "step back to the start", 0.0, true, true },
        { "step on from the start", 1.0, true, true },
        { "step on at once, into the group being decoded ahead", 2.0, false, false },
        { "step back at once", 1.0, false, false },
        { "step on at once, part way into a group", 2.6, false, false },
    };
    for (const auto& m : moves)
    {
        SCOPED_TRACE (m.move);
        if (m.settleFirst)
            ASSERT_TRUE (waitUntil ([&] { return presenter.isSettled(); }));
        const int64_t decodedBefore = presenter.getFramesDecoded();
        const size_t before = publishedCount();
        clock->setTime (int64_t (m.seconds * 600.0 + 0.5));
        presenter.clockChanged();
        ASSERT_TRUE (waitUntil ([&] { return publishedCount() > before; }));

        std::lock_guard<std::mutex> g (lock);
        EXPECT_EQ (numberedFrameAt (m.seconds), published[before].number);
        if (m.nothingDecoded)
            EXPECT_EQ (decodedBefore, published[before].decodedBefore);
    }

    // Once settled the memory stays within its bound and nothing more is decoded.
    ASSERT_TRUE (waitUntil ([&] { return presenter.isSettled(); }));
    EXPECT_LE (presenter.getFrameCacheBytes(), VideoFrameReader::defaultCacheBytes + 2 * VideoPresenter::stepCacheBytes);
    const int64_t settledCount = presenter.getFramesDecoded();
    const size_t before = publishedCount();
    presenter.setOutputSize (96, 54);   // a change that needs no new frame
    ASSERT_TRUE (waitUntil ([&] { return publishedCount() > before && presenter.isSettled(); }));
    EXPECT_EQ (settledCount, presenter.getFramesDecoded());
}
