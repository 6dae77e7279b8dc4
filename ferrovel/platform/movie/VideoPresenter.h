#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/movie/PlaybackClock.h"
#include "platform/movie/RuntimeMovie.h"
#include "platform/movie/VideoFrameReader.h"

namespace Movara
{
/** Decodes a movie's picture on a thread of its own and publishes each frame when the clock reaches
    its presentation time, converted to BGRA of the size its viewer asks for. While the clock stands
    still it shows the frame at the clock's time. Touches no toolkit component: the viewer is told of
    a new frame through a callback that may run on the presenter's thread.

    While it decodes, the clock waits for the picture: a start runs once the first frame after the
    start position is decoded, so playback begins on time. A change of the clock that leaves the
    frame shown right (play, stop, a jump inside the shown frame) costs no seek and publishes
    nothing; the serial grows by one for each distinct picture shown (a new frame, or the same frame
    at a new size). */
class VideoPresenter
{
public:
    /** The clock's time 0 is the source's start. */
    VideoPresenter (std::shared_ptr<PlaybackClock> clock, const TrackSource& source, int naturalWidth, int naturalHeight);
    ~VideoPresenter();

    void setFrameCallback (std::function<void()> callback);
    /** The size frames are converted to; 0 by 0 for the natural size. */
    void setOutputSize (int width, int height);
    /** When false, frames that are already late are skipped to keep up with the clock. */
    void setPlayEveryFrame (bool everyFrame);
    /** Wakes the thread after the clock changed. */
    void clockChanged();
    /** While held, the presenter follows no change of the clock, the source or the size: it decodes
        and publishes nothing, so that work no picture could be drawn during (a save on the viewer's
        thread) has the processors to itself. Let go, it shows the frame at the clock's time. */
    void setHeld (bool held);
    /** Follows a new clock whose time 0 is the given start in the source (after the movie was cut). */
    void retarget (std::shared_ptr<PlaybackClock> newClock, double sourceStart);

    /** Copies the latest frame when it is newer than the serial given; updates the serial. */
    bool takeFrame (uint64_t& serial, Picture& out) const;
    uint64_t getFrameSerial() const;
    /** The memory the decoded frames held for stepping and jumping took when the last picture was
        published, in bytes (see VideoFrameReader). */
    size_t getFrameCacheBytes() const { return frameCacheBytes; }

private:
    void run();
    bool waitForChange (uint64_t generation, double seconds);
    void publish();
    void followClock (double sourceTime, bool atClockEnd, bool sizeChanged, bool targetChanged);
    bool decodeAhead();
    void stopWaitingForPicture();

    std::shared_ptr<PlaybackClock> currentClock() const;

    mutable std::mutex clockLock;
    std::shared_ptr<PlaybackClock> sharedClock;
    std::atomic<double> offset { 0 };
    std::atomic<uint64_t> target { 0 };
    TrackSource source;
    int naturalWidth, naturalHeight;

    std::atomic<int> outputWidth { 0 }, outputHeight { 0 };
    std::atomic<bool> everyFrame { true }, quit { false }, held { false };
    std::atomic<size_t> frameCacheBytes { 0 };

    mutable std::mutex wakeLock;
    std::condition_variable wake;
    bool woken = false;

    mutable std::mutex frameLock;
    Picture latest;
    uint64_t serial = 0;
    std::function<void()> onFrame;

    VideoFrameReader reader;
    Picture scratch;

    // The worker's view of the reader (touched by the worker only): the reader's frame is either the
    // one shown, or (pending) decoded ahead and not yet due. A pending frame directly follows the
    // frame shown unless a late frame was skipped in between.
    bool readerShown = false, pending = false, pendingFollowsShown = false, atEndOfFrames = false;
    double shownStart = 0;

    bool decoding = true;   // guarded by clockLock: the clock waits for this presenter's pictures
    std::thread worker;
};
} // namespace Movara
