/*
 * Computes the movie's time on demand from an anchor (a position and the moment it was valid) and
 * a rate; no thread or timer moves it. Readers take the lock and call settleLocked first, which
 * turns a run past its end into a stop, then work out the position. Setters move the anchor and
 * raise the generation, by which renderers notice the change. While waiting is set, the position
 * stays at the anchor until startRunning or setWaitsForPicture releases it.
 */
#include "platform/movie/PlaybackClock.h"

#include <algorithm>
#include <cmath>

namespace Movara
{
// A time scale of zero or less becomes 600 and a negative duration 0. endUnits is initialised from
// the member duration, which must stay declared before it.
PlaybackClock::PlaybackClock (double timeScale, int64_t durationUnits)
    : scale (timeScale > 0 ? timeScale : 600.0), duration (std::max<int64_t> (0, durationUnits)), endUnits (double (duration))
{
}

// At scale 600 and rate 1, an anchor of 300 gives 1500 after 2 seconds. The result is not limited;
// callers clamp it.
double PlaybackClock::positionLocked (Clock::time_point now) const
{
    if (rate == 0 || waiting)
        return anchorUnits;
    const double elapsed = std::chrono::duration<double> (now - anchorTime).count();
    return anchorUnits + elapsed * double (rate) * scale;
}

// Const because the getters call it; the fields it changes are mutable. The caller holds the lock.
void PlaybackClock::settleLocked (Clock::time_point now) const
{
    if (rate == 0 || waiting)
        return;
    const double units = positionLocked (now);
    const bool atEnd = rate > 0 && units >= endUnits;
    const bool atStart = rate < 0 && units <= 0.0;
    if (atEnd || atStart)
    {
        // The end (or, backwards, the start) stops the movie exactly there.
        anchorUnits = atEnd ? endUnits : 0.0;
        anchorTime = now;
        rate = 0;
        ++generation;
    }
}

int64_t PlaybackClock::getTime() const
{
    std::lock_guard<std::mutex> g (lock);
    const auto now = Clock::now();
    settleLocked (now);
    return int64_t (std::clamp (positionLocked (now), 0.0, double (duration)));
}

double PlaybackClock::getSeconds() const
{
    std::lock_guard<std::mutex> g (lock);
    const auto now = Clock::now();
    settleLocked (now);
    return std::clamp (positionLocked (now), 0.0, double (duration)) / scale;
}

float PlaybackClock::getRate() const
{
    std::lock_guard<std::mutex> g (lock);
    settleLocked (Clock::now());
    return rate;
}

uint64_t PlaybackClock::getGeneration() const
{
    std::lock_guard<std::mutex> g (lock);
    settleLocked (Clock::now());
    return generation;
}

// One lock and one instant for all fields, so a renderer cannot pair the time of one generation
// with the rate of another.
PlaybackClock::Reading PlaybackClock::read() const
{
    std::lock_guard<std::mutex> g (lock);
    const auto now = Clock::now();
    settleLocked (now);
    Reading r;
    r.seconds = std::clamp (positionLocked (now), 0.0, double (duration)) / scale;
    r.endSeconds = endUnits / scale;
    r.rate = rate;
    r.generation = generation;
    r.waitingForPicture = waiting;
    return r;
}

void PlaybackClock::setTime (int64_t time)
{
    std::lock_guard<std::mutex> g (lock);
    // Limited to the duration, not to endUnits, so a stopped clock can be placed beyond the end of
    // the last played range.
    anchorUnits = double (std::clamp<int64_t> (time, 0, duration));
    anchorTime = Clock::now();
    // Moved to or past where it was to stop, a running clock stops there (not back at the end).
    if (rate > 0 && anchorUnits >= endUnits)
        rate = 0;
    waiting = waitsForPicture && rate != 0;
    ++generation;
}

void PlaybackClock::setRate (float newRate)
{
    setRate (newRate, double (duration));
}

void PlaybackClock::setRate (float newRate, double newEndUnits)
{
    std::lock_guard<std::mutex> g (lock);
    const auto now = Clock::now();
    settleLocked (now);
    // Time elapsed so far is counted at the old rate before the new one takes over, so the
    // position does not jump.
    anchorUnits = std::clamp (positionLocked (now), 0.0, double (duration));
    anchorTime = now;
    endUnits = std::isfinite (newEndUnits) ? std::clamp (newEndUnits, 0.0, double (duration)) : double (duration);
    if (! std::isfinite (newRate))
        newRate = 0;
    // A movie at its end (or at its start, backwards) does not run.
    if ((newRate > 0 && anchorUnits >= endUnits) || (newRate < 0 && anchorUnits <= 0.0))
        newRate = 0;
    // Only a start waits: a running clock given the same rate again runs on.
    waiting = waitsForPicture && newRate != 0 && (rate == 0 || waiting);
    rate = newRate;
    ++generation;
}

void PlaybackClock::setWaitsForPicture (bool waits)
{
    std::lock_guard<std::mutex> g (lock);
    waitsForPicture = waits;
    if (! waits && waiting)
    {
        // The run begins now; with the old anchor time the whole wait would be added to the
        // position at once.
        anchorTime = Clock::now();
        waiting = false;
    }
}

bool PlaybackClock::isWaitingForPicture() const
{
    std::lock_guard<std::mutex> g (lock);
    return waiting;
}

void PlaybackClock::startRunning (uint64_t forGeneration)
{
    std::lock_guard<std::mutex> g (lock);
    if (! waiting || forGeneration != generation)
        return;
    anchorTime = Clock::now();
    waiting = false;
}
} // namespace Movara
