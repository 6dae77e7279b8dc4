/*
 * Checks the block writer and the three processors that change a WAV file in place. A test writes
 * a known sound into a scratch folder, runs the code on its path, then reads the file back and
 * compares it with samples worked out here, or compares the raw bytes where the file must stay
 * untouched. Normalizer is used in a fixed order: analyse measures the file, gainForLevel turns
 * the peak into a factor, and apply rewrites the samples.
 */
#include "effects/DownSampling.h"
#include "effects/FadeOut.h"
#include "effects/Normalizer.h"
#include "effects/TemporaryName.h"
#include "media/movie/WavWriter.h"
#include "support/TestEnvironment.h"
#include "unit/WavFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace WavFixture;

namespace
{
juce::File scratch (const juce::String& name)
{
    return FerrovelTest::TestEnvironment::get().makeScratchFolder (name);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

int scaled (int sample, double factor, int bits)
{
    // The product is limited before the cast, because converting a double outside the int range is
    // undefined. The cast drops the fraction and quantise then rounds down: at 24 bits, 768 * 0.5
    // = 384 becomes 256, and -768 * 0.5 = -384 becomes -512.
    const double v = juce::jlimit (-2147483648.0, 2147483647.0, sample * factor);
    return quantise ((int) v, bits);
}
} // namespace

TEST (WavWriter, WritesBlocksThatReadBackExactly)
{
    auto file = scratch ("writer").getChildFile ("out.wav");
    auto sound = ramp (1500, 48000.0, 24);

    {
        // The inner scope destroys the writer before the file is read, so that the finished file
        // is checked.
        WavWriter writer (file, 48000, 2, 24);
        const int* channels[] = { sound.channels[0].data(), sound.channels[1].data() };
        EXPECT_TRUE (writer.write (channels, 1000));
        // The second call continues at frame 1000, so the file must hold 1000 + 500 = 1500 frames
        // with no gap or repeat at the join.
        const int* rest[] = { channels[0] + 1000, channels[1] + 1000 };
        EXPECT_TRUE (writer.write (rest, 500));
    }

    auto back = read (file);
    EXPECT_EQ (back.sampleRate, 48000.0);
    EXPECT_EQ (back.bitsPerSample, 24);
    EXPECT_EQ (back.channels, sound.channels);
}

TEST (WavWriter, WithoutAStreamEveryWriteFails)
{
    auto blocker = scratch ("writer-missing").getChildFile ("plain-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The parent of this path is a regular file, so the output cannot be created. The constructor
    // still returns normally, and the failure shows in the result of write.
    auto file = blocker.getChildFile ("out.wav");
    WavWriter writer (file, 44100, 2, 16);
    int samples[4] = {};
    const int* channels[] = { samples, samples };
    EXPECT_FALSE (writer.write (channels, 4));
}

TEST (WavWriter, StartsAnExistingFileAfresh)
{
    auto file = scratch ("writer-over").getChildFile ("out.wav");
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old bytes ", 10000)));
    auto sound = ramp (10, 44100.0, 16);

    {
        WavWriter writer (file, 44100, 2, 16);
        const int* channels[] = { sound.channels[0].data(), sound.channels[1].data() };
        EXPECT_TRUE (writer.write (channels, 10));
    }

    EXPECT_EQ (read (file).channels, sound.channels);
    // The old content was 100,000 bytes and the new samples take 10 * 2 * 2 = 40 bytes plus
    // headers. The size check is needed because old bytes left after the audio might not disturb
    // the reader.
    EXPECT_LT (file.getSize(), 1000);
}

TEST (WavWriter, AFormatItCannotWriteLeavesAnExistingFileAsItWas)
{
    auto file = scratch ("writer-refused").getChildFile ("out.wav");
    ASSERT_TRUE (write (file, ramp (100, 44100.0, 16)));
    const auto before = bytesOf (file);

    // Each row spoils one value of the valid set 44100, 2, 16. The count of 70000 does not fit the
    // 16-bit channel field of a WAV header.
    const struct { int rate, channels, bits; } formats[] = {
        { 44100, 2, 12 }, { 44100, 2, 0 }, { 44100, 2, -16 }, { 44100, 0, 16 },
        { 44100, -1, 16 }, { 44100, 70000, 16 }, { 0, 2, 16 }, { -44100, 2, 16 },
    };

    for (const auto& f : formats)
    {
        SCOPED_TRACE (juce::String (f.rate) + " Hz, " + juce::String (f.channels) + " channels, "
                      + juce::String (f.bits) + " bits");
        EXPECT_FALSE (WavWriter::canWrite (f.rate, f.channels, f.bits));
        {
            WavWriter writer (file, f.rate, f.channels, f.bits);
            int samples[4] = {};
            // There are two pointers whatever the row says, so write has to refuse before it looks
            // up a channel by the announced count.
            const int* channels[] = { samples, samples };
            EXPECT_FALSE (writer.write (channels, 4));
        }
        // Compared after the writer is gone, so that its destructor is covered as well as its
        // constructor and write.
        EXPECT_EQ (bytesOf (file), before);
    }

    for (int bits : { 8, 16, 24, 32 })
        EXPECT_TRUE (WavWriter::canWrite (44100, 2, bits)) << bits;
}

TEST (DownSampling, EachBlockIsResampledOnItsOwn)
{
    auto file = scratch ("down").getChildFile ("s.wav");
    auto sound = ramp (2500, 96000.0, 24);
    ASSERT_TRUE (write (file, sound));

    ASSERT_TRUE (DownSampling (file.getFullPathName(), 44100).run());

    auto out = read (file);
    EXPECT_EQ (out.sampleRate, 44100.0);
    EXPECT_EQ (out.bitsPerSample, 24);
    // Lengths are rounded down per block of 1000 frames: 0.459375 * 1000 gives 459 and 0.459375 *
    // 500 gives 229, together 1147. Resampling the 2500 frames in one go would give 1148.
    ASSERT_EQ (out.length(), 459 + 459 + 229);

    size_t k = 0;
    for (int blockStart : { 0, 1000, 2000 })
    {
        const int m = juce::jmin (1000, 2500 - blockStart);
        const int n = (int) (44100.0 / 96000.0 * m);
        for (int i = 0; i < n; ++i, ++k)
        {
            // Each output frame copies the source frame at or before its position, without
            // blending neighbours. In the first block i = 1 reads frame 2 and i = 458 reads frame
            // 997; then k = 459 starts again exactly at frame 1000.
            const auto from = (size_t) (blockStart + (int) (96000.0 / 44100.0 * i));
            ASSERT_EQ (out.channels[0][k], sound.channels[0][from]) << k;
            ASSERT_EQ (out.channels[1][k], sound.channels[1][from]) << k;
        }
    }
}

TEST (DownSampling, RefusesATargetAboveTheSourceRate)
{
    auto file = scratch ("up").getChildFile ("s.wav");
    ASSERT_TRUE (write (file, ramp (300, 22050.0, 16)));
    auto before = bytesOf (file);

    EXPECT_FALSE (DownSampling (file.getFullPathName(), 44100).run());
    EXPECT_EQ (bytesOf (file), before);
    // A count of one shows that the refusal left no temporary file beside the source.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (FadeOut, ChangesExactlyTheLastTenthOfASecond)
{
    auto file = scratch ("fade").getChildFile ("s.wav");
    auto sound = ramp (5000, 44100.0, 24);
    ASSERT_TRUE (write (file, sound));

    ASSERT_TRUE (FadeOut (file.getFullPathName()).run());

    auto out = read (file);
    ASSERT_EQ (out.length(), 5000);
    // A tenth of a second at 44100 Hz is 4410 frames, so the fade starts at frame 590 and the
    // frames before it keep their values.
    const int start = 5000 - 4410;

    for (int i = 0; i < 5000; ++i)
    {
        // The gain is the square of a falling line: 1 at frame 590, 0.25 halfway at frame 2795,
        // and 1/4410 squared at the last frame. It does not quite reach zero.
        const double r = i < start ? 1.0 : 1.0 - (double) (i - start) / 4410.0;
        for (size_t c = 0; c < 2; ++c)
            ASSERT_EQ (out.channels[c][(size_t) i], scaled (sound.channels[c][(size_t) i], r * r, 24)) << i;
    }

    EXPECT_EQ (out.channels[0][(size_t) start], sound.channels[0][(size_t) start]);
}

TEST (FadeOut, AFileShorterThanTheFadeKeepsItsLength)
{
    auto file = scratch ("fade-short").getChildFile ("s.wav");
    auto sound = ramp (1000, 44100.0, 16, 1);
    ASSERT_TRUE (write (file, sound));

    ASSERT_TRUE (FadeOut (file.getFullPathName()).run());

    auto out = read (file);
    ASSERT_EQ (out.length(), 1000);
    ASSERT_EQ (out.channels.size(), 1u);
    EXPECT_EQ (out.channels[0][0], sound.channels[0][0]);
    // The fade shrinks to the 1000 frames there are, so the last gain is 0.001 squared, which
    // takes this sample to 0. A fade still spread over 4410 frames would end here at about 0.6.
    const double r = 1.0 - 999.0 / 1000.0;
    EXPECT_EQ (out.channels[0][999], scaled (sound.channels[0][999], r * r, 16));
}

TEST (Normalizer, ZeroDecibelsMapsThePeakToFullScale)
{
    auto file = scratch ("norm").getChildFile ("s.wav");
    auto sound = ramp (2100, 44100.0, 24);
    ASSERT_TRUE (write (file, sound));

    Normalizer normalizer (file.getFullPathName());
    ASSERT_TRUE (normalizer.analyse());
    // The peak is an absolute value on the 32-bit scale: the largest unit, 10000, moved up 8 bits
    // for 24-bit audio, which is 2,560,000.
    EXPECT_EQ (normalizer.getPeakLevel(), (juce::int64) 10000 << 8);

    // The sum needs 64 bits: over these 4200 samples it comes to about 3.9 billion, more than an
    // int holds.
    juce::int64 sum = 0;
    for (auto& c : sound.channels)
        for (int s : c)
            sum += std::abs ((juce::int64) s);
    EXPECT_EQ (normalizer.getMeanLevel(), (juce::int32) (sum / (2 * 2100)));

    const double gain = normalizer.gainForLevel (0);
    // The gain is about 838.86, the factor that takes 2,560,000 to the largest 32-bit value.
    EXPECT_DOUBLE_EQ (gain, 2147483647.0 / (double) (10000 << 8));

    // Other levels: the peak after the gain is 10^(dB / 20) of full scale.
    const struct { int levelDb; double peakAfter; } levels[] = {
        { -1, 1913946815.0156 }, { -6, 1076291388.2997 }, { -20, 214748364.7 }, { 3, 3033401277.8509 },
    };
    // The row for 3 dB expects a peak above the 32-bit range, so gainForLevel must not limit its
    // result.
    for (const auto& l : levels)
        EXPECT_NEAR (normalizer.gainForLevel (l.levelDb) * (double) (10000 << 8), l.peakAfter, 1e-3) << l.levelDb;
    ASSERT_TRUE (normalizer.apply (gain));

    auto out = read (file);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 2100; ++i)
            ASSERT_EQ (out.channels[c][i], scaled (sound.channels[c][i], gain, 24));

    // The first left sample is the peak (-10000 units): it lands on full scale.
    ASSERT_EQ (sound.channels[0][0], -10000 * 256);
    // Checked at 32 bits because 24 bits would round -2147483647 down to -2147483648 and hide the
    // exact value.
    EXPECT_EQ (scaled (sound.channels[0][0], gain, 32), -2147483647);
}

TEST (Normalizer, TheLowestSampleDoesNotTurnThePeakNegative)
{
    auto file = scratch ("norm-min").getChildFile ("s.wav");
    Sound sound;
    // The first sample is -2147483648, whose absolute value does not fit a 32-bit int. The peak
    // therefore has to be a 64-bit number; a negative one would make the gain negative and flip
    // the signal.
    sound.channels = { { -32768 * 65536, 1000 * 65536, 0 }, { 0, 0, 0 } };
    ASSERT_TRUE (write (file, sound));

    Normalizer normalizer (file.getFullPathName());
    ASSERT_TRUE (normalizer.analyse());
    EXPECT_EQ (normalizer.getPeakLevel(), 2147483648LL);
    EXPECT_GT (normalizer.gainForLevel (-6), 0.0);
}

TEST (Normalizer, SilenceAndEmptyFilesAreLeftAlone)
{
    auto folder = scratch ("norm-silent");
    auto silent = folder.getChildFile ("silent.wav");
    Sound quiet;
    quiet.channels = { std::vector<int> (500, 0), std::vector<int> (500, 0) };
    ASSERT_TRUE (write (silent, quiet));

    Normalizer a (silent.getFullPathName());
    ASSERT_TRUE (a.analyse());
    // Silence has a peak of 0, for which no factor reaches the target. The neutral gain 1.0 avoids
    // a division by zero.
    EXPECT_EQ (a.gainForLevel (0), 1.0);
    EXPECT_TRUE (a.apply (a.gainForLevel (0)));
    EXPECT_EQ (read (silent).channels, quiet.channels);

    auto empty = folder.getChildFile ("empty.wav");
    Sound none;
    // Two channels without frames: the file is valid but holds no samples, so the mean has nothing
    // to divide by and must come out as 0.
    none.channels = { {}, {} };
    ASSERT_TRUE (write (empty, none));
    auto before = bytesOf (empty);

    Normalizer b (empty.getFullPathName());
    ASSERT_TRUE (b.analyse());
    EXPECT_EQ (b.getMeanLevel(), 0);
    EXPECT_TRUE (b.apply (b.gainForLevel (0)));
    EXPECT_TRUE (FadeOut (empty.getFullPathName()).run());
    // Success on an empty file means that nothing changed, down to the last byte, after both apply
    // and the fade.
    EXPECT_EQ (bytesOf (empty), before);
}

TEST (Normalizer, ApplyBeforeAnalyseTouchesNothing)
{
    auto file = scratch ("norm-order").getChildFile ("s.wav");
    ASSERT_TRUE (write (file, ramp (100, 44100.0, 16)));
    auto before = bytesOf (file);

    // The temporary object has never run analyse, so apply must fail even though the file itself
    // is valid.
    EXPECT_FALSE (Normalizer (file.getFullPathName()).apply (2.0));
    EXPECT_EQ (bytesOf (file), before);
}

struct RefusedInput
{
    // Used in the scratch folder's name and, with dashes turned into underscores, in the test's
    // name, where GoogleTest accepts just letters, digits and underscores. It must be unique in
    // the list.
    const char* name;
    // Creates the input at the given path and returns false if that fails, which stops the test
    // before a processor runs.
    std::function<bool (const juce::File&)> make;
};

class WavProcessorsRefuse : public ::testing::TestWithParam<RefusedInput> {};

TEST_P (WavProcessorsRefuse, LeavesTheFileAsItWas)
{
    auto folder = scratch (juce::String ("refuse-") + GetParam().name);
    // Without an extension, the name gives no hint of the format.
    auto file = folder.getChildFile ("s");
    ASSERT_TRUE (GetParam().make (file));
    auto before = bytesOf (file);
    const auto path = file.getFullPathName();

    // The target lies below the 44100 Hz of the generated sounds, so the refusal cannot come from
    // the rule against raising the rate.
    EXPECT_FALSE (DownSampling (path, 22050).run());
    EXPECT_FALSE (FadeOut (path).run());
    Normalizer normalizer (path);
    EXPECT_FALSE (normalizer.analyse());
    // A failed analyse must leave the object in a state where apply refuses too.
    EXPECT_FALSE (normalizer.apply (1.0));

    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

INSTANTIATE_TEST_SUITE_P (Inputs, WavProcessorsRefuse, ::testing::Values (
    RefusedInput { "aiff", [] (const juce::File& f)
                   {
                       // A complete, readable sound in another container, made by handing write a
                       // different format.
                       juce::AiffAudioFormat aiff;
                       return write (f, ramp (3000, 44100.0, 16), &aiff);
                   } },
    RefusedInput { "four-channels", [] (const juce::File& f)
                   {
                       auto sound = ramp (3000, 44100.0, 16);
                       // Copies of the two existing channels make four. push_back copes with an
                       // argument from the same vector, even when it has to reallocate.
                       sound.channels.push_back (sound.channels[0]);
                       sound.channels.push_back (sound.channels[1]);
                       return write (f, sound);
                   } },
    RefusedInput { "float", [] (const juce::File& f)
                   {
                       // The depth alone is enough: JUCE's WAV writer marks 32-bit data as
                       // floating point.
                       auto sound = ramp (3000, 44100.0, 32);
                       return write (f, sound);
                   } },
    RefusedInput { "garbage", [] (const juce::File& f) { return f.replaceWithText ("RIFF nothing here"); } },
    RefusedInput { "cut-short", [] (const juce::File& f)
                   {
                       // The header announces 3,000 frames; the last 100 are gone.
                       juce::MemoryBlock bytes;
                       // The 400 bytes are 100 frames * 2 channels * 2 bytes. The && order
                       // matters: the file is written, then loaded, then replaced by its shortened
                       // copy.
                       return write (f, ramp (3000, 44100.0, 16)) && f.loadFileAsData (bytes)
                              && f.replaceWithData (bytes.getData(), bytes.getSize() - 400);
                   } }),
    [] (const auto& info) { return juce::String (info.param.name).replaceCharacter ('-', '_').toStdString(); });

TEST (TemporaryName, TakesTheFirstFreeNumberAndGivesUpAfterTenThousand)
{
    auto folder = scratch ("tmpnames");
    EXPECT_EQ (makeTemporaryName (folder.getFullPathName()), folder.getChildFile ("tmp0").getFullPathName());

    folder.getChildFile ("tmp0").create();
    folder.getChildFile ("tmp2").create();
    // With tmp0 and tmp2 taken, the gap at 1 is used rather than the number after the highest.
    EXPECT_EQ (makeTemporaryName (folder.getFullPathName()), folder.getChildFile ("tmp1").getFullPathName());

    for (int i = 0; i < 10000; ++i)
        folder.getChildFile ("tmp" + juce::String (i)).create();
    // With tmp0 to tmp9999 all present, the answer is an empty string, which callers have to check
    // before using it as a path.
    EXPECT_TRUE (makeTemporaryName (folder.getFullPathName()).isEmpty());

    // With no free name a processor stops before touching the file.
    auto file = folder.getChildFile ("s.wav");
    ASSERT_TRUE (write (file, ramp (3000, 44100.0, 16)));
    auto before = bytesOf (file);
    EXPECT_FALSE (FadeOut (file.getFullPathName()).run());
    EXPECT_EQ (bytesOf (file), before);
}

TEST (WavProcessors, KeepTheSourcesMetadata)
{
    auto folder = scratch ("metadata");
    const std::function<bool (const juce::String&)> processors[] = {
        [] (const juce::String& path) { return DownSampling (path, 22050).run(); },
        [] (const juce::String& path) { return FadeOut (path).run(); },
        [] (const juce::String& path)
        {
            Normalizer n (path);
            return n.analyse() && n.apply (n.gainForLevel (-3));
        },
    };
    for (const auto& process : processors)
    {
        // The same name is used on each pass. write deletes the previous result first, so each
        // processor starts from a source with full metadata.
        auto file = folder.getChildFile ("s.wav");
        auto sound = ramp (2000, 44100.0, 16);
        sound.metadata.set (juce::WavAudioFormat::bwavDescription, "take one");
        sound.metadata.set (juce::WavAudioFormat::bwavOriginator, "recorder");
        ASSERT_TRUE (write (file, sound));

        ASSERT_TRUE (process (file.getFullPathName()));
        const auto metadata = read (file).metadata;
        EXPECT_EQ (metadata[juce::WavAudioFormat::bwavDescription], "take one");
        EXPECT_EQ (metadata[juce::WavAudioFormat::bwavOriginator], "recorder");
    }
}

TEST (WavProcessors, RefuseAPipeWithoutWaitingForAWriter)
{
    auto folder = scratch ("pipe");
    auto pipe = folder.getChildFile ("s.wav");
    const auto path = pipe.getFullPathName();
    // Opening a pipe for reading normally blocks until something opens it for writing, and here
    // nothing does.
    ASSERT_EQ (mkfifo (path.toRawUTF8(), 0600), 0);

    std::atomic<bool> done { false };
    // Starting at true means that a false at the end must have come from a processor.
    bool results[3] = { true, true, true };
    std::thread worker ([&]
    {
        results[0] = DownSampling (path, 22050).run();
        results[1] = FadeOut (path).run();
        results[2] = Normalizer (path).analyse();
        // Set after the three results are stored, so seeing it true means that each processor has
        // returned.
        done = true;
    });

    // A generous bound; past it, a writer that closes at once releases any reader left waiting.
    for (int i = 0; i < 2000 && ! done; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // Recorded before the loop below, which frees a stuck worker and would make a late answer look
    // like a prompt one.
    const bool answeredAtOnce = done;
    while (! done)
    {
        // With O_NONBLOCK this open fails at once while no reader waits, so the loop cannot hang
        // itself. It repeats because each of the three processors may block in turn, and join
        // would otherwise wait for ever.
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    worker.join();

    EXPECT_TRUE (answeredAtOnce);
    for (bool r : results)
        EXPECT_FALSE (r);
    EXPECT_FALSE (folder.getChildFile ("tmp0").exists());
}
