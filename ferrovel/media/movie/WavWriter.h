#pragma once

#include <JuceHeader.h>

#include <memory>

/** Writes blocks of left-justified 32-bit samples to a new WAV file of the given format.
    An existing file is replaced only when the format can be written: with a sample rate or channel
    count of 0 or less, more channels than a WAV header counts (65535), or a bit depth the WAV
    writer does not know, the file is left as it was and every write answers false. */
class WavWriter
{
public:
    WavWriter (juce::File file, int sampleRate, int numChannels, int bitsPerSample);
    virtual ~WavWriter();

    /** False when no writer could be made or the toolkit writer failed. */
    bool write (const int** channels, int numSamples);

    /** True when a WAV file of this format can be written. */
    static bool canWrite (int sampleRate, int numChannels, int bitsPerSample);

private:
    juce::String filePath;
    int sampleRate, numChannels, bitsPerSample;
    juce::FileOutputStream* stream = nullptr; // owned by the writer once the writer exists
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (WavWriter)
};
