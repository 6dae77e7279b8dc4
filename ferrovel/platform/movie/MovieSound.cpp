#include "platform/movie/MovieSound.h"

#include <cmath>
#include <limits>

extern "C"
{
#include <libavutil/samplefmt.h>
}

namespace Movara
{
MovieSound::MovieSound (std::shared_ptr<PlaybackClock> c, const TrackSource& s, double rate)
    : clock (std::move (c)), source (s), deviceRate (rate)
{
    worker = std::thread ([this] { run(); });
}

MovieSound::~MovieSound()
{
    quit = true;
    clockChanged();
    worker.join();
}

void MovieSound::clockChanged()
{
    // Taken so that the change cannot fall between the worker's look and its wait.
    { std::lock_guard<std::mutex> g (wakeLock); }
    wake.notify_all();
}

void MovieSound::getNextAudioBlock (const AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();
    const auto now = clock->read();
    // A start waiting for its first picture stays silent, so sound and picture begin together.
    if (now.rate <= 0 || bufferGeneration != now.generation || now.waitingForPicture)
        return;

    std::unique_lock<std::mutex> g (bufferLock, std::try_to_lock);
    if (! g.owns_lock())
        return;

    // The device's clock and the movie's drift apart slowly: beyond 40 ms the sound catches up by
    // dropping samples, or waits with silence.
    const int size = ring.getNumSamples();
    const double drift = now.seconds - readTime;
    constexpr double tolerance = 0.04;
    if (drift < -tolerance)
        return;
    if (drift > tolerance)
    {
        const int skip = jmin (filled, (int) (drift * deviceRate));
        readPos = (readPos + skip) % size;
        filled -= skip;
        readTime += skip / deviceRate;
    }

    // Nothing from the clock's end on is given: the device plays what it is given a little later,
    // when the clock may already have stopped there.
    const int n = jmin (info.numSamples, filled, samplesBefore (now.endSeconds));
    const float gain = targetGain;
    for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
    {
        const int source = jmin (ch, 1);
        const int first = jmin (n, size - readPos);
        info.buffer->addFrom (ch, info.startSample, ring, source, readPos, first, gain);
        if (n > first)
            info.buffer->addFrom (ch, info.startSample + first, ring, source, 0, n - first, gain);
    }
    readPos = (readPos + n) % size;
    filled -= n;
    readTime += n / deviceRate;
    g.unlock();
    wake.notify_all();
}

int MovieSound::samplesBefore (double seconds) const
{
    // Sample i lies at readTime + i / deviceRate; those before the time count (a hair of rounding
    // in the time is forgiven, so that the sample at the time itself is never given).
    const double count = std::ceil ((seconds - readTime) * deviceRate - 1.0e-6);
    return count <= 0 ? 0 : (int) jmin (count, (double) std::numeric_limits<int>::max());
}

void MovieSound::run()
{
    AudioFrameReader reader;
    if (reader.open (source.location, source.formatName, source.streamIndex, int (deviceRate), 2, AV_SAMPLE_FMT_FLTP) != noErr)
        return;

    AudioBuffer<float> block (2, 2048);
    uint64_t generation = 0;
    bool ended = false;
    while (! quit)
    {
        const uint64_t now = clock->getGeneration();
        if (now != generation)
        {
            // Refill from the clock's new position; the callback stays silent until the buffer matches.
            generation = now;
            const double from = clock->getSeconds();
            reader.seekTo (source.start + from);
            ended = false;
            std::lock_guard<std::mutex> g (bufferLock);
            readPos = filled = 0;
            readTime = from;
            bufferGeneration = generation;
        }

        int room;
        {
            std::lock_guard<std::mutex> g (bufferLock);
            room = ring.getNumSamples() - filled;
        }
        if (ended || room < block.getNumSamples())
        {
            // Woken by the callback taking samples, by a change of the clock and by quitting; a
            // stopped movie's full buffer waits without waking (the bound only guards a lost wake-up).
            std::unique_lock<std::mutex> g (wakeLock);
            wake.wait_for (g, std::chrono::seconds (1), [&]
            {
                if (quit || clock->getGeneration() != generation)
                    return true;
                std::lock_guard<std::mutex> b (bufferLock);
                return ! ended && ring.getNumSamples() - filled >= block.getNumSamples();
            });
            continue;
        }

        uint8_t* planes[2] = { reinterpret_cast<uint8_t*> (block.getWritePointer (0)),
                               reinterpret_cast<uint8_t*> (block.getWritePointer (1)) };
        const int got = reader.read (planes, block.getNumSamples());
        if (got <= 0)
        {
            ended = true;
            continue;
        }

        std::lock_guard<std::mutex> g (bufferLock);
        if (bufferGeneration != generation)
            continue;
        const int size = ring.getNumSamples();
        const int writePos = (readPos + filled) % size;
        const int first = jmin (got, size - writePos);
        for (int ch = 0; ch < 2; ++ch)
        {
            ring.copyFrom (ch, writePos, block, ch, 0, first);
            if (got > first)
                ring.copyFrom (ch, 0, block, ch, first, got - first);
        }
        filled += got;
    }
}
} // namespace Movara
