#include "platform/movie/VideoPresenter.h"

#include <algorithm>

namespace Movara
{
namespace
{
// Seconds between looks at a running clock whose frames have all been shown (it stops by itself at
// its end). A stopped clock is not looked at: every change of it, a resize and quitting wake the
// worker, so an idle movie costs no wake-ups.
constexpr double endOfFramesWait = 0.25;
constexpr double untilWoken = -1.0;
}

VideoPresenter::VideoPresenter (std::shared_ptr<PlaybackClock> c, const TrackSource& s, int width, int height)
    : sharedClock (std::move (c)), source (s), naturalWidth (width), naturalHeight (height)
{
    offset = source.start;
    sharedClock->setWaitsForPicture (true);
    worker = std::thread ([this] { run(); });
}

VideoPresenter::~VideoPresenter()
{
    quit = true;
    clockChanged();
    worker.join();
}

void VideoPresenter::setFrameCallback (std::function<void()> callback)
{
    std::lock_guard<std::mutex> g (frameLock);
    onFrame = std::move (callback);
}

void VideoPresenter::setOutputSize (int width, int height)
{
    // Both sizes are stored before the worker is woken (a changed width must not skip the height).
    const int newWidth = std::max (0, width), newHeight = std::max (0, height);
    const bool widthChanged = outputWidth.exchange (newWidth) != newWidth;
    const bool heightChanged = outputHeight.exchange (newHeight) != newHeight;
    if (widthChanged || heightChanged)
        clockChanged();
}

std::shared_ptr<PlaybackClock> VideoPresenter::currentClock() const
{
    std::lock_guard<std::mutex> g (clockLock);
    return sharedClock;
}

void VideoPresenter::retarget (std::shared_ptr<PlaybackClock> newClock, double sourceStart)
{
    {
        std::lock_guard<std::mutex> g (clockLock);
        if (decoding)
        {
            sharedClock->setWaitsForPicture (false);
            newClock->setWaitsForPicture (true);
        }
        sharedClock = std::move (newClock);
        offset = sourceStart;
        ++target;
    }
    clockChanged();
}

void VideoPresenter::stopWaitingForPicture()
{
    std::lock_guard<std::mutex> g (clockLock);
    decoding = false;
    sharedClock->setWaitsForPicture (false);
}

void VideoPresenter::setHeld (bool value)
{
    if (held.exchange (value) && ! value)
        clockChanged();
}

void VideoPresenter::setPlayEveryFrame (bool value)
{
    everyFrame = value;
}

void VideoPresenter::clockChanged()
{
    {
        std::lock_guard<std::mutex> g (wakeLock);
        woken = true;
    }
    wake.notify_all();
}

bool VideoPresenter::waitForChange (uint64_t generation, double seconds)
{
    const uint64_t targetBefore = target;
    std::unique_lock<std::mutex> g (wakeLock);
    if (seconds < 0)
        wake.wait (g, [this] { return woken; });
    else
        wake.wait_for (g, std::chrono::duration<double> (std::min (seconds, endOfFramesWait)), [this] { return woken; });
    woken = false;
    return quit || target != targetBefore || currentClock()->getGeneration() != generation;
}

bool VideoPresenter::takeFrame (uint64_t& knownSerial, Picture& out) const
{
    std::lock_guard<std::mutex> g (frameLock);
    if (serial == knownSerial || latest.pixels.empty())
        return false;
    out = latest;
    knownSerial = serial;
    return true;
}

uint64_t VideoPresenter::getFrameSerial() const
{
    std::lock_guard<std::mutex> g (frameLock);
    return serial;
}

void VideoPresenter::publish()
{
    readerShown = true;
    pending = false;
    shownStart = reader.getFrameTime();
    frameCacheBytes = reader.getCacheBytes();

    int w = outputWidth, h = outputHeight;
    if (w <= 0 || h <= 0)
    {
        w = naturalWidth;
        h = naturalHeight;
    }
    if (! reader.convert (w, h, scratch))
        return;

    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> g (frameLock);
        std::swap (latest, scratch);
        ++serial;
        callback = onFrame;
    }
    if (callback)
        callback();
}

