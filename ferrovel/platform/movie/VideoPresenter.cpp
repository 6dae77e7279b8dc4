#include "platform/movie/VideoPresenter.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace Movara
{
namespace
{
// Seconds between looks at a running clock whose frames have all been shown (it stops by itself at
// its end). A stopped clock is not looked at: every change of it, a resize and quitting wake the
// worker, so an idle movie costs no wake-ups.
constexpr double endOfFramesWait = 0.25;
constexpr double untilWoken = -1.0;
// The clock's end and the last frame's end come from different time bases.
constexpr double frameEndTolerance = 1e-6;
int64_t nowTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

double secondsSince (int64_t ticks)
{
    return double (nowTicks() - ticks) * 1e-9;
}

// The frames a step either side are decoded once the viewer has taken the picture just published
// (so their decoding does not hold up its drawing), or after this many seconds without a viewer.
constexpr double viewerTakesPicture = 0.1;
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
    if (value)
        changeArrived = true;   // the steps' decoding gives way at once
    if (held.exchange (value) && ! value)
        clockChanged();
}

void VideoPresenter::setPlayEveryFrame (bool value)
{
    everyFrame = value;
}

void VideoPresenter::clockChanged()
{
    changeTicks = nowTicks();
    changeArrived = true;
    {
        std::lock_guard<std::mutex> g (wakeLock);
        woken = true;
        settled = false;
    }
    wake.notify_all();
}

bool VideoPresenter::waitForChange (uint64_t generation, double seconds, bool settle)
{
    const uint64_t targetBefore = target;
    std::unique_lock<std::mutex> g (wakeLock);
    // Settled only while no change waits: whoever made one never sees the state from before it.
    settled = settle && ! woken;
    if (seconds < 0)
        wake.wait (g, [this] { return woken; });
    else
        wake.wait_for (g, std::chrono::duration<double> (std::min (seconds, endOfFramesWait)), [this] { return woken; });
    woken = false;
    settled = false;
    return quit || target != targetBefore || currentClock()->getGeneration() != generation;
}

bool VideoPresenter::waitForViewer()
{
    std::unique_lock<std::mutex> g (wakeLock);
    wake.wait_for (g, std::chrono::duration<double> (viewerTakesPicture), [this] { return woken || pictureTaken; });
    return woken;
}

bool VideoPresenter::takeFrame (uint64_t& knownSerial, Picture& out) const
{
    std::lock_guard<std::mutex> g (frameLock);
    if (serial == knownSerial || latest.pixels.empty())
        return false;
    out = latest;
    knownSerial = serial;
    {
        std::lock_guard<std::mutex> w (wakeLock);
        pictureTaken = true;
    }
    wake.notify_all();
    return true;
}

VideoPresenter::ChangeCost VideoPresenter::getLastChangeCost() const
{
    std::lock_guard<std::mutex> g (frameLock);
    return lastCost;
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
    shownStart = reader->getFrameTime();
    noteReaders();

    int w = outputWidth, h = outputHeight;
    if (w <= 0 || h <= 0)
    {
        w = naturalWidth;
        h = naturalHeight;
    }
    const int64_t convertStart = nowTicks();
    if (! reader->convert (w, h, scratch))
        return;
    scratch.time = shownStart - offset;
    const int64_t publishStart = nowTicks();

    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> g (frameLock);
        std::swap (latest, scratch);
        ++serial;
        {
            std::lock_guard<std::mutex> w (wakeLock);
            pictureTaken = false;
        }
        callback = onFrame;
        if (std::exchange (followingChange, false))
        {
            building.convert = double (publishStart - convertStart) * 1e-9;
            building.publish = secondsSince (publishStart);
            lastCost = building;
        }
    }
    if (callback)
        callback();
}

