/*
 * Passes a WAV file through a WavRewrite. The reader opens first because the writer takes its rate
 * and bit depth from it; the frames before the fade go through without a callback, the rest are
 * scaled, and commit comes last, reached only when both passes succeed.
 */
#include "effects/FadeOut.h"
#include "effects/WavRewrite.h"

FadeOut::FadeOut (juce::String path) : sourcePath (std::move (path)) {}

juce::int64 FadeOut::lengthFor (juce::int64 length, double sampleRate)
{
    // A file shorter than the fade is faded whole rather than padded.
    return juce::jmin (length, (juce::int64) (sampleRate * 0.1));
}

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

    const auto fadeLength = lengthFor (length, rate);
    const auto fadeStart = length - fadeLength;

    const auto fade = [fadeLength] (int* left, int* right, juce::int64 offset, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // The curve is quadratic: at frame 2400 of 4800 the factor is 0.5 squared, 0.25.
            const double factor = factorAt (offset + i, fadeLength);
            left[i] = clampToInt32 (left[i] * factor);
            right[i] = clampToInt32 (right[i] * factor);
        }
    };

    return rewrite.rewriteFrames (0, fadeStart) && rewrite.rewriteFrames (fadeStart, fadeLength, fade)
           && rewrite.commit();
}
