#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

/** Reads a WAV file and writes its processed form to a temporary file beside it. The temporary
    file takes the source's place (one atomic rename) only when every block was read and written;
    otherwise it is removed and the source stays as it was. */
class WavRewrite
{
public:
    explicit WavRewrite (const juce::File& source);
    ~WavRewrite();

    /** Makes the reader; false unless it is a WAV file of one or two channels of integer samples. */
    bool openReader();

    /** Creates the temporary file and a WAV writer on it with the reader's channels and metadata. */
    bool openWriter (double sampleRate, int bitsPerSample);

    juce::AudioFormatReader& getReader() const { return *reader; }
    int getNumChannels() const { return (int) reader->numChannels; }
    juce::int64 getLength() const { return reader->lengthInSamples; }

    /** Reads the source's channels (one or two) into the buffers. */
    bool read (int* const* channels, juce::int64 start, int numFrames);
    bool write (const int* const* channels, int numFrames);

    /** Changes the samples of one block in place; offset counts the block's first frame from the
        start of the run (right is all zeros for a mono file). */
    using BlockChange = std::function<void (int* left, int* right, juce::int64 offset, int numFrames)>;

    /** Carries frames [start, start + count) from the source to the writer a block at a time,
        through change when one is given. */
    bool rewriteFrames (juce::int64 start, juce::int64 count, const BlockChange& change = {});

    /** Completes the temporary file and renames it over the source. */
    bool commit();

    /** Drops the writer and removes the temporary file; the source is untouched. */
    void discard();

private:
    bool closeWriter();

    juce::File source, temporary;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (WavRewrite)
};

/** Replaces target by source in one step, so that a failure leaves target as it was. */
bool replaceFileAtomically (const juce::File& source, const juce::File& target);

/** A 32-bit sample as a file of the given depth gives it back once written: the writer keeps the
    top bits only (rounding towards minus infinity), the reader puts them back on top. */
inline int asStored (int value, int bitsPerSample)
{
    if (bitsPerSample >= 32)
        return value;
    return (int) ((unsigned int) value & ~((1u << (32 - bitsPerSample)) - 1u));
}

/** A sample scaled and brought back into the 32-bit range, truncated towards zero. */
inline int clampToInt32 (double value)
{
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (int) -2147483647 - 1;
    if (value != value)
        return 0;
    return (int) value;
}
