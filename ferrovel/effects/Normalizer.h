#pragma once

#include <JuceHeader.h>

/** Brings the peak of a WAV file to a level in dB, in place: analyse, then apply the gain for the level. */
class Normalizer
{
public:
    explicit Normalizer (juce::String path);
    virtual ~Normalizer() = default;

    /** Measures the mean and the peak of the absolute sample values. */
    bool analyse();

    /** The gain that brings the peak to the level; 1 for a silent file. */
    double gainForLevel (int levelDb) const { return gainForPeak (levelDb, peakLevel); }
    /** The gain that brings a peak (of 32-bit sample values) to the level; 1 for a peak of 0. */
    static double gainForPeak (int levelDb, juce::int64 peak);

    /** Multiplies every sample by the gain; false before a successful analyse. */
    bool apply (double gain);

    juce::int32 getMeanLevel() const { return meanLevel; }
    juce::int64 getPeakLevel() const { return peakLevel; }

private:
    juce::String sourcePath;
    juce::int32 meanLevel = 0;
    juce::int64 peakLevel = 0; // |-2^31| does not fit 32 bits
    bool analysed = false;
};
