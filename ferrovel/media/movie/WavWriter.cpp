#include "media/movie/WavWriter.h"

bool WavWriter::canWrite (int rate, int channels, int bits)
{
    constexpr int largestChannelCount = 65535; // a WAV header counts channels in 16 bits

    if (rate <= 0 || channels <= 0 || channels > largestChannelCount)
        return false;

    // The toolkit's own rule decides, asked on a stream in memory.
    auto* probeStream = new juce::MemoryOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> probe (wav.createWriterFor (probeStream, (double) rate,
                                                                         (unsigned int) channels, bits, {}, 0));

    if (probe == nullptr)
        delete probeStream; // a writer owns its stream only once it exists

    return probe != nullptr;
}

WavWriter::WavWriter (juce::File file, int rate, int channels, int bits)
    : filePath (file.getFullPathName()), sampleRate (rate), numChannels (channels), bitsPerSample (bits)
{
    // A format the writer cannot make must not cost the file that is already there.
    if (! canWrite (sampleRate, numChannels, bitsPerSample))
        return;

    file.create();
    auto out = std::make_unique<juce::FileOutputStream> (file, 32768);

    // An existing file is opened at its end: it is written again from its beginning, as the same
    // file (a lock its caller holds on it, as a save's temporary, stays valid).
    if (! out->openedOk() || ! out->setPosition (0) || out->truncate().failed())
        return;

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (out.get(), (double) sampleRate, (unsigned int) numChannels,
                                       bitsPerSample, {}, 0));

    if (writer != nullptr)
        stream = out.release();
}

WavWriter::~WavWriter()
{
    writer.reset(); // completes the header and closes the file
}

bool WavWriter::write (const int** channels, int numSamples)
{
    if (writer == nullptr)
        return false;

    // The toolkit writer mishandles empty blocks.
    return numSamples == 0 || writer->write (channels, numSamples);
}