void VideoPresenter::followClock (double sourceTime, bool atClockEnd, bool sizeChanged, bool targetChanged)
{
    const double readerStart = reader.getFrameTime(), readerEnd = readerStart + reader.getFrameDuration();
    const bool inReaderFrame = reader.hasFrame() && sourceTime >= readerStart && sourceTime < readerEnd;
    // Another source always needs a seek; so does a drained decoder for any frame but its last (a
    // stream that broke off before the end may read on after a seek).
    if (! targetChanged)
    {
        const bool lastShown = atEndOfFrames && atClockEnd && reader.hasFrame() && sourceTime >= readerStart;
        if (readerShown && (inReaderFrame || lastShown))
        {
            // The frame shown is the one at the time; the decoder stays primed.
            if (sizeChanged)
                publish();
            return;
        }
        if (pending && inReaderFrame)
        {
            publish();   // the frame decoded ahead is due now
            return;
        }
        if (pending && pendingFollowsShown && ! sizeChanged && sourceTime >= shownStart && sourceTime < readerStart)
            return;      // still the frame shown; the one decoded ahead waits for its time
    }
    pending = readerShown = false;
    atEndOfFrames = ! reader.seekTo (sourceTime);
    if (! atEndOfFrames)
        publish();
}

bool VideoPresenter::decodeAhead()
{
    if (pending)
        return true;
    if (atEndOfFrames || ! reader.decodeNext())
    {
        atEndOfFrames = true;
        return false;
    }
    pendingFollowsShown = readerShown;
    readerShown = false;
    pending = true;
    return true;
}

void VideoPresenter::run()
{
    reader.setInterruptFlag (&quit);
    if (reader.open (source.location, source.formatName, source.streamIndex) != noErr)
    {
        stopWaitingForPicture();   // nothing to show: the clock runs without pictures
        return;
    }
    auto frameTime = [this] { return reader.getFrameTime() - offset; };

    uint64_t shownGeneration = 0, shownTarget = ~uint64_t (0);
    int shownWidth = -1, shownHeight = -1;

    while (! quit)
    {
        if (held)
        {
            waitForChange (currentClock()->getGeneration(), untilWoken);   // letting go wakes it
            continue;
        }
        const uint64_t targetNow = target;
        const auto clock = currentClock();
        const uint64_t generation = clock->getGeneration();
        const bool running = clock->getRate() > 0;
        const int width = outputWidth, height = outputHeight;

        if (generation != shownGeneration || targetNow != shownTarget || width != shownWidth || height != shownHeight)
        {
            // The clock jumped, started or stopped, or the viewer resized: show the frame at its time.
            const bool targetChanged = targetNow != shownTarget;
            const bool sizeChanged = width != shownWidth || height != shownHeight;
            shownGeneration = generation;
            shownTarget = targetNow;
            shownWidth = width;
            shownHeight = height;
            followClock (clock->getSeconds() + offset, clock->getTime() >= clock->getDuration(), sizeChanged, targetChanged);
            // A start runs once the next frame is decoded, so the first frames are not late.
            if (running)
            {
                decodeAhead();
                clock->startRunning (generation);
            }
            continue;
        }

        if (! running || atEndOfFrames)
        {
            waitForChange (generation, running ? endOfFramesWait : untilWoken);
            continue;
        }

        if (! decodeAhead())
            continue;

        // Wait for the frame's presentation time; a change of the clock keeps the frame for later.
        bool changed = false;
        for (double now = clock->getSeconds(); now < frameTime() && ! changed; now = clock->getSeconds())
            changed = waitForChange (generation, frameTime() - now);
        if (changed || quit)
            continue;

        const bool late = clock->getSeconds() >= frameTime() + reader.getFrameDuration();
        if (! late || everyFrame)
            publish();
        else
            pending = readerShown = false;   // skipped: the picture shown is an older frame
    }
    stopWaitingForPicture();
}
} // namespace Movara
