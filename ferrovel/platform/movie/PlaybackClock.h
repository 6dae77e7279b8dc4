#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace Movara
{
/** The movie's clock in movie time units: an anchor time and a rate, advanced by the monotonic
    system clock. Reaching the duration stops it there exactly (rate 0, time = duration). Every
    change of rate or time bumps a generation number that the picture and sound renderers follow.
    Thread-safe. */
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
};
} // namespace Movara
