/*
 * Runs one WAV file through a fixed graph of hosted DSP effects and puts the result in its place.
 * EffectChain::run reads the presets, opens the file, builds a Stages object and refuses the run
 * if a stage is missing; only then are the stages primed with silence, and processFile streams
 * blocks through processBlock. Files above 48,000 Hz are first down-sampled into a temporary copy.
 * The stages carry state from block to block, so blocks must arrive in order. The peak gathered in
 * PassEnd during that pass sets the gain of the later normalising pass.
 */
#include "effects/EffectChain.h"
#include "effects/ApplyGain.h"
#include "effects/DownSampling.h"
#include "effects/FadeOut.h"
#include "effects/JVSTEffect.h"
#include "effects/MonoSteCtl.h"
#include "effects/Normalizer.h"
#include "effects/TemporaryName.h"
#include "effects/WavRewrite.h"
#include "shell/settings/ErrorLog.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Divides samples on the way in and multiplies them on the way out, so sound that no stage changes
// keeps its level.
constexpr double fullScale = 2147483647.0;

/** The DSP libraries of the resources folder, named once by the part each plays in the chain. */
namespace Library
{
constexpr const char* analogDelay = "EFX1";
constexpr const char* compressor  = "EFX2";
constexpr const char* hallReverb  = "EFX3";
constexpr const char* crossover   = "EFX4";   // the splitters: what lies above a frequency, and what below
constexpr const char* limiter     = "EFX5";
constexpr const char* mixer       = "EFX6";
constexpr const char* plateReverb = "EFX7";
constexpr const char* roomReverb  = "EFX8";
} // namespace Library

void logFailure (const juce::String& reason)
{
    writeErrorLog ("ModeEffect::applyEffectChain() : ERROR " + reason);
}

/** Two channels of 64-bit samples. */
struct StereoBuffer
{
    // The vectors start filled with zeros; Buffers::zero and the silent input of prime rely on it.
    explicit StereoBuffer (int frames) : left ((size_t) frames), right ((size_t) frames) {}
    double* operator[] (int channel) { return channel == 0 ? left.data() : right.data(); }
    double** pointers() { p[0] = left.data(); p[1] = right.data(); return p; }

    std::vector<double> left, right;
    double* p[2] {};
};

/** The fifteen hosted stages and the stereo-width stage, built and set from the presets. */
struct Stages
{
    // The values index fx, so count must stay last to give the array its size of 15. The order
    // here is not the processing order; processBlock decides that.
    enum Index { lowSplitL, lowSplitR, midSplitL, midSplitR, band1, band2, band3,
                 lowMixL, lowMixR, midMixL, midMixR, finalLimiter, delay, roomHall, plate, count };

    MonoSteCtl monoSte;
    std::array<std::unique_ptr<JVSTEffect>, count> fx;

    // A null entry comes from makeBand when the preset names an unknown type. processBlock uses
    // the entries without testing them, so run has to check this first.
    bool allPresent() const
    {
        for (auto& stage : fx)
            if (stage == nullptr || ! stage->hasEffect())
                return false;
        return true;
    }

    juce::String missing() const
    {
        juce::StringArray names;
        for (size_t i = 0; i < fx.size(); ++i)
            if (fx[i] == nullptr)
                names.add ("stage " + juce::String ((int) i + 1) + " (band type)");
            else if (! fx[i]->hasEffect())
                names.add (fx[i]->getLibraryName());
        return names.joinIntoString (", ");
    }
};

class StageBuilder
{
public:
    StageBuilder (const juce::File& folder, double rate) : resources (folder), sampleRate (rate) {}

    std::unique_ptr<JVSTEffect> make (const char* library) const
    {
        return std::make_unique<JVSTEffect> (resources.getChildFile (library).getFullPathName(),
                                             EffectChain::blockSize, sampleRate);
    }

private:
    juce::File resources;
    double sampleRate;
};

