#include "effects/FadeOut.h"
#include "effects/WavRewrite.h"

FadeOut::FadeOut (juce::String path) : sourcePath (std::move (path)) {}

bool FadeOut::run()
{
    WavRewrite rewrite { juce::File (sourcePath) };

    if (! rewrite.openReader())
        return false;

    const auto length = rewrite.getLength();

    if (length == 0)
        return true;

    const double rate = rewrite.getReader().sampleRate;

    if (! rewrite.openWriter (rate, (int) rewrite.getReader().bitsPerSample))
        return false;

    constexpr int blockSize = 1000;
    int left[blockSize] = {}, right[blockSize] = {}; // a mono file leaves the right one unused
    int* channels[] = { left, right };

    // A file shorter than the fade is faded whole rather than padded.
    const auto fadeLength = juce::jmin (length, (juce::int64) (rate * 0.1));
    const auto fadeStart = length - fadeLength;

    for (juce::int64 position = 0; position < fadeStart; position += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, fadeStart - position);

        if (! rewrite.read (channels, position, n) || ! rewrite.write (channels, n))
            return false;
    }

    for (juce::int64 offset = 0; offset < fadeLength; offset += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, fadeLength - offset);

        if (! rewrite.read (channels, fadeStart + offset, n))
            return false;

        for (int i = 0; i < n; ++i)
        {
            const double remaining = 1.0 - (double) (offset + i) / (double) fadeLength;
            const double factor = remaining * remaining;
            left[i] = clampToInt32 (left[i] * factor);
            right[i] = clampToInt32 (right[i] * factor);
        }

        if (! rewrite.write (channels, n))
            return false;
    }

    return rewrite.commit();
}
