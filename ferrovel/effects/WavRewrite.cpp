#include "effects/WavRewrite.h"
#include "effects/TemporaryName.h"

#include <cstdio>
#include <sys/stat.h>

bool replaceFileAtomically (const juce::File& source, const juce::File& target)
{
    return std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

namespace
{
/** Only regular files are read: opening a pipe would wait for a writer that never comes. */
bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** False for a file cut short: the toolkit would read the frames its header announces beyond the
    file's end as silence, and the rewrite would put that silence in place of nothing. */
bool holdsAnnouncedFrames (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    constexpr juce::int64 smallestHeader = 44; // RIFF, fmt and data chunk headers
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
    return reader.lengthInSamples <= (fileSize - smallestHeader) / juce::jmax ((juce::int64) 1, bytesPerFrame);
}
} // namespace

WavRewrite::WavRewrite (const juce::File& sourceFile) : source (sourceFile) {}

WavRewrite::~WavRewrite()
{
    discard();
}

bool WavRewrite::openReader()
{
    if (! isRegularFile (source))
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // By content, not by extension: temporary files have none. Buffered: the reader asks for a
    // block at a time, which would otherwise be a system call each.
    auto file = source.createInputStream();

    if (file == nullptr)
        return false;

    reader.reset (formats.createReaderFor (std::make_unique<juce::BufferedInputStream> (file.release(), 1 << 18, true)));

    if (reader == nullptr)
        return false;

    // 32-bit WAV is floating point in the toolkit; integer arithmetic on it would write noise.
    const bool usable = reader->getFormatName() == "WAV file"
                        && (reader->numChannels == 1 || reader->numChannels == 2)
                        && ! reader->usesFloatingPointData
                        && reader->bitsPerSample <= 24
                        && reader->lengthInSamples >= 0
                        && holdsAnnouncedFrames (*reader, source.getSize());

    if (! usable)
        reader.reset();

    return usable;
}

bool WavRewrite::openWriter (double sampleRate, int bitsPerSample)
{
    if (reader == nullptr)
        return false;

    auto name = makeTemporaryName (source.getParentDirectory().getFullPathName());

    if (name.isEmpty())
        return false;

    temporary = juce::File (name);

    if (! temporary.create())
    {
        temporary = juce::File();
        return false;
    }

    auto out = std::make_unique<juce::FileOutputStream> (temporary, 1 << 18);

    if (! out->openedOk())
        return false;

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (out.get(), sampleRate, reader->numChannels, bitsPerSample,
                                       reader->metadataValues, 0));

    if (writer == nullptr)
        return false;

    stream = out.release();
    return true;
}

bool WavRewrite::read (int* const* channels, juce::int64 start, int numFrames)
{
    if (! reader->read (channels, (int) reader->numChannels, start, numFrames, true))
        failed = true;

    return ! failed;
}

bool WavRewrite::write (const int* const* channels, int numFrames)
{
    if (numFrames == 0 && writer != nullptr) // the toolkit writer mishandles empty blocks
        return ! failed;

    if (writer == nullptr || ! writer->write (const_cast<const int**> (channels), numFrames))
        failed = true;

    return ! failed;
}

bool WavRewrite::rewriteFrames (juce::int64 start, juce::int64 count, const BlockChange& change)
{
    constexpr int blockSize = 4096;
    int left[blockSize] = {}, right[blockSize] = {}; // a mono file leaves the right one unused
    int* channels[] = { left, right };

    for (juce::int64 offset = 0; offset < count; offset += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, count - offset);

        if (! read (channels, start + offset, n))
            return false;

        if (change)
            change (left, right, offset, n);

        if (! write (channels, n))
            return false;
    }

    return true;
}

bool WavRewrite::closeWriter()
{
    if (writer == nullptr)
        return false;

    // The header is written and the stream flushed while its status can still be asked.
    bool ok = writer->flush();
    stream->flush();
    ok = ok && stream->getStatus().wasOk();
    writer.reset();
    stream = nullptr;
    return ok;
}

bool WavRewrite::commit()
{
    reader.reset();
    const bool written = closeWriter() && ! failed;

    if (written && replaceFileAtomically (temporary, source))
    {
        temporary = juce::File();
        return true;
    }

    discard();
    return false;
}

void WavRewrite::discard()
{
    writer.reset();
    stream = nullptr;
    reader.reset();

    if (temporary != juce::File())
        temporary.deleteFile();

    temporary = juce::File();
}