// Parameters 0 and 1 are switches held as 1.0 or 0.0, while the attenuation in decibels and the
// intensity in percent are first turned into parameter values by a search on the stage itself.
void setMonoSte (MonoSteCtl& stage, const EffectPresets& p)
{
    stage.setParameter (0, p.monoSteOn ? 1.0f : 0.0f);
    stage.setParameter (1, p.monoSteWidens ? 1.0f : 0.0f);
    stage.setParameter (2, findAttenuationForDecibels (stage, p.monoSteAttenuation));
    stage.setParameter (3, findIntensityForPercent (stage, p.monoSteIntensity));
}

// One splitter divides one channel, its two outputs carrying the two sides of the frequency, so
// buildStages makes a left and a right one for each frequency.
std::unique_ptr<JVSTEffect> makeSplitter (const StageBuilder& builder, int frequency)
{
    auto stage = builder.make (Library::crossover);
    stage->setParameter (1, stage->findValueForInt (1, frequency));
    return stage;
}

// Returns null for a type other than the two known ones, and that refuses the whole run even if
// the band is switched off. An off band is still built, because processBlock runs all three bands
// whenever anyBandOn() is true.
std::unique_ptr<JVSTEffect> makeBand (const StageBuilder& builder, const EffectPresets::Band& band)
{
    const bool compressor = band.type == "Compressor";

    if (! compressor && band.type != "Limiter")
        return nullptr;

    auto stage = builder.make (compressor ? Library::compressor : Library::limiter);
    stage->setParameter (0, band.on ? 1.0 : 0.0);
    stage->setParameter (1, stage->findValueForInt (1, band.pram1));
    stage->setParameter (2, stage->findValueForInt (2, band.pram2));

    // The two libraries share parameters 0 to 2 but part at 3: a compressor takes pram3 and pram4,
    // a limiter takes pram5 alone.
    if (compressor)
    {
        stage->setParameter (3, stage->findValueForFloat (3, band.pram3));
        stage->setParameter (4, stage->findValueForInt (4, band.pram4));
    }
    else
    {
        stage->setParameter (3, stage->findValueForFloat (3, band.pram5));
    }

    return stage;
}

std::unique_ptr<JVSTEffect> makeMixer (const StageBuilder& builder, const EffectPresets::Mixer& mixer)
{
    auto stage = builder.make (Library::mixer);
    stage->setParameter (1, stage->findValueForFloat (1, mixer.levelA));
    stage->setParameter (2, stage->findValueForFloat (2, mixer.levelB));
    stage->setParameter (3, mixer.panA);
    stage->setParameter (4, mixer.panB);
    return stage;
}

std::unique_ptr<JVSTEffect> makeReverb (const StageBuilder& builder, const char* library, bool on,
                                        float decay, float preDelay, float tone, float mix)
{
    auto stage = builder.make (library);
    stage->setParameter (0, on ? 1.0 : 0.0);
    stage->setParameter (1, stage->findValueForFloat (1, decay));
    stage->setParameter (2, stage->findValueForFloat (2, preDelay));
    stage->setParameter (3, stage->findValueForFloat (3, tone));
    stage->setParameter (4, stage->findValueForFloat (4, mix));
    return stage;
}