void VideoPresenter::followClock (double sourceTime, bool atClockEnd, bool sizeChanged, bool targetChanged)
{
    const double readerStart = reader->getFrameTime(), readerEnd = readerStart + reader->getFrameDuration();
    const bool inReaderFrame = reader->hasFrame() && sourceTime >= readerStart && sourceTime < readerEnd;
    // Another source always needs a seek; so does a drained decoder for any frame but its last (a
    // stream that broke off before the end may read on after a seek).
    if (! targetChanged)
    {
        // At the clock's end the frame shown stays when the clock stopped where it ends (the worker
        // may not have tried to read past it yet) or when no frame follows it.
        const bool endsAtClockEnd = sourceTime <= readerEnd + frameEndTolerance;
        const bool lastShown = atClockEnd && reader->hasFrame() && sourceTime >= readerStart && (atEndOfFrames || endsAtClockEnd);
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
    if (targetChanged)
        for (auto& r : stepReaders)
        {
            retiredFramesDecoded += r != nullptr ? r->getFramesDecoded() : 0;
            r.reset();   // their frames belong to the former source
        }
    else
        takeOverStepReader (sourceTime);
    const int64_t decodeStart = nowTicks();
    const int64_t framesBefore = reader->getFramesDecoded();
    atEndOfFrames = ! reader->seekTo (sourceTime);
    building.decode = secondsSince (decodeStart);
    building.frames = int (reader->getFramesDecoded() - framesBefore);
    if (! atEndOfFrames)
        publish();
}

void VideoPresenter::noteReaders()
{
    size_t bytes = reader->getCacheBytes();
    int64_t decoded = retiredFramesDecoded + reader->getFramesDecoded();
    for (const auto& r : stepReaders)
        if (r != nullptr)
        {
            bytes += r->getCacheBytes();
            decoded += r->getFramesDecoded();
        }
    frameCacheBytes = bytes;
    framesDecoded = decoded;
}

bool VideoPresenter::takeOverStepReader (double sourceTime)
{
    if (reader->holds (sourceTime))
        return false;
    // A step's reader holding the frame comes first; then one whose work ahead, cut short by this
    // change, stopped in the frame's group: it decodes on from there instead of from the key frame.
    for (const bool partly : { false, true })
    {
        if (partly && reader->reaches (sourceTime))
            return false;
        for (auto& r : stepReaders)
            if (r != nullptr && (partly ? r->reaches (sourceTime) : r->holds (sourceTime)))
            {
                // The step's reader becomes the one shown from; the former keeps its frames for a way back.
                std::swap (reader, r);
                reader->setCancelFlag (nullptr);
                reader->setCacheLimit (VideoFrameReader::defaultCacheBytes);
                r->setCancelFlag (&changeArrived);
                r->setCacheLimit (stepCacheBytes);
                return true;
            }
    }
    return false;
}

VideoFrameReader* VideoPresenter::stepReaderFor (double otherTime)
{
    for (auto& r : stepReaders)
    {
        if (r != nullptr && r->holds (otherTime))
            continue;   // it holds the other step's frame
        if (r == nullptr)
        {
            if (stepReadersFailed)
                return nullptr;
            r = std::make_unique<VideoFrameReader>();
            r->setInterruptFlag (&quit);
            r->setCancelFlag (&changeArrived);
            r->setCacheLimit (stepCacheBytes);
            if (r->open (source.location, source.formatName, source.streamIndex) != noErr)
            {
                stepReadersFailed = true;
                r.reset();
                return nullptr;
            }
        }
        return r.get();
    }
    return nullptr;
}

void VideoPresenter::prepareSteps (double sourceTime)
{
    const auto clock = currentClock();
    const double end = offset + double (clock->getDuration()) / clock->getTimeScale();
    // The step in the direction of the last move first: a user stepping on tends to go on.
    const double ahead = sourceTime + stepSeconds, back = std::max (offset.load(), sourceTime - stepSeconds);
    const double steps[] = { movedBack ? back : ahead, movedBack ? ahead : back };
    for (int i = 0; i < 2 && ! changeArrived; ++i)
    {
        const double time = steps[i], other = steps[1 - i];
        if (time >= end || reader->holds (time))
            continue;
        bool ready = false;
        for (const auto& r : stepReaders)
            ready = ready || (r != nullptr && r->holds (time));
        if (ready)
            continue;
        if (auto* r = stepReaderFor (other))
            r->seekTo (time);   // stops early when a change arrives; what it decoded stays exact
    }
    noteReaders();
}

bool VideoPresenter::decodeAhead()
{
    if (pending)
        return true;
    if (atEndOfFrames || ! reader->decodeNext())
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
    reader->setInterruptFlag (&quit);
    if (reader->open (source.location, source.formatName, source.streamIndex) != noErr)
    {
        stopWaitingForPicture();   // nothing to show: the clock runs without pictures
        return;
    }
    auto frameTime = [this] { return reader->getFrameTime() - offset; };

    uint64_t shownGeneration = 0, shownTarget = ~uint64_t (0);
    int shownWidth = -1, shownHeight = -1;
    // The steps either side are decoded after a move while the clock stands still (not after the
    // first picture: a movie only looked at needs none).
    bool shownOnce = false, stepsWanted = false;
    double stillTime = 0;

    while (! quit)
    {
        if (held)
        {
            waitForChange (currentClock()->getGeneration(), untilWoken);   // letting go wakes it
            continue;
        }
        changeArrived = false;   // before the state is read: any later change cancels the steps' work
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
            const double sourceTime = clock->getSeconds() + offset;
            movedBack = sourceTime < stillTime;
            stillTime = sourceTime;
            building = {};
            building.workerWait = secondsSince (changeTicks);
            followingChange = true;
            followClock (stillTime, clock->getTime() >= clock->getDuration(), sizeChanged, targetChanged);
            stepsWanted = shownOnce && ! running && ! atEndOfFrames;
            shownOnce = true;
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
            if (std::exchange (stepsWanted, false) && ! running)
            {
                // At once, but after the viewer took the picture: a change meanwhile cancels the
                // work between two frames, and a step ending in a group its decoding reached
                // decodes on from there.
                // A wake that changed nothing shown (a repeated notice) keeps them wanted.
                if (waitForViewer())
                    stepsWanted = ! waitForChange (generation, 0);
                else
                {
                    prepareSteps (stillTime);
                    stepsWanted = changeArrived;   // cut short: again, unless the change moved the picture
                }
                continue;   // a change that came meanwhile is followed now
            }
            waitForChange (generation, running ? endOfFramesWait : untilWoken, ! running);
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

        const bool late = clock->getSeconds() >= frameTime() + reader->getFrameDuration();
        if (! late || everyFrame)
            publish();
        else
            pending = readerShown = false;   // skipped: the picture shown is an older frame
    }
    stopWaitingForPicture();
}
} // namespace Movara
