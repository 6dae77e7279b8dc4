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

    // A file shorter than the fade is faded whole rather than padded.
    const auto fadeLength = juce::jmin (length, (juce::int64) (rate * 0.1));
    const auto fadeStart = length - fadeLength;

    const auto fade = [fadeLength] (int* left, int* right, juce::int64 offset, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const double remaining = 1.0 - (double) (offset + i) / (double) fadeLength;
            const double factor = remaining * remaining;
            left[i] = clampToInt32 (left[i] * factor);
            right[i] = clampToInt32 (right[i] * factor);
        }
    };

    return rewrite.rewriteFrames (0, fadeStart) && rewrite.rewriteFrames (fadeStart, fadeLength, fade)
           && rewrite.commit();
}