// Both stages of a left and right pair get identical settings, so the channels are treated alike.
// Every hosted stage is built whatever its preset switch says, so a missing library refuses the
// run even when its stage is off.
void buildStages (Stages& s, const StageBuilder& builder, const EffectPresets& p)
{
    setMonoSte (s.monoSte, p);

    s.fx[Stages::lowSplitL] = makeSplitter (builder, p.isolatorLow);
    s.fx[Stages::lowSplitR] = makeSplitter (builder, p.isolatorLow);
    s.fx[Stages::midSplitL] = makeSplitter (builder, p.isolatorMid);
    s.fx[Stages::midSplitR] = makeSplitter (builder, p.isolatorMid);
    s.fx[Stages::band1] = makeBand (builder, p.bands[0]);
    s.fx[Stages::band2] = makeBand (builder, p.bands[1]);
    s.fx[Stages::band3] = makeBand (builder, p.bands[2]);
    s.fx[Stages::lowMixL] = makeMixer (builder, p.mixerLow);
    s.fx[Stages::lowMixR] = makeMixer (builder, p.mixerLow);
    s.fx[Stages::midMixL] = makeMixer (builder, p.mixerMid);
    s.fx[Stages::midMixR] = makeMixer (builder, p.mixerMid);

    auto limiter = builder.make (Library::limiter);
    limiter->setParameter (0, p.limiterOn ? 1.0 : 0.0);
    limiter->setParameter (1, limiter->findValueForFloat (1, p.limiterThreshold));
    limiter->setParameter (2, limiter->findValueForInt (2, p.limiterRatio));
    limiter->setParameter (3, limiter->findValueForFloat (3, p.limiterLevel));
    s.fx[Stages::finalLimiter] = std::move (limiter);

    auto delay = builder.make (Library::analogDelay);
    delay->setParameter (0, p.delayOn ? 1.0 : 0.0);
    delay->setParameter (1, delay->findValueForInt (1, p.delayTime));
    delay->setParameter (2, delay->findValueForFloat (2, p.delayFeedback));
    delay->setParameter (3, delay->findValueForFloat (3, p.delayHiDamp));
    delay->setParameter (4, delay->findValueForFloat (4, p.delayMix));
    delay->setParameter (5, p.delayPingPong ? 1.0 : 0.0);
    s.fx[Stages::delay] = std::move (delay);

    const auto* roomHallLibrary = p.roomHallType == "Room" ? Library::roomReverb : Library::hallReverb;
    s.fx[Stages::roomHall] = makeReverb (builder, roomHallLibrary, p.roomHallOn,
                                         p.roomHallDecay, p.roomHallPreDelay, p.roomHallTone, p.roomHallMix);
    s.fx[Stages::plate] = makeReverb (builder, Library::plateReverb, p.plateOn,
                                      p.plateDecay, p.platePreDelay, p.plateTone, p.plateMix);
}

/** Runs every stage over silence so that filters and envelopes start settled; no call is longer
    than the block size the stages were given. */
void prime (Stages& s)
{
    // The stages are not chained here: each hosted one reads the silent in and writes to the
    // scratch out, which nothing uses afterwards.
    StereoBuffer in (EffectChain::primingFrames), out (EffectChain::primingFrames);
    std::vector<float> floatsL ((size_t) EffectChain::blockSize), floatsR ((size_t) EffectChain::blockSize);
    const Stages::Index order[] = { Stages::lowSplitL, Stages::lowSplitR, Stages::midSplitL, Stages::midSplitR,
                                    Stages::band3, Stages::band2, Stages::band1,
                                    Stages::lowMixL, Stages::lowMixR, Stages::midMixL, Stages::midMixR };
    const Stages::Index serial[] = { Stages::finalLimiter, Stages::delay, Stages::roomHall, Stages::plate };

    for (int pass = 0; pass < EffectChain::primingPasses; ++pass)
    {
        auto runAll = [&] (int offset, int n)
        {
            double* inputs[] = { in[0] + offset, in[1] + offset };
            double* outputs[] = { out[0] + offset, out[1] + offset };

            for (auto index : order)
                s.fx[index]->process (n, inputs, outputs);

            // The width stage works in place, so the last call may have left something in these
            // buffers; they are zeroed before each call.
            std::fill (floatsL.begin(), floatsL.end(), 0.0f);
            std::fill (floatsR.begin(), floatsR.end(), 0.0f);
            float* floats[] = { floatsL.data(), floatsR.data() };
            s.monoSte.processReplacing (floats, floats, n);

            for (auto index : serial)
                s.fx[index]->process (n, inputs, outputs);
        };

        // 4,800 frames are cut into calls of 2,000, 2,000 and 800, and ten passes give each stage
        // 48,000 silent frames.
        for (int offset = 0; offset < EffectChain::primingFrames; offset += EffectChain::blockSize)
            runAll (offset, juce::jmin (EffectChain::blockSize, EffectChain::primingFrames - offset));
    }
}

