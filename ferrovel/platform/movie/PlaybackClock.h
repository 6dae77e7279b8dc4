#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace Movara
{
/** The movie's clock in movie time units: an anchor time and a rate, advanced by the monotonic
    system clock. Reaching the duration stops it there exactly (rate 0, time = duration). Every
    change of rate or time bumps a generation number that the picture and sound renderers follow.

    A clock that waits for its picture (set by the picture renderer while it decodes) does not run
    from a start until the renderer has the first frame after the start position ready: every
    start (a rate set on a stopped clock, or a new time while running) keeps the time still, the
    rate already reported, until startRunning is called for that generation. So playback begins on
    time instead of with a burst of late frames. Thread-safe. */
class PlaybackClock
{
public:
    using Clock = std::chrono::steady_clock;

    PlaybackClock (double timeScale, int64_t duration);

    int64_t getTime() const;
    /** The exact position in seconds (not truncated to time units). */
    double getSeconds() const;
    float getRate() const;
    uint64_t getGeneration() const;

    void setTime (int64_t time);
    void setRate (float rate);

    /** Turns waiting for the picture on or off; off lets a waiting start run at once. */
    void setWaitsForPicture (bool waits);
    /** True while a start waits for its first frame. */
    bool isWaitingForPicture() const;
    /** The picture is ready for the given generation: a start still waiting runs from now on. A
        generation that has since changed is ignored (its renderer will answer the new one). */
    void startRunning (uint64_t forGeneration);

    double getTimeScale() const { return scale; }
    int64_t getDuration() const { return duration; }

private:
    double positionLocked (Clock::time_point now) const;
    void settleLocked (Clock::time_point now) const;

    mutable std::mutex lock;
    const double scale;
    const int64_t duration;
    mutable double anchorUnits = 0;
    mutable Clock::time_point anchorTime = Clock::now();
    mutable float rate = 0;
    mutable uint64_t generation = 1;
    bool waitsForPicture = false;
    bool waiting = false;   // a start holds the time at the anchor until the picture is ready
};
} // namespace Movara
