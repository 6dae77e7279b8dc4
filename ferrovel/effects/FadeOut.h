#pragma once

#include <JuceHeader.h>

/** Fades the last tenth of a second of a WAV file out, in place, along (1 - n / T) squared. */
class FadeOut
{
public:
    explicit FadeOut (juce::String path);
    virtual ~FadeOut() = default;

    /** False, with the file untouched, when it cannot be read or rewritten. */
    bool run();

    /** The frames the fade takes at the end of a sound of the given length: a tenth of a second,
        or the whole sound when it is shorter. */
    static juce::int64 lengthFor (juce::int64 length, double sampleRate);
    /** The factor of the frame that lies offset frames into a fade of the given length. */
    static double factorAt (juce::int64 offset, juce::int64 fadeLength)
    {
        const double remaining = 1.0 - (double) offset / (double) fadeLength;
        return remaining * remaining;
    }

private:
    juce::String sourcePath;
};