/** The buffers of one run, allocated once. */
struct Buffers
{
    Buffers() : in (n), sl (n), sr (n), ml (n), mr (n), xl (n), xr (n), yl (n), yr (n), f (n), zero (n),
                intL ((size_t) n), intR ((size_t) n), floatL ((size_t) n), floatR ((size_t) n) {}

    static constexpr int n = EffectChain::blockSize;
    StereoBuffer in, sl, sr, ml, mr, xl, xr, yl, yr, f, zero;
    std::vector<int> intL, intR;
    std::vector<float> floatL, floatR;
};

// Takes n frames from intL and intR and leaves the result in the same two vectors, so n must not
// exceed blockSize. The path is width stage, band section, then limiter, delay and reverbs.
void processBlock (Stages& s, Buffers& b, const EffectPresets& p, double inputGain, double outputGain, int n)
{
    // The width stage works on 32-bit floats, so samples pass through float only when it is on;
    // otherwise they go straight to double and keep full precision.
    if (p.monoSteOn)
    {
        for (int i = 0; i < n; ++i)
        {
            b.floatL[(size_t) i] = (float) (b.intL[(size_t) i] / fullScale);
            b.floatR[(size_t) i] = (float) (b.intR[(size_t) i] / fullScale);
        }

        float* floats[] = { b.floatL.data(), b.floatR.data() };
        s.monoSte.processReplacing (floats, floats, n);

        for (int i = 0; i < n; ++i)
        {
            b.in[0][i] = b.floatL[(size_t) i];
            b.in[1][i] = b.floatR[(size_t) i];
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            b.in[0][i] = b.intL[(size_t) i] / fullScale;
            b.in[1][i] = b.intR[(size_t) i] / fullScale;
        }
    }

    // Points at the input until the band section replaces it, so with all bands off the sound goes
    // directly to the final stages.
    double* result[2] = { b.in[0], b.in[1] };

    if (p.anyBandOn())
    {
        // The input gain is part of the band section: when no band is on, it is not applied.
        applyGain (inputGain, b.in[0], b.in[1], b.in[0], b.in[1], n);

        double* lowSplitLIn[] = { b.in[0], b.in[1] };
        double* lowSplitRIn[] = { b.in[1], b.zero[0] };
        s.fx[Stages::lowSplitL]->process (n, lowSplitLIn, b.sl.pointers());
        s.fx[Stages::lowSplitR]->process (n, lowSplitRIn, b.sr.pointers());
        s.fx[Stages::midSplitL]->process (n, b.sl.pointers(), b.ml.pointers());
        s.fx[Stages::midSplitR]->process (n, b.sr.pointers(), b.mr.pointers());

        // The splits are held per channel, but a dynamics stage takes left and right of one band
        // together, so the pairs are regrouped here. band1 takes output 1 of the low splitters;
        // band2 and band3 take the two outputs of the mid splitters.
        double* band1[] = { b.sl[1], b.sr[1] };
        double* band2[] = { b.ml[1], b.mr[1] };
        double* band3[] = { b.ml[0], b.mr[0] };
        s.fx[Stages::band1]->process (n, band1, band1);
        s.fx[Stages::band2]->process (n, band2, band2);
        s.fx[Stages::band3]->process (n, band3, band3);

        s.fx[Stages::midMixL]->process (n, b.ml.pointers(), b.xl.pointers());
        s.fx[Stages::midMixR]->process (n, b.mr.pointers(), b.xr.pointers());

        // Mixing undoes the splitting in reverse: the mid mixers have joined band3 and band2, and
        // the low mixers now add band1, which was processed in place in sl[1] and sr[1].
        double* lowMixLIn[] = { b.xl[0], b.sl[1] };
        double* lowMixRIn[] = { b.xr[0], b.sr[1] };
        s.fx[Stages::lowMixL]->process (n, lowMixLIn, b.yl.pointers());
        s.fx[Stages::lowMixR]->process (n, lowMixRIn, b.yr.pointers());

        result[0] = b.yl[0];
        result[1] = b.yr[1];
    }

    // The remaining stages run in place on f, one after the other; the copy gives them a single
    // pair of buffers whether the result came from the input or from the mixers.
    std::copy (result[0], result[0] + n, b.f[0]);
    std::copy (result[1], result[1] + n, b.f[1]);
    auto** f = b.f.pointers();

    if (p.limiterOn)
        s.fx[Stages::finalLimiter]->process (n, f, f);
    if (p.delayOn)
        s.fx[Stages::delay]->process (n, f, f);
    if (p.roomHallOn)
        s.fx[Stages::roomHall]->process (n, f, f);
    if (p.plateOn)
        s.fx[Stages::plate]->process (n, f, f);

    applyGain (outputGain, f[0], f[1], f[0], f[1], n);

    for (int i = 0; i < n; ++i)
    {
        // Stages and gain can push the sound past full scale: 1.2 becomes about 2,576,980,376,
        // more than an int holds, so the conversion goes through clampToInt32 instead of a plain
        // cast.
        b.intL[(size_t) i] = clampToInt32 (f[0][i] * fullScale);
        b.intR[(size_t) i] = clampToInt32 (f[1][i] * fullScale);
    }
}

