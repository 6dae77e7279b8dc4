/*
 * Saves the sound of small generated movies through MovaraComponent and compares the result with
 * what went in. Each test builds its movie from a recipe in one scratch folder that they all
 * share, so file names used by one test are visible to the others. MP3 sound is expected to come
 * out as the movie's own packets, and PCM sound as a 16-bit stereo WAV. The expected side is
 * worked out independently: packets are demuxed with libavformat, and PCM samples are computed
 * from the fixture's ramp.
 */
#include <gtest/gtest.h>

#include "media/movie/MovaraComponent.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "unit/MovieFixtures.h"

// The libavformat headers declare plain C functions; without C linkage their names would be
// mangled and fail to link.
extern "C"
{
#include <libavformat/avformat.h>
}

namespace
{
File folder()
{
    // Being static, the folder is made on the first call only, so later calls return the same one.
    static File f = FerrovelTest::TestEnvironment::get().makeScratchFolder ("sound-save");
    return f;
}

File soundFixture (const String& name, const MovieFixtures::Recipe& recipe)
{
    return FerrovelTest::movieFixture (folder(), name, recipe);
}

// 30 frames at 30 frames a second make one second, hence 44100 samples per channel. An empty codec
// name stands for a movie without sound.
MovieFixtures::Recipe movieWithSound (const std::string& codec, int channels = 2)
{
    MovieFixtures::Recipe s;
    s.videoCodec = "mjpeg";
    s.frameRate = { 30, 1 };
    s.frames = 30;
    s.audioCodec = codec;
    s.sampleRate = 44100;
    s.channels = channels;
    return s;
}

/** A WAV file's format and its samples, left-justified in 32 bits. */
struct WavContents
{
    // The zeros remain when a file can't be read, so a caller's check of the channel count fails
    // before any sample is touched.
    double rate = 0;
    unsigned channels = 0, bits = 0;
    AudioBuffer<int> samples;
};

WavContents readWav (const File& file)
{
    WavContents wav;
    AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return wav;
    wav.rate = reader->sampleRate;
    wav.channels = reader->numChannels;
    wav.bits = reader->bitsPerSample;
    // Holds the whole file at once, which suits fixtures of a second or two. If the read fails,
    // the samples stay empty although rate, channels and bits are already set.
    AudioBuffer<int> samples ((int) wav.channels, (int) reader->lengthInSamples);
    if (reader->read (samples.getArrayOfWritePointers(), (int) wav.channels, 0, samples.getNumSamples(), false))
        wav.samples = std::move (samples);
    return wav;
}

/** The audio packets of the file's first sound stream, concatenated. */
std::vector<uint8_t> soundPackets (const File& file)
{
    std::vector<uint8_t> bytes;
    AVFormatContext* f = nullptr;
    // A null context makes libavformat allocate one, and it frees that again when opening fails,
    // so returning here leaks nothing.
    if (avformat_open_input (&f, file.getFullPathName().toRawUTF8(), nullptr, nullptr) < 0)
        return bytes;
    avformat_find_stream_info (f, nullptr);
    // Negative when there is no sound stream; the loop is then skipped, but the packet and context
    // are still released.
    const int stream = av_find_best_stream (f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVPacket* p = av_packet_alloc();
    while (stream >= 0 && av_read_frame (f, p) >= 0)
    {
        if (p->stream_index == stream)
            bytes.insert (bytes.end(), p->data, p->data + p->size);
        // Each packet read holds a reference that must be dropped before the next read, including
        // packets of other streams, so this stands outside the condition.
        av_packet_unref (p);
    }
    av_packet_free (&p);
    avformat_close_input (&f);
    return bytes;
}
} // namespace

TEST (MovieSoundSave, NamesTheSoundExtension)
{
    // Both movies are .mov files, so the extension has to follow the sound's codec and not the
    // container. No sound and no file both give an empty text.
    EXPECT_EQ (MovaraComponent().getSoundExtension (soundFixture ("mp3.mov", movieWithSound ("libmp3lame")).getFullPathName()), "mp3");
    EXPECT_EQ (MovaraComponent().getSoundExtension (soundFixture ("pcm.mov", movieWithSound ("pcm_s16le")).getFullPathName()), "wav");
    MovieFixtures::Recipe silent = movieWithSound ("");
    EXPECT_EQ (MovaraComponent().getSoundExtension (soundFixture ("silent.mov", silent).getFullPathName()), "");
    EXPECT_EQ (MovaraComponent().getSoundExtension (folder().getChildFile ("missing.mov").getFullPathName()), "");
}

TEST (MovieSoundSave, CopiesMp3SoundByteForByteBesideAnExistingName)
{
    // The name is taken beforehand, so saving has to leave this text alone and pick another name.
    // For clip.mov that is name~(1).mp3; CLIP.MOV leads to name.MP3, which differs from the taken
    // name and needs no number.
    const File destination = folder().getChildFile ("name.mp3");
    ASSERT_TRUE (destination.replaceWithText ("keep me"));

    // The copy takes the case of the movie's extension; names are compared exactly.
    const struct { const char* movie; const char* copy; } cases[] = {
        { "clip.mov", "name~(1).mp3" },
        { "CLIP.MOV", "name.MP3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.movie);
        const File movie = soundFixture (c.movie, movieWithSound ("libmp3lame"));
        MovaraComponent component;
        ASSERT_TRUE (component.saveSoundTrack (movie.getFullPathName(), destination));
        EXPECT_EQ (destination.loadFileAsString(), "keep me");
        const File copy = folder().getChildFile (c.copy);
        ASSERT_TRUE (copy.existsAsFile());

        const auto expected = soundPackets (movie);
        // Without this check, two empty results would compare as equal.
        ASSERT_FALSE (expected.empty());
        // Equality with the bare packets also means that no header or tag is added around them.
        EXPECT_EQ (MovieFixtures::readBytes (copy.getFullPathName().toStdString()), expected);
    }
}

TEST (MovieSoundSave, ExtractsPcmSoundToWavSampleExactly)
{
    const File movie = soundFixture ("pcm.mov", movieWithSound ("pcm_s16le"));
    const File destination = folder().getChildFile ("sound.wav");
    // Unlike the MP3 copy, the WAV replaces a file that already has the destination's name.
    ASSERT_TRUE (destination.replaceWithText ("old"));

    MovaraComponent component;
    ASSERT_TRUE (component.saveSoundTrack (movie.getFullPathName(), destination));

    const WavContents wav = readWav (destination);
    EXPECT_EQ (wav.rate, 44100.0);
    // Stops the test here if the count is wrong, because the loop below reads channels 0 and 1.
    ASSERT_EQ (wav.channels, 2u);
    EXPECT_EQ (wav.bits, 16u);
    ASSERT_EQ (wav.samples.getNumSamples(), 44100);
    // Samples are left-justified in 32 bits, so shifting by 16 brings back the 16-bit value to
    // compare with the ramp.
    for (int n = 0; n < wav.samples.getNumSamples(); ++n)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (wav.samples.getReadPointer (ch)[n] >> 16, MovieFixtures::rampSample (n, ch)) << n << " " << ch;
}

TEST (MovieSoundSave, ExtractsEveryFrameAsTwoSidesWhateverTheChannelCount)
{
    // The length follows the movie's duration in seconds, fractions included; one or more than two
    // channels come out as a pair of sides at the movie's own rate.
    const struct { const char* name; int channels, frames; int length; } cases[] = {
        { "stereo-1.5s.mov", 2, 45, 66150 },
        { "mono.mov", 1, 30, 44100 },
        { "six.mov", 6, 30, 44100 },
    };
    // For the first case, 45 frames at 30 a second last 1.5 s, and 1.5 x 44100 = 66150 samples.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MovieFixtures::Recipe recipe = movieWithSound ("pcm_s16le", c.channels);
        recipe.frames = c.frames;
        const File wav = folder().getChildFile (String (c.name) + ".wav");
        ASSERT_TRUE (MovaraComponent::extractSoundToWav (soundFixture (c.name, recipe).getFullPathName(), wav));

        const WavContents contents = readWav (wav);
        EXPECT_EQ (contents.rate, 44100.0);
        ASSERT_EQ (contents.channels, 2u);
        ASSERT_EQ (contents.samples.getNumSamples(), c.length);
        const AudioBuffer<int>& samples = contents.samples;
        const int last = (int) c.length - 1;
        // Sample 44100 is the first one after a full second, so a length cut to whole seconds
        // would lose it.
        if (c.channels == 2)
            for (int n : { 0, 1, 44100, last })
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_EQ (samples.getReadPointer (ch)[n] >> 16, MovieFixtures::rampSample (n, ch)) << n;
        // A single channel has to reach both sides equally and audibly; its exact level isn't
        // compared with the ramp. For six channels only the rate, channel count and length are
        // checked.
        if (c.channels == 1)
            for (int n : { 1, 777, last })
            {
                EXPECT_EQ (samples.getReadPointer (0)[n], samples.getReadPointer (1)[n]) << n;
                EXPECT_NE (samples.getReadPointer (0)[n], 0) << n;
            }
    }
}

TEST (MovieSoundSave, FailuresAreReported)
{
    MovaraComponent component;
    const File pcm = soundFixture ("pcm.mov", movieWithSound ("pcm_s16le"));
    EXPECT_FALSE (component.saveSoundTrack (folder().getChildFile ("missing.mov").getFullPathName(), folder().getChildFile ("x.wav")));
    EXPECT_FALSE (component.saveSoundTrack (soundFixture ("silent.mov", movieWithSound ("")).getFullPathName(), folder().getChildFile ("y.wav")));
    EXPECT_FALSE (MovaraComponent::extractSoundToWav (pcm.getFullPathName(), pcm.getChildFile ("z.wav")));   // below a file
    EXPECT_FALSE (MovaraComponent::writeRawSoundTrack (nullptr, "/tmp/never.mp3"));

    // Takes the packet-copying path to a destination that can't be created, as the PCM case above
    // does for the WAV path.
    const File mp3Movie = soundFixture ("mp3.mov", movieWithSound ("libmp3lame"));
    EXPECT_FALSE (component.saveSoundTrack (mp3Movie.getFullPathName(), mp3Movie.getChildFile ("a.mp3")));

    // Sound is written beside its destination first; nothing of that is left behind.
    EXPECT_TRUE (folder().findChildFiles (File::findFiles, false, "*_temp*").isEmpty());
}
