/*
 * Measures a WAV file in one pass and scales it in a second, both through WavRewrite, which puts
 * the new file in place of the old one only at commit. The gain between the two comes from the
 * stored peak. apply does not update that peak, so analyse has to run again before a further gain
 * is worked out.
 */
#include "effects/Normalizer.h"
#include "effects/WavRewrite.h"

#include <cmath>

Normalizer::Normalizer (juce::String path) : sourcePath (std::move (path)) {}

bool Normalizer::analyse()
{
    WavRewrite rewrite { juce::File (sourcePath) };

    if (! rewrite.openReader())
        return false;

    constexpr int blockSize = 4096;
    int left[blockSize] = {}, right[blockSize] = {}; // a mono file leaves the right one unused
    int* channels[] = { left, right };
    const bool stereo = rewrite.getNumChannels() == 2;
    const auto length = rewrite.getLength();
    juce::int64 sum = 0, peak = 0;

    for (juce::int64 position = 0; position < length; position += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, length - position);

        if (! rewrite.read (channels, position, n))
            return false;

        for (int i = 0; i < n; ++i)
        {
            // Widened before abs, because the absolute value of -2^31 overflows 32 bits.
            const auto l = std::abs ((juce::int64) left[i]);
            sum += l;
            peak = juce::jmax (peak, l);

            if (stereo)
            {
                const auto r = std::abs ((juce::int64) right[i]);
                sum += r;
                peak = juce::jmax (peak, r);
            }
        }
    }

    const juce::int64 count = (stereo ? 2 : 1) * length;
    // An empty file has no samples to divide by and gets a mean of 0.
    meanLevel = count > 0 ? (juce::int32) juce::jmin (sum / count, (juce::int64) 2147483647) : 0;
    peakLevel = peak;
    analysed = true;
    return true;
}

double Normalizer::gainForPeak (int levelDb, juce::int64 peak)
{
    if (peak == 0)
        return 1.0;

    // Full scale is 2147483647: at 0 dB, a peak of 1073741824 gives a gain of about 2.
    return std::pow (10.0, levelDb / 20.0) * 2147483647.0 / (double) peak;
}

bool Normalizer::apply (double gain)
{
    if (! analysed)
        return false;

    WavRewrite rewrite { juce::File (sourcePath) };

    if (! rewrite.openReader())
        return false;

    const auto length = rewrite.getLength();

    if (length == 0)
        return true;

    if (! rewrite.openWriter (rewrite.getReader().sampleRate, (int) rewrite.getReader().bitsPerSample))
        return false;

    const auto scale = [gain] (int* left, int* right, juce::int64, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // Clamped because a gain above 1 can push a sample past the 32-bit range.
            left[i] = clampToInt32 (left[i] * gain);
            right[i] = clampToInt32 (right[i] * gain);
        }
    };

    return rewrite.rewriteFrames (0, length, scale) && rewrite.commit();
}