/** A reader on the file when the chain can process it: the WAV processors' rule (a whole WAV file
    of one or two channels of integer samples). */
std::unique_ptr<WavRewrite> openInput (const juce::File& file)
{
    auto input = std::make_unique<WavRewrite> (file);
    return input->openReader() ? std::move (input) : nullptr;
}

/** A file that is removed when the run ends, unless it was handed over. */
struct ScopedTemporary
{
    // An empty File marks that nothing is to be deleted; it is both the starting state and the way
    // run hands the file over.
    ~ScopedTemporary() { if (file != juce::File()) file.deleteFile(); }
    juce::File file;
};

/** Down-samples a copy of input to 44,100 Hz, so that the input stays as it was until the
    processed result replaces it. */
std::unique_ptr<WavRewrite> downSampledCopy (const juce::File& input, ScopedTemporary& copy)
{
    // The copy is put in the input's own folder, so it can later take the input's place without
    // moving between volumes.
    const auto name = makeTemporaryName (input.getParentDirectory().getFullPathName());

    if (name.isEmpty())
        return nullptr;

    // Recorded before copying starts, so that a half-written copy is removed as well.
    copy.file = juce::File (name);

    if (! input.copyFileTo (copy.file))
        return nullptr;

    return DownSampling (name, 44100).run() ? openInput (copy.file) : nullptr;
}

/** What the pass through the stages does besides: it measures the peak of the result as the file
    will give it back (for the normalising pass), or, when nothing is normalised, fades the end out
    itself, so that no further pass over the file is needed. */
struct PassEnd
{
    bool measurePeak = false, fade = false;
    int bitsPerSample = 16;
    juce::int64 peak = 0;
};

/** The peak of a block as the file gives it back; a mono file's writer keeps the first channel. */
juce::int64 storedPeak (const Buffers& b, int n, int channels, int bits)
{
    juce::int64 peak = 0;
    for (int i = 0; i < n; ++i)
    {
        // Widened to 64 bits before std::abs, since the absolute value of -2147483648 does not fit
        // in an int.
        peak = juce::jmax (peak, std::abs ((juce::int64) asStored (b.intL[(size_t) i], bits)));
        if (channels == 2)
            peak = juce::jmax (peak, std::abs ((juce::int64) asStored (b.intR[(size_t) i], bits)));
    }
    return peak;
}

