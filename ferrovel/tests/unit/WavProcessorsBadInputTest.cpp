// Damaged WAV files through the WAV processors: every case ends in a clear failure that leaves the
// user's file as it was, or in a sound WAV file of the same channels in its place; never a crash, a
// hang or a temporary file left behind.

#include "effects/DownSampling.h"
#include "effects/FadeOut.h"
#include "effects/Normalizer.h"
#include "support/ByteMutations.h"
#include "support/TestEnvironment.h"
#include "unit/MovieFixtures.h"
#include "unit/WavFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace WavProcessorsBadInput
{
using Bytes = FerrovelTest::ByteMutations::Bytes;

struct Processor
{
    const char* name;
    std::function<bool (const juce::String& path)> run;
    double rateAfter; // 0: the input's rate
};

const Processor processors[] = {
    { "DownSampling", [] (const juce::String& p) { return DownSampling (p, 44100).run(); }, 44100.0 },
    { "FadeOut", [] (const juce::String& p) { return FadeOut (p).run(); }, 0.0 },
    { "Normalizer", [] (const juce::String& p)
      {
          Normalizer n (p);
          return n.analyse() && n.apply (n.gainForLevel (-1));
      }, 0.0 },
};

struct Heard
{
    bool readable = false;
    int channels = 0;
    double rate = 0;
    juce::int64 length = 0;
};

Heard hear (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    return { true, (int) reader->numChannels, reader->sampleRate, reader->lengthInSamples };
}

Bytes damagedBytesOf (const juce::File& file) { return MovieFixtures::readBytes (file.getFullPathName().toStdString()); }

/** A sound long enough for a whole fade and several blocks, written as the fixture writes it. */
Bytes original (const juce::File& folder, int channels, int bits)
{
    const auto file = folder.getChildFile ("original.wav");
    EXPECT_TRUE (WavFixture::write (file, WavFixture::ramp (6000, 96000.0, bits, channels)));
    const auto bytes = damagedBytesOf (file);
    file.deleteFile();
    return bytes;
}

TEST (WavProcessorsBadInput, DamagedFilesFailClearlyOrComeOutSound)
{
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("wav-bad-input");
    const auto user = folder.getChildFile ("sound.wav");
    constexpr size_t headerBytes = 64; // RIFF, fmt and data chunk headers with room to spare
    const FerrovelTest::ByteMutations sources[] = {
        { original (folder, 2, 16), 0, headerBytes },
        { original (folder, 1, 24), 0, headerBytes },
    };
    int refused = 0, processed = 0;

    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        juce::String what;
        const Bytes damaged = sources[seed % 2].make (seed, what);

        for (const auto& processor : processors)
        {
            SCOPED_TRACE (juce::String (processor.name) + ", " + what);
            ASSERT_TRUE (MovieFixtures::writeBytes (user.getFullPathName().toStdString(), damaged));
            const Heard before = hear (user);

            if (processor.run (user.getFullPathName()))
            {
                ++processed;
                const Heard after = hear (user);
                ASSERT_TRUE (before.readable && after.readable);
                EXPECT_EQ (after.channels, before.channels);
                if (processor.rateAfter == 0)
                {
                    EXPECT_EQ (after.rate, before.rate);
                    EXPECT_EQ (after.length, before.length);
                }
                else
                {
                    EXPECT_EQ (after.rate, processor.rateAfter);
                    EXPECT_LE (after.length, before.length);
                }
            }
            else
            {
                ++refused;
                ASSERT_EQ (damagedBytesOf (user), damaged);
            }

            ASSERT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        }
    }

    // The damage is such that both answers occur often: the run tests both paths.
    EXPECT_GT (refused, 100);
    EXPECT_GT (processed, 100);
}
} // namespace WavProcessorsBadInput
