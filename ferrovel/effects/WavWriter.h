#pragma once

#include <JuceHeader.h>

#include <memory>

/** Writes blocks of left-justified 32-bit samples to a new WAV file of the given format. */
class WavWriter
{
public:
    WavWriter (juce::File file, int sampleRate, int numChannels, int bitsPerSample);
    virtual ~WavWriter();

    /** False when no writer could be made or the toolkit writer failed. */
    bool write (const int** channels, int numSamples);

private:
    juce::String filePath;
    int sampleRate, numChannels, bitsPerSample;
    juce::FileOutputStream* stream = nullptr; // owned by the writer once the writer exists
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (WavWriter)
};
