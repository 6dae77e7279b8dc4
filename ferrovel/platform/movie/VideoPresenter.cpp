#include "platform/movie/VideoPresenter.h"

#include <algorithm>

namespace Movara
{
namespace
{
constexpr double idleWait = 0.25;   // seconds; a bound on every wait, so quitting is never held up
}

VideoPresenter::VideoPresenter (std::shared_ptr<PlaybackClock> c, const TrackSource& s, int width, int height)
    : sharedClock (std::move (c)), source (s), naturalWidth (width), naturalHeight (height)
{
    offset = source.start;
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
    if (outputWidth.exchange (std::max (0, width)) != width || outputHeight.exchange (std::max (0, height)) != height)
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
        sharedClock = std::move (newClock);
        offset = sourceStart;
        ++target;
    }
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
    wake.wait_for (g, std::chrono::duration<double> (std::min (seconds, idleWait)), [this] { return woken; });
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

void VideoPresenter::run()
{
    reader.setInterruptFlag (&quit);
    if (reader.open (source.location, source.formatName, source.streamIndex) != noErr)
        return;
    auto frameTime = [this] { return reader.getFrameTime() - offset; };

    uint64_t shownGeneration = 0, shownTarget = ~uint64_t (0);
    int shownWidth = -1, shownHeight = -1;
    bool atEndOfFrames = false;

    while (! quit)
    {
        const uint64_t targetNow = target;
        const auto clock = currentClock();
        const uint64_t generation = clock->getGeneration();
        const bool running = clock->getRate() > 0;

        if (generation != shownGeneration || targetNow != shownTarget || shownWidth != outputWidth || shownHeight != outputHeight)
        {
            shownTarget = targetNow;
            // The clock jumped, started or stopped, or the viewer resized: show the frame at its time.
            shownGeneration = generation;
            shownWidth = outputWidth;
            shownHeight = outputHeight;
            atEndOfFrames = ! reader.seekTo (clock->getSeconds() + offset);
            if (! atEndOfFrames)
                publish();
            continue;
        }

        if (! running || atEndOfFrames)
        {
            waitForChange (generation, idleWait);
            continue;
        }

        if (! reader.decodeNext())
        {
            atEndOfFrames = true;
            continue;
        }

        // Wait for the frame's presentation time; a change of the clock abandons the frame.
        bool changed = false;
        for (double now = clock->getSeconds(); now < frameTime() && ! changed; now = clock->getSeconds())
            changed = waitForChange (generation, frameTime() - now);
        if (changed || quit)
            continue;

        const bool late = clock->getSeconds() >= frameTime() + reader.getFrameDuration();
        if (! late || everyFrame)
            publish();
    }
}
} // namespace Movara
