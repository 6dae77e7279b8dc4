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

    Once the viewer has taken the picture of a move of a stopped clock (or after a tenth of a second
    without a viewer), the presenter decodes in the background the frames one step (a second)
    either side of it, where the edit mode's frame buttons land, the direction of the last move
    first, into readers of their own; a move to such a frame then takes it over without decoding,
    and a move into a group whose decoding a change cut short decodes on from where it stopped. Any
    change of the clock, size, hold or source cancels that work at once (within one frame's
    decoding); once those frames are ready it does nothing more until the next change. Memory: the
    run of the reader shown from (VideoFrameReader::defaultCacheBytes) and at most stepCacheBytes
    for each of the two others.

    While it decodes, the clock waits for the picture: a start runs once the first frame after the
    start position is decoded, so playback begins on time. A change of the clock that leaves the
    frame shown right (play, stop, a jump inside the shown frame) costs no seek and publishes
    nothing; the serial grows by one for each distinct picture shown (a new frame, or the same frame
    at a new size). */
class VideoPresenter
{
public:
    /** How far either side of a still picture frames are decoded ahead: the frame buttons' step. */
    static constexpr double stepSeconds = 1.0;
    /** The memory bound of each reader holding a step's frames (a few 1920x1080 frames). */
    static constexpr size_t stepCacheBytes = size_t (16) << 20;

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
        published or the frames of the steps were ready, in bytes (see VideoFrameReader). */
    size_t getFrameCacheBytes() const { return frameCacheBytes; }
    /** True while the worker waits with nothing left to do for the picture standing still (the
        frames of the steps either side decoded, or not wanted); false while it works. */
    bool isSettled() const { return settled; }
    /** Frames decoded since the presenter started, by every reader: what the moves cost. */
    int64_t getFramesDecoded() const { return framesDecoded; }

    /** Where the time went between a change and the picture it made the presenter publish. */
    struct ChangeCost
    {
        double workerWait = 0;   // seconds from the change until the worker took it up
        double decode = 0;       // seconds seeking, demuxing and decoding
        int frames = 0;          // frames decoded for it
        double convert = 0;      // seconds converting the frame to the viewer's size
        double publish = 0;      // seconds handing the picture over
    };
    /** The cost of the latest picture published after a change of the clock, size or source. */
    ChangeCost getLastChangeCost() const;

private:
    void run();
    bool waitForChange (uint64_t generation, double seconds, bool settle = false);
    bool waitForViewer();
    void publish();
    void followClock (double sourceTime, bool atClockEnd, bool sizeChanged, bool targetChanged);
    bool decodeAhead();
    void stopWaitingForPicture();
    bool takeOverStepReader (double sourceTime);
    void prepareSteps (double sourceTime);
    VideoFrameReader* stepReaderFor (double otherTime);
    void noteReaders();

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
    std::atomic<int64_t> framesDecoded { 0 };
    std::atomic<bool> settled { false };
    std::atomic<bool> changeArrived { false };   // cancels the steps' decoding

    mutable std::mutex wakeLock;
    mutable std::condition_variable wake;
    bool woken = false;
    mutable bool pictureTaken = false;   // the viewer took the latest picture (guarded by wakeLock)

    std::atomic<int64_t> changeTicks { 0 };   // steady clock, nanoseconds: the latest change
    ChangeCost building;                      // the worker's, for the change it follows
    bool followingChange = false;

    mutable std::mutex frameLock;
    ChangeCost lastCost;                      // guarded by frameLock
    Picture latest;
    uint64_t serial = 0;
    std::function<void()> onFrame;

    // The reader shown from, and two holding the frames a step either side (opened on first use;
    // a reader taken over for a step trades places with the one shown from).
    std::unique_ptr<VideoFrameReader> reader = std::make_unique<VideoFrameReader>();
    std::unique_ptr<VideoFrameReader> stepReaders[2];
    bool stepReadersFailed = false;
    bool movedBack = false;   // the last move went back in the movie
    int64_t retiredFramesDecoded = 0;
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
