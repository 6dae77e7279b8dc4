#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace Movara
{
/** The movie's clock in movie time units: an anchor time and a rate, advanced by the monotonic
    system clock. Running forwards it stops by itself exactly at its end (rate 0, time = the end):
    the duration, or an earlier end given with the start, so that a player playing a range needs
    no watcher to stop it in time and its sound renderer knows the last sample to give. A running
    clock moved to or past its end stops where it was moved to. Every change of rate or time bumps
    a generation number that the picture and sound renderers follow.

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

    /** Everything a renderer looks at, read at one instant. */
    struct Reading
    {
        double seconds = 0;      // as getSeconds
        double endSeconds = 0;   // where a forward run stops by itself
        float rate = 0;
        uint64_t generation = 0;
        bool waitingForPicture = false;
    };
    Reading read() const;

    void setTime (int64_t time);
    /** A forward rate runs to the duration. */
    void setRate (float rate);
    /** A forward rate runs until the end given in time units (fractions kept, limited to the
        duration), and not at all from a time at or past it. The end holds until the next change
        of rate. */
    void setRate (float rate, double endUnits);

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
    double endUnits;   // where a forward run stops: the duration or the end given with its start
    mutable uint64_t generation = 1;
    bool waitsForPicture = false;
    bool waiting = false;   // a start holds the time at the anchor until the picture is ready
};
} // namespace Movara
