#pragma once

#include <JuceHeader.h>

/** Brings a WAV file down to a lower sample rate in place, block by block (each block of 1,000
    frames resampled on its own by taking the nearest earlier input frame). */
class DownSampling
{
public:
    DownSampling (juce::String path, int targetRate);
    virtual ~DownSampling() = default;

    /** False, with the file untouched, when it cannot be read, is not a WAV file, or has a rate
        below the target. */
    bool run();

private:
    juce::String sourcePath;
    int sourceRate = 0;
    int targetRate;
};
