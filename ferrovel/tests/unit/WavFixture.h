/*
 * Makes known audio in memory, stores it on disk through JUCE and loads it back, so that tests can
 * compare samples exactly. A Sound from ramp goes through write into a file, and read turns a file
 * into a new Sound. Samples keep their significant bits at the top of a 32-bit int, and quantise
 * cuts a computed value down to the bits a given depth keeps.
 */
#pragma once

#include <JuceHeader.h>

#include <vector>

namespace WavFixture
{
/** Frames of one or two channels as left-justified 32-bit samples. */
struct Sound
{
    double sampleRate = 44100.0;
    int bitsPerSample = 16;
    // One inner vector per channel. write takes the frame count from the first, so the others must
    // hold at least as many samples.
    std::vector<std::vector<int>> channels;
    juce::StringPairArray metadata;

    juce::int64 length() const { return channels.empty() ? 0 : (juce::int64) channels[0].size(); }
};

inline bool write (const juce::File& file, const Sound& sound, juce::AudioFormat* format = nullptr)
{
    juce::WavAudioFormat wav;
    auto* fmt = format != nullptr ? format : &wav;
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (fmt->createWriterFor (stream.get(), sound.sampleRate,
        (unsigned int) sound.channels.size(), sound.bitsPerSample, sound.metadata, 0));

    if (writer == nullptr)
        return false;

    // From here the writer owns the stream and deletes it. On the early returns above, the
    // unique_ptr still frees it.
    stream.release();
    std::vector<const int*> pointers;

    for (auto& c : sound.channels)
        pointers.push_back (c.data());

    // JUCE reads channel pointers up to a null, so the list must end with one.
    pointers.push_back (nullptr);
    return sound.length() == 0 || writer->write (pointers.data(), (int) sound.length());
}

inline Sound read (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Sound sound;

    // An unreadable file gives a Sound without channels, whose length is 0.
    if (reader == nullptr)
        return sound;

    sound.sampleRate = reader->sampleRate;
    sound.bitsPerSample = (int) reader->bitsPerSample;
    sound.metadata = reader->metadataValues;
    sound.channels.assign (reader->numChannels, std::vector<int> ((size_t) reader->lengthInSamples));
    std::vector<int*> pointers;

    for (auto& c : sound.channels)
        pointers.push_back (c.data());

    if (reader->lengthInSamples > 0)
        reader->read (pointers.data(), (int) pointers.size(), 0, (int) reader->lengthInSamples, false);

    return sound;
}

/** A stereo sound whose samples are distinct and known: a slow ramp on the left, its mirror on the right. */
inline Sound ramp (int frames, double rate, int bits, int numChannels = 2)
{
    Sound sound;
    sound.sampleRate = rate;
    sound.bitsPerSample = bits;
    const int shift = 32 - bits;
    sound.channels.assign ((size_t) numChannels, std::vector<int> ((size_t) frames));

    for (int i = 0; i < frames; ++i)
    {
        // Frame 0 gives -10000 on the left and 5000 on the right. The value climbs by 37 a frame
        // and wraps: frame 540 gives 9980, frame 541 gives -9984.
        const int unit = ((i * 37) % 20001) - 10000; // within a 16-bit range
        for (int c = 0; c < numChannels; ++c)
            sound.channels[(size_t) c][(size_t) i] = (int) ((unsigned) ((c == 0 ? unit : -unit / 2)) << shift);
    }

    return sound;
}

/** What the toolkit writer keeps of a 32-bit sample at the given depth. */
inline int quantise (int sample, int bits)
{
    const int shift = 32 - bits;
    // The right shift rounds towards minus infinity: at 24 bits 300 becomes 256 and -1 becomes
    // -256. At 32 bits nothing changes.
    return (int) ((unsigned) (sample >> shift) << shift);
}
} // namespace WavFixture
