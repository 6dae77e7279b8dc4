#include "effects/WavWriter.h"

WavWriter::WavWriter (juce::File file, int rate, int channels, int bits)
    : filePath (file.getFullPathName()), sampleRate (rate), numChannels (channels), bitsPerSample (bits)
{
    if (file.exists())
        file.deleteFile();

    file.create();
    auto out = std::make_unique<juce::FileOutputStream> (file, 32768);

    // A file that could not be deleted is opened at its end: start it again from its beginning.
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
