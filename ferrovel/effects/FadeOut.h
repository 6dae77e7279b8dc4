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

private:
    juce::String sourcePath;
};