/** The fade applied to the samples as they would be read back, as a separate pass would apply it. */
void fadeBlock (Buffers& b, int n, juce::int64 offsetInFade, juce::int64 fadeLength, int bits)
{
    for (int i = 0; i < n; ++i)
    {
        // offsetInFade is the distance of the block's first frame from the fade start, so the
        // factor runs on unbroken from block to block.
        const double factor = FadeOut::factorAt (offsetInFade + i, fadeLength);
        b.intL[(size_t) i] = clampToInt32 (asStored (b.intL[(size_t) i], bits) * factor);
        b.intR[(size_t) i] = clampToInt32 (asStored (b.intR[(size_t) i], bits) * factor);
    }
}

/** Streams the sound through the stages in blocks into the rewrite's temporary file. */
bool processFile (WavRewrite& rewrite, Stages& stages, const EffectPresets& p, PassEnd& end)
{
    // Decibels become a linear factor: -6 dB gives 10^-0.3, about 0.501, and 0 dB gives 1.
    const double inputGain = std::pow (10.0, p.inputGain / 20.0);
    const double outputGain = std::pow (10.0, p.patchLevel / 20.0);
    Buffers buffers;
    auto& reader = rewrite.getReader();
    const auto length = reader.lengthInSamples;
    const int channelsKept = (int) reader.numChannels;
    const auto fadeLength = FadeOut::lengthFor (length, reader.sampleRate);
    const auto fadeStart = length - fadeLength;

    for (juce::int64 position = 0; position < length;)
    {
        // Blocks end where the fade starts, so that a block is faded whole or not at all.
        const auto blockEnd = position < fadeStart ? fadeStart : length;
        // With the fade starting at frame 5,000, the blocks begin at 0, 2,000, 4,000 and 5,000;
        // the third is cut to 1,000 frames.
        const int n = (int) juce::jmin ((juce::int64) EffectChain::blockSize, blockEnd - position);
        int* channels[] = { buffers.intL.data(), buffers.intR.data() };

        // A mono file is read into both channels; its writer keeps the first.
        if (! reader.read (channels, 2, position, n, true))
            return false;

        processBlock (stages, buffers, p, inputGain, outputGain, n);

        if (end.measurePeak)
            end.peak = juce::jmax (end.peak, storedPeak (buffers, n, channelsKept, end.bitsPerSample));
        if (end.fade && position >= fadeStart)
            fadeBlock (buffers, n, position - fadeStart, fadeLength, end.bitsPerSample);

        if (! rewrite.write (channels, n))
            return false;

        position += n;
    }

    return true;
}

/** Brings the peak to the level and fades the end out, in one pass over the processed file. */
bool normaliseAndFade (const juce::String& wavPath, double gain)
{
    WavRewrite rewrite { juce::File (wavPath) };

    if (! rewrite.openReader())
        return false;

    const auto length = rewrite.getLength();

    // An empty file has nothing to scale or fade, and returning before openWriter leaves it alone.
    if (length == 0)
        return true;

    const auto& reader = rewrite.getReader();
    const int bits = (int) reader.bitsPerSample;

    if (! rewrite.openWriter (reader.sampleRate, bits))
        return false;

    const auto fadeLength = FadeOut::lengthFor (length, reader.sampleRate);
    const auto fadeStart = length - fadeLength;

    const auto scale = [gain] (int* left, int* right, juce::int64, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = clampToInt32 (left[i] * gain);
            right[i] = clampToInt32 (right[i] * gain);
        }
    };

    // As a fade after a separate normalising pass: the scaled samples as the file would give them back.
    const auto scaleAndFade = [gain, bits, fadeLength] (int* left, int* right, juce::int64 offset, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const double factor = FadeOut::factorAt (offset + i, fadeLength);
            left[i] = clampToInt32 (asStored (clampToInt32 (left[i] * gain), bits) * factor);
            right[i] = clampToInt32 (asStored (clampToInt32 (right[i] * gain), bits) * factor);
        }
    };

    // The two ranges are written back to back, the part before the fade and then the fade itself,
    // and commit is reached only if both succeed.
    return rewrite.rewriteFrames (0, fadeStart, scale) && rewrite.rewriteFrames (fadeStart, fadeLength, scaleAndFade)
           && rewrite.commit();
}

