#include <gtest/gtest.h>

#include "platform/movie/MovieSound.h"
#include "platform/movie/RuntimeMovie.h"
#include "support/TestEnvironment.h"
#include "unit/MovieFixtures.h"

#include <cmath>
#include <thread>

using namespace Movara;

namespace
{
/** Pulls one block as the device would. */
AudioBuffer<float> pull (MovieSound& sound, int samples)
{
    AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    sound.getNextAudioBlock (AudioSourceChannelInfo (&buffer, 0, samples));
    return buffer;
}

/** Writes a WAV of the fixture's ramp at 44.1 kHz, of that many seconds, and gives its sound track. */
bool rampTrack (const char* name, double seconds, TrackSource& source)
{
    const File wav = FerrovelTest::TestEnvironment::get().makeScratchFolder ("movie-sound").getChildFile (name);
    MovieFixtures::Recipe recipe;
    recipe.container = "wav";
    recipe.audioCodec = "pcm_s16le";
    recipe.sampleRate = 44100;
    recipe.audioSeconds = seconds;
    source.location.path = wav.getFullPathName().toStdString();
    source.formatName = "wav";
    source.streamIndex = 0;
    return MovieFixtures::write (source.location.path, recipe);
}

/** True when the channel holds a stretch of the fixture's ramp (each step +37, wrapping at 40000),
    scaled by the gain. */
bool holdsRamp (const AudioBuffer<float>& b, int channel, float gain)
{
    const float* s = b.getReadPointer (channel);
    for (int i = 1; i < b.getNumSamples(); ++i)
    {
        const float step = (s[i] - s[i - 1]) * 32768.0f / gain;
        if (std::abs (step - 37.0f) > 0.5f && std::abs (step - (37.0f - 40000.0f)) > 0.5f)
            return false;
    }
    return true;
}
} // namespace

TEST (MovieSound, PlaysTheSoundAtTheClocksPositionWithTheGain)
{
    TrackSource source;
    ASSERT_TRUE (rampTrack ("ramp.wav", 30.0, source));
    auto clock = std::make_shared<PlaybackClock> (44100, 44100 * 30);
    MovieSound sound (clock, source, 44100);

    // Stopped: silence.
    EXPECT_EQ (pull (sound, 256).getMagnitude (0, 256), 0.0f);

    clock->setRate (1.0f);
    sound.clockChanged();
    sound.setGain (0.5f);
    AudioBuffer<float> block;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    do
    {
        std::this_thread::yield();
        block = pull (sound, 512);
    } while (block.getMagnitude (0, 512) == 0.0f && std::chrono::steady_clock::now() < deadline);

    ASSERT_GT (block.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (holdsRamp (block, 0, 0.5f));
    EXPECT_TRUE (holdsRamp (block, 1, 0.5f));
    EXPECT_LE (block.getMagnitude (0, 512), 0.5f * 20000.0f / 32768.0f + 1e-4f);

    // Left unheard for a while (as when the device lags), the sound catches up with the clock.
    while (clock->getSeconds() < 0.6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The pull reads the clock somewhere between these two readings, however long a busy machine
    // holds the test between them: what is heard belongs to that moment.
    const double before = clock->getSeconds();
    block = pull (sound, 64);
    const double after = clock->getSeconds();
    const int value = (int) std::lround (block.getSample (0, 0) * 32768.0f / 0.5f) + 20000;   // (n x 37) mod 40000
    int n = 0;
    while (n < 40000 && (n * 37) % 40000 != value)
        ++n;
    const double heard = n / 44100.0, period = 40000 / 44100.0, tolerance = 0.06;
    // The ramp repeats: the first of its repetitions not before the window is the one to compare.
    const double heardInWindow = heard + period * std::ceil ((before - tolerance - heard) / period);
    EXPECT_LE (heardInWindow, after + tolerance) << heard << " heard, the clock read " << before << " and " << after;

    clock->setRate (0);
    EXPECT_EQ (pull (sound, 256).getMagnitude (0, 256), 0.0f);
}

TEST (MovieSound, GivesNothingFromTheClocksEndOnHoweverFarAheadTheDeviceAsks)
{
    TrackSource source;
    ASSERT_TRUE (rampTrack ("ramp-end.wav", 3.0, source));
    auto clock = std::make_shared<PlaybackClock> (44100, 44100 * 3);
    MovieSound sound (clock, source, 44100);

    // The ramp's value tells the sample's number within its 40000 samples (37 and 40000 share no factor).
    std::vector<int> numberOfValue (40000);
    for (int n = 0; n < 40000; ++n)
        numberOfValue[size_t ((n * 37) % 40000)] = n;

    // The end falls within sample 22050: that one is the last before it.
    constexpr double endUnits = 22050.5;
    clock->setRate (1.0f, endUnits);
    sound.clockChanged();

    // The device asks in small blocks as fast as it can: as far ahead of the clock as the sound goes.
    int given = 0, last = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (clock->getRate() > 0 && std::chrono::steady_clock::now() < deadline)
    {
        const auto block = pull (sound, 64);
        if (block.getMagnitude (0, 64) == 0.0f)
        {
            std::this_thread::yield();
            continue;
        }
        for (int i = 0; i < 64; ++i)
        {
            const int value = (int) std::lround (block.getSample (0, i) * 32768.0f) + 20000;
            last = jmax (last, numberOfValue[size_t (jlimit (0, 39999, value))]);
        }
        given += 64;
    }
    EXPECT_EQ (clock->getRate(), 0.0f);
    EXPECT_GT (given, 0);
    EXPECT_LE (last, 22050) << "the last sample given";
    EXPECT_EQ (pull (sound, 256).getMagnitude (0, 256), 0.0f);
}
