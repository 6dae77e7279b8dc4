#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/movie/AudioFrameReader.h"
#include "platform/movie/PlaybackClock.h"
#include "platform/movie/RuntimeMovie.h"

namespace Movara
{
/** A movie's sound on the sound output: a thread decodes ahead from the clock's position into a
    ring buffer, the device's callback plays it with the movie's volume while the clock runs, up to
    the sample before the clock's end (the end of a played range or the movie's duration) and not
    one sample past it, however far ahead of the clock the device asks. */
class MovieSound : public AudioSource
{
public:
    /** The clock's time 0 is the source's start. */
    MovieSound (std::shared_ptr<PlaybackClock> clock, const TrackSource& source, double deviceRate);
    ~MovieSound() override;

    void setGain (float gain) { targetGain = gain; }
    /** Whether the movie's clock runs (its sound is heard). */
    bool isPlaying() const { return clock->getRate() > 0; }
    void clockChanged();

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const AudioSourceChannelInfo& info) override;

private:
    void run();
    /** How many samples from readPos lie before the movie time (buffer lock held). */
    int samplesBefore (double seconds) const;

    std::shared_ptr<PlaybackClock> clock;
    TrackSource source;
    double deviceRate;

    std::atomic<float> targetGain { 1.0f };
    std::atomic<bool> quit { false };
    std::atomic<uint64_t> bufferGeneration { 0 };

    std::mutex bufferLock;
    AudioBuffer<float> ring { 2, 1 << 15 };
    int readPos = 0, filled = 0;
    double readTime = 0;   // the movie time of the sample at readPos, in seconds

    std::mutex wakeLock;
    std::condition_variable wake;
    std::thread worker;
};
} // namespace Movara