// False when the caller skips it or the presets hold either of two marker values; run then has
// processFile apply the fade instead.
bool normalises (bool skipNormalize, const EffectPresets& p)
{
    return ! skipNormalize && p.inputGain != EffectPresets::mutedInputGain && p.normalizeLevel != EffectPresets::noNormalize;
}

/** Normalises the processed file to the preset's level with its end faded out; a silent result
    stays silent (and needs no fade). */
bool finish (const juce::String& wavPath, const EffectPresets& p, juce::int64 peak)
{
    // A peak of 0 never reaches gainForPeak, as no gain can bring silence up to a level.
    if (peak > 0 && ! normaliseAndFade (wavPath, Normalizer::gainForPeak (p.normalizeLevel, peak)))
    {
        logFailure ("cannot normalise " + wavPath);
        return false;
    }

    return true;
}
} // namespace

EffectChain::EffectChain (juce::File resourcesFolder) : resources (std::move (resourcesFolder)) {}

bool EffectChain::run (const juce::String& wavPath, bool skipNormalize, const Selection& selection)
{
    const juce::File input (wavPath);
    EffectPresets p;

    if (! readEffectPresets (resources.getChildFile ("PresetEFX.jml"), selection.reverb, selection.mastering,
                             selection.normalize, p))
    {
        logFailure ("cannot read the presets " + juce::String (selection.reverb) + "/"
                    + juce::String (selection.mastering) + "/" + juce::String (selection.normalize));
        return false;
    }

    auto rewrite = openInput (input);

    if (rewrite == nullptr)
    {
        logFailure ("not a whole WAV file of one or two channels: " + wavPath);
        return false;
    }

    // Everything that can refuse the run is checked before the sound is touched.
    const bool downSample = rewrite->getReader().sampleRate > 48000.0;
    Stages stages;
    // The stages need the rate of the sound they will process: a 96,000 Hz file gives 44,100,
    // while 48,000 Hz is not above the limit and stays.
    buildStages (stages, StageBuilder (resources, downSample ? 44100.0 : rewrite->getReader().sampleRate), p);

    if (! stages.allPresent())
    {
        logFailure ("effect stages missing: " + stages.missing());
        return false;
    }

    ScopedTemporary downSampled;

    if (downSample)
    {
        rewrite.reset(); // the down-sampled copy is read instead
        rewrite = downSampledCopy (input, downSampled);

        if (rewrite == nullptr)
        {
            logFailure ("cannot down-sample " + wavPath);
            return false;
        }
    }

    const auto& reader = rewrite->getReader();
    // The output gets 24 bits if the sound had them before extraction; otherwise the depth of the
    // file being read is kept.
    const int bits = selection.soundBitsPerSample == 24 ? 24 : (int) reader.bitsPerSample;

    if (! rewrite->openWriter (reader.sampleRate, bits))
    {
        logFailure ("cannot create the output beside " + wavPath);
        return false;
    }

    // Done only after the output could be opened, so a refused run spends no time on it, and
    // before the first block, which must meet settled stages.
    prime (stages);

    PassEnd end;
    end.measurePeak = normalises (skipNormalize, p);
    end.fade = ! end.measurePeak;
    end.bitsPerSample = bits;

    // The result takes the place of the file read (the input, or its down-sampled copy, which
    // then takes the input's place).
    if (! processFile (*rewrite, stages, p, end) || ! rewrite->commit()
        || (downSample && ! replaceFileAtomically (downSampled.file, input)))
    {
        logFailure ("cannot write the processed sound of " + wavPath);
        return false;
    }

    // The copy has taken the input's place or was never made, so nothing is left for the
    // destructor to remove.
    downSampled.file = juce::File();
    // Normalising is a separate pass over the replaced file, since the gain depends on a peak that
    // is known only once the whole sound has been processed.
    return ! end.measurePeak || finish (wavPath, p, end.peak);
}
