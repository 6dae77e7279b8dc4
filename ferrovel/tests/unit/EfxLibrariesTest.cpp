/*
 * Loads the effect libraries from the resources folder, feeds them impulses, sine tones and noise,
 * and checks what comes out. JVSTEffect wraps one library; the tests turn display values into
 * parameter values with its find functions, set them, and then push a Signal through in blocks,
 * while filter and delay state carries over from block to block. Further tests compare the preset
 * file with the menus and with what the libraries can display. The last part holds plain reference
 * versions of the reverb, gain computer and crossover, which run one sample at a time and must
 * agree with the block-wise libraries almost to the last bit.
 */
#include "effects/DspLoader.h"
#include "effects/EffectPresets.h"
#include "effects/JVSTEffect.h"
#include "effects/MonoSteCtl.h"
#include "effects/ParseDecimalText.h"
#include "efx/Dsp.h"
#include "efx/ReverbVoicings.h"
#include "shell/settings/AppFolders.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/XmlPath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// The shipped DSP libraries, as the chain loads them from "resources" beside the program.

namespace
{
// Found from the working directory, so the tests have to be started in the directory that contains
// "resources".
juce::File resources()
{
    return juce::File::getCurrentWorkingDirectory().getChildFile ("resources");
}

juce::String library (const char* name)
{
    return resources().getChildFile (name).getFullPathName();
}

constexpr double rate = 44100.0;

// Two channels of equal length, silent at first because the vectors fill with zeros. size() asks
// the left one, so both must keep the same length.
struct Signal
{
    explicit Signal (int frames) : left ((size_t) frames), right ((size_t) frames) {}
    std::vector<double> left, right;
    int size() const { return (int) left.size(); }
};

/** Runs a stage over the whole signal in blocks of 2,000 frames; in place unless outputs are given. */
void run (JVSTEffect& stage, Signal& in, Signal* out = nullptr)
{
    // 2,000 is also the largest block announced to the stages that run() is used with. One second
    // at 44.1 kHz makes 22 full blocks and a last one of 100 frames.
    for (int start = 0; start < in.size(); start += 2000)
    {
        const int n = juce::jmin (2000, in.size() - start);
        double* inputs[] = { in.left.data() + start, in.right.data() + start };
        double* outputs[] = { out != nullptr ? out->left.data() + start : inputs[0],
                              out != nullptr ? out->right.data() + start : inputs[1] };
        stage.process (n, inputs, outputs);
    }
}

// Both channels carry the same tone, starting at phase zero.
Signal sine (double frequency, double amplitude, double seconds)
{
    Signal s ((int) (seconds * rate));
    for (int i = 0; i < s.size(); ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = amplitude * std::sin (2.0 * M_PI * frequency * i / rate);
    return s;
}

// Looks at frames from up to but not including to. An amplitude of 1.0 is 0 dB and 0.5 about -6;
// silence gives minus infinity.
double peakDb (const std::vector<double>& x, int from, int to)
{
    double peak = 0.0;
    for (int i = from; i < to; ++i)
        peak = std::fmax (peak, std::fabs (x[(size_t) i]));
    return 20.0 * std::log10 (peak);
}

// A sum of squares that is not divided by the length, so two results compare directly only over
// windows of the same length.
double energy (const std::vector<double>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += x[(size_t) i] * x[(size_t) i];
    return sum;
}

// A library that fails to load is reported here, but the stage is returned anyway.
std::unique_ptr<JVSTEffect> stage (const char* name)
{
    auto s = std::make_unique<JVSTEffect> (library (name), 2000, rate);
    EXPECT_TRUE (s->hasEffect()) << name;
    return s;
}

// Switches the reverb on with the given decay in seconds, no pre-delay, a neutral tone and a mix
// of 100 percent, so the output holds the reverb alone without the dry sound.
std::unique_ptr<JVSTEffect> reverb (const char* name, float decay)
{
    auto s = stage (name);
    s->setParameter (0, 1.0);
    s->setParameter (1, s->findValueForFloat (1, decay));
    s->setParameter (2, s->findValueForFloat (2, 0.0f));
    s->setParameter (3, s->findValueForFloat (3, 0.0f));
    s->setParameter (4, s->findValueForFloat (4, 100.0f));
    return s;
}

/** One value of a preset and where it goes: library, parameter, searched as an integer or not. */
struct Target
{
    const char* library;
    int index;
    // Tells which search to use, findValueForInt or findValueForFloat, and how the displayed text
    // is read back for the comparison.
    bool integer;
    float value;
};

// Lists the values whether or not their stage is switched on in the preset, so that a stage
// switched on later also finds settings it can reach.
std::vector<Target> targetsOf (const EffectPresets& p)
{
    // "Room" is matched exactly; any other text selects the hall library.
    const char* roomHall = p.roomHallType == "Room" ? "EFX8" : "EFX3";
    std::vector<Target> t {
        { "EFX1", 1, true, (float) p.delayTime }, { "EFX1", 2, false, p.delayFeedback },
        { "EFX1", 3, false, p.delayHiDamp }, { "EFX1", 4, false, p.delayMix },
        { roomHall, 1, false, p.roomHallDecay }, { roomHall, 2, false, p.roomHallPreDelay },
        { roomHall, 3, false, p.roomHallTone }, { roomHall, 4, false, p.roomHallMix },
        { "EFX7", 1, false, p.plateDecay }, { "EFX7", 2, false, p.platePreDelay },
        { "EFX7", 3, false, p.plateTone }, { "EFX7", 4, false, p.plateMix },
        { "EFX4", 1, true, (float) p.isolatorLow }, { "EFX4", 1, true, (float) p.isolatorMid },
        { "EFX6", 1, false, p.mixerLow.levelA }, { "EFX6", 2, false, p.mixerLow.levelB },
        { "EFX6", 1, false, p.mixerMid.levelA }, { "EFX6", 2, false, p.mixerMid.levelB },
        { "EFX5", 1, false, p.limiterThreshold }, { "EFX5", 2, true, (float) p.limiterRatio },
        { "EFX5", 3, false, p.limiterLevel } };

    for (auto& band : p.bands)
    {
        // A band is either a compressor with four values or a limiter with three. The third value
        // comes from a different field for each, pram3 or pram5, and lands in parameter 3 both
        // times.
        const bool compressor = band.type == "Compressor";
        const char* lib = compressor ? "EFX2" : "EFX5";
        t.push_back ({ lib, 1, true, (float) band.pram1 });
        t.push_back ({ lib, 2, true, (float) band.pram2 });
        t.push_back ({ lib, 3, false, compressor ? band.pram3 : band.pram5 });
        if (compressor)
            t.push_back ({ lib, 4, true, (float) band.pram4 });
    }

    return t;
}
} // namespace

TEST (EfxLibraries, EachLoadsWithItsParameters)
{
    // Parameter counts of EFX1 to EFX8, in that order. The other tests address parameters by
    // number and depend on them.
    const int counts[] = { 6, 5, 5, 2, 4, 5, 5, 5 };

    for (int n = 1; n <= 8; ++n)
    {
        // The temporary String lives until the end of the full expression, so the raw pointer is
        // valid while library() reads it.
        JVSTEffect s (library (("EFX" + juce::String (n)).toRawUTF8()), 2000, rate);
        EXPECT_TRUE (s.hasEffect()) << n;
        EXPECT_EQ (s.getNumParameters(), counts[n - 1]) << n;
    }
}

TEST (EfxLibraries, ShippedPresetsMatchTheMenusOfEveryLanguage)
{
    JXMLDocument presets (resources().getChildFile ("PresetEFX.jml"), JXMLDocument::dataFileLimit);
    ASSERT_NE (presets.getRootElement(), nullptr);

    for (auto* name : { "language_data_en.xml", "language_data_jp.xml" })
    {
        JXMLDocument messages (juce::File (getLanguageDataFilePath()).getSiblingFile (name), JXMLDocument::dataFileLimit);

        for (auto* group : { "Reverb", "Mastering", "Normalize" })
        {
            auto* menu = findElementByPath (messages.getRootElement(), juce::String ("Message/Area/Work/Effect/") + group);
            auto* presetGroup = presets.getElementByPath (group);
            ASSERT_NE (menu, nullptr) << name << " " << group;
            ASSERT_NE (presetGroup, nullptr) << group;
            // Menu entries and presets are both addressed by position, so a preset without an
            // entry, or the reverse, would leave a choice with nothing behind it.
            EXPECT_EQ (presetGroup->getNumChildElements(), menu->getNumChildElements()) << name << " " << group;
        }

        // The Normalize entries name their levels: "Off", then "-1 dB" and so on.
        auto* menu = findElementByPath (messages.getRootElement(), "Message/Area/Work/Effect/Normalize");
        // Starts at 1 because entry 0, "Off", names no level.
        for (int z = 1; z < menu->getNumChildElements(); ++z)
        {
            EffectPresets p;
            ASSERT_TRUE (readEffectPresets (resources().getChildFile ("PresetEFX.jml"), 0, 0, z, p));
            // getIntValue stops at the unit: "-1 dB" gives -1, which must be the level in the
            // preset file at the same position.
            EXPECT_EQ (p.normalizeLevel, menu->getChildElement (z)->getAllSubText().getIntValue()) << name << " " << z;
        }
    }
}

TEST (EfxLibraries, ShippedPresetsAreNeutralAtZeroAndReachable)
{
    auto file = resources().getChildFile ("PresetEFX.jml");
    JXMLDocument document (file, JXMLDocument::dataFileLimit);
    ASSERT_NE (document.getRootElement(), nullptr);
    const int reverbs = document.getElementByPath ("Reverb")->getNumChildElements();
    const int masterings = document.getElementByPath ("Mastering")->getNumChildElements();
    const int normalizes = document.getElementByPath ("Normalize")->getNumChildElements();

    EffectPresets neutral;
    ASSERT_TRUE (readEffectPresets (file, 0, 0, 0, neutral));
    // Position 0 of each group is the "off" choice and must leave the sound alone: every switch
    // off and, below, a patch level of 0 and no normalising.
    EXPECT_FALSE (neutral.delayOn || neutral.roomHallOn || neutral.plateOn || neutral.monoSteOn
                  || neutral.anyBandOn() || neutral.limiterOn);
    EXPECT_EQ (neutral.patchLevel, 0);
    EXPECT_EQ (neutral.normalizeLevel, EffectPresets::noNormalize);

    // Goes through every pairing of reverb and mastering preset. The normalize position follows
    // along, wrapped by the remainder so that it stays in range.
    for (int r = 0; r < reverbs; ++r)
        for (int m = 0; m < masterings; ++m)
        {
            EffectPresets p;
            ASSERT_TRUE (readEffectPresets (file, r, m, m % normalizes, p));

            // Texts are kept as written and targetsOf treats everything but "Compressor" as a
            // limiter, so a misspelt type would otherwise go unnoticed.
            for (auto& band : p.bands)
                EXPECT_TRUE (band.type == "Compressor" || band.type == "Limiter");

            for (auto& t : targetsOf (p))
            {
                JVSTEffect searcher (library (t.library), 2000, rate);
                // A round trip: the search finds the parameter value for a preset's number, and
                // the library is then asked how it displays that value.
                const float v = t.integer ? searcher.findValueForInt (t.index, (int) t.value)
                                          : searcher.findValueForFloat (t.index, t.value);
                DspLoader loader (library (t.library));
                char text[kEffectDisplayTextSize] = {};
                loader.getEffect()->displayForValue (t.index, v, text);
                const float shown = t.integer ? (float) juce::String (text).getIntValue() : parseDecimalText (text);
                // Compared exactly, so a preset may only use numbers that the display can show. A
                // value between two displayed steps would come back as its neighbour.
                EXPECT_EQ (shown, t.value) << t.library << " parameter " << t.index << " preset " << r << "/" << m;
            }

            // The stereo-width stage: percentages exactly, decibels to the step of the search.
            MonoSteCtl monoSte;
            char text[kEffectDisplayTextSize] = {};
            monoSte.setParameter (3, findIntensityForPercent (monoSte, p.monoSteIntensity));
            monoSte.getParameterDisplay (3, text);
            EXPECT_EQ (juce::String (text).getIntValue(), p.monoSteIntensity) << "preset " << m;
            monoSte.setParameter (2, findAttenuationForDecibels (monoSte, p.monoSteAttenuation));
            monoSte.getParameterDisplay (2, text);
            EXPECT_NEAR (parseDecimalText (text), p.monoSteAttenuation, 0.002f) << "preset " << m;
        }
}

TEST (EfxLibraries, ReverbsLeaveADecayingTail)
{
    // Filled in the order of the loop below, from the longer decay of each: 0 is the room, 1 the
    // hall, 2 the plate.
    std::vector<std::vector<double>> tails;
    std::vector<double> onsets; // milliseconds until the space first answers (no pre-delay)

    for (auto* name : { "EFX8", "EFX3", "EFX7" })
    {
        double late[2];
        for (int k = 0; k < 2; ++k)
        {
            auto s = reverb (name, k == 0 ? 0.5f : 2.5f);
            Signal x ((int) (1.5 * rate));
            // A single full-scale frame. With the dry sound mixed out, what follows is the
            // reverb's impulse response.
            x.left[0] = x.right[0] = 1.0;
            run (*s, x);

            // The early window runs from 50 to 250 ms (frames 2205 to 11024), the late one from
            // 600 to 1000 ms.
            const double early = energy (x.left, (int) (0.05 * rate), (int) (0.25 * rate));
            late[k] = energy (x.left, (int) (0.6 * rate), (int) (1.0 * rate));
            EXPECT_GT (early, 1.0e-3) << name;
            EXPECT_LT (late[k], early) << name;
            EXPECT_GT (energy (x.right, (int) (0.05 * rate), (int) (0.25 * rate)), 1.0e-3) << name;
            if (k == 1)
            {
                tails.push_back (x.left);
                int first = 1;
                // Skips frame 0, where the impulse itself sits, and stops at the first frame that
                // reaches 0.001. 3 ms are about 132 frames.
                while (first < x.size() && std::fabs (x.left[(size_t) first]) < 1.0e-3)
                    ++first;
                onsets.push_back (first * 1000.0 / rate);
            }
        }
        // A longer decay keeps far more sound late.
        EXPECT_GT (late[1], 20.0 * late[0]) << name;
    }

    // The first reflections come early, without the gap of a bare comb reverb: a plate at
    // once, a room's near walls next, a hall's distant ones last.
    EXPECT_LT (onsets[2], 3.0);
    EXPECT_LT (onsets[0], 8.0);
    EXPECT_LT (onsets[1], 15.0);
    // Besides the limits, the order matters: plate before room before hall.
    EXPECT_LT (onsets[2], onsets[0]);
    EXPECT_LT (onsets[0], onsets[1]);

    // Room, hall and plate are different spaces.
    EXPECT_NE (tails[0], tails[1]);
    EXPECT_NE (tails[1], tails[2]);
}

TEST (EfxLibraries, TailsEndInZerosNotDenormals)
{
    // Fed silence after a sound, feedback loops and filters decay towards the denormal range,
    // where arithmetic is many times slower; the libraries flush such values to zero.
    auto count = [] (const Signal& s)
    {
        // Counts subnormal values in both channels; a zero is not subnormal and does not count.
        int n = 0;
        for (int i = 0; i < s.size(); ++i)
            n += (std::fpclassify (s.left[(size_t) i]) == FP_SUBNORMAL) + (std::fpclassify (s.right[(size_t) i]) == FP_SUBNORMAL);
        return n;
    };

    for (auto* name : { "EFX8", "EFX3", "EFX7" })
    {
        auto s = reverb (name, 0.1f);
        // At a decay of 0.1 s a comb loses a factor of 1000 every 0.1 s, so it nears the bottom of
        // the normal range (about 1e-308) after some 10.3 s. 14 s go well past that point.
        Signal x ((int) (14.0 * rate));
        x.left[0] = x.right[0] = 1.0;
        run (*s, x);
        EXPECT_EQ (count (x), 0) << name;
        EXPECT_EQ (x.left.back(), 0.0) << name;
    }

    auto crossover = stage ("EFX4");
    // 20 Hz makes the filters ring for long, and the slow fall passes through the small values.
    // The impulse goes into the left channel, the one that the crossover splits.
    crossover->setParameter (1, crossover->findValueForInt (1, 20));
    Signal in ((int) (10.0 * rate)), out (in.size());
    in.left[0] = 1.0;
    run (*crossover, in, &out);
    EXPECT_EQ (count (out), 0);
}

TEST (EfxLibraries, CompressorTurnsDownWhatIsAboveTheThreshold)
{
    auto s = stage ("EFX2");
    // Threshold -20 dB, ratio 4:1, attack 5 ms, release 100 ms.
    s->setParameter (0, 1.0);
    s->setParameter (1, s->findValueForInt (1, -20));
    s->setParameter (2, s->findValueForInt (2, 4));
    s->setParameter (3, s->findValueForFloat (3, 5.0f));
    s->setParameter (4, s->findValueForInt (4, 100));

    auto loud = sine (1000.0, 0.5, 1.0);
    run (*s, loud);
    // 14 dB above the threshold at 4:1 leaves 3.5 dB: about -16.5 dBFS.
    EXPECT_NEAR (peakDb (loud.left, (int) (0.5 * rate), loud.size()), -16.5, 1.0);

    // 10 dB below the threshold, so it must pass unchanged. The same stage is used again, and
    // leaving out the first half lets the envelope of the loud tone fall away first.
    auto quiet = sine (1000.0, std::pow (10.0, -30.0 / 20.0), 1.0);
    run (*s, quiet);
    EXPECT_NEAR (peakDb (quiet.left, (int) (0.5 * rate), quiet.size()), -30.0, 0.1);
}

TEST (EfxLibraries, LimiterHoldsTheLevel)
{
    auto s = stage ("EFX5");
    s->setParameter (0, 1.0);
    // Threshold -6 dB, ratio 100:1, output level 0 dB.
    s->setParameter (1, s->findValueForFloat (1, -6.0f));
    s->setParameter (2, s->findValueForInt (2, 100));
    s->setParameter (3, s->findValueForFloat (3, 0.0f));

    auto loud = sine (440.0, 1.0, 1.0);
    run (*s, loud);
    const double held = peakDb (loud.left, (int) (0.1 * rate), loud.size());
    // The tone lies 6 dB above the threshold, and 100:1 leaves 0.06 dB of that: about -5.94 dB.
    // The lower bound catches a limiter that turns down too much.
    EXPECT_LE (held, -5.8);
    EXPECT_GE (held, -7.0);

    auto off = stage ("EFX5");
    // Parameter 0 is the switch; at 0 the tone must come out at its full level of 0 dB.
    off->setParameter (0, 0.0);
    auto untouched = sine (440.0, 1.0, 0.2);
    run (*off, untouched);
    EXPECT_NEAR (peakDb (untouched.left, 0, untouched.size()), 0.0, 1.0e-3);
}

TEST (EfxLibraries, CrossoverSumsBackFlat)
{
    for (double frequency : { 50.0, 300.0, 1000.0, 3000.0, 12000.0 })
    {
        auto s = stage ("EFX4");
        s->setParameter (1, s->findValueForInt (1, 1000));
        auto in = sine (frequency, 0.5, 1.0);
        Signal out (in.size());
        run (*s, in, &out);

        const int from = (int) (0.5 * rate);
        std::vector<double> sum ((size_t) in.size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = out.left[i] + out.right[i];

        // The two halves add up to the input in level but not in phase, so energies are compared
        // and not samples. 0.05 dB is a little over one percent of the energy.
        EXPECT_NEAR (10.0 * std::log10 (energy (sum, from, in.size()) / energy (in.left, from, in.size())), 0.0, 0.05) << frequency;

        const double high = energy (out.left, from, in.size()), low = energy (out.right, from, in.size());
        // The left output is the high band and the right one the low band. 1000 Hz is in neither
        // check: it is the crossover frequency, where both carry the same share.
        if (frequency <= 300.0)
            EXPECT_GT (low, 10.0 * high) << frequency;
        if (frequency >= 3000.0)
            EXPECT_GT (high, 10.0 * low) << frequency;
    }
}

TEST (EfxLibraries, DelayRepeatsAtItsTime)
{
    auto s = stage ("EFX1");
    s->setParameter (0, 1.0);
    // 100 ms are 4410 frames at this rate. Feedback and mix are at 50 percent and the damping is
    // at 0, so each repeat keeps its shape and has half the level of the one before.
    s->setParameter (1, s->findValueForInt (1, 100));
    s->setParameter (2, s->findValueForFloat (2, 50.0f));
    s->setParameter (3, s->findValueForFloat (3, 0.0f));
    s->setParameter (4, s->findValueForFloat (4, 50.0f));
    s->setParameter (5, 0.0);

    Signal x ((int) (0.3 * rate));
    x.left[0] = 1.0;
    run (*s, x);

    // Half of the impulse stays dry. The first repeat has the wet half, 0.5, and the second 0.5 *
    // 0.5 = 0.25.
    EXPECT_DOUBLE_EQ (x.left[0], 0.5);
    EXPECT_NEAR (x.left[4410], 0.5, 1.0e-9);
    EXPECT_NEAR (x.left[8820], 0.25, 1.0e-9);
    // Nothing may sound between the impulse and the first repeat, and the right channel stays
    // silent throughout.
    EXPECT_NEAR (energy (x.left, 1, 4410) + energy (x.right, 0, x.size()), 0.0, 1.0e-12);
}

TEST (EfxLibraries, MixerLevelsAndPans)
{
    auto s = stage ("EFX6");
    // Input A is the left channel at -6 dB, input B the right one at 0 dB. A is panned to the
    // middle.
    s->setParameter (1, s->findValueForFloat (1, -6.0f));
    s->setParameter (2, s->findValueForFloat (2, 0.0f));
    s->setParameter (3, 0.5);
    s->setParameter (4, 0.0); // input B hard left

    Signal in (4), out (4);
    for (int i = 0; i < 4; ++i)
    {
        in.left[(size_t) i] = 0.4;
        in.right[(size_t) i] = 0.2;
    }
    run (*s, in, &out);

    const double a = std::pow (10.0, -6.0 / 20.0);
    // A pan in the middle sends the input to both sides without loss: left 0.501 * 0.4 + 0.2 =
    // 0.4005, right 0.2005.
    EXPECT_NEAR (out.left[3], a * 0.4 + 0.2, 1.0e-12);
    EXPECT_NEAR (out.right[3], a * 0.4, 1.0e-12);
}

namespace
{
/** The reverb of the libraries written the plain way: each channel one sample at a time through
    its own delay lines, stage after stage. The libraries run the same arithmetic block-wise with
    both channels side by side; their output must be this one's. */
class PlainReverb
{
public:
    // The values as the library displays them. The tone runs from -10 to 10 in the tests, and the
    // decay must be above zero because the comb gain divides by it.
    struct Settings
    {
        double rate, decaySeconds, preDelayMs, tone, mixPercent;
    };

    PlainReverb (const ReverbVoicing& v, const Settings& s) : voicing (v)
    {
        auto samples = [&] (double ms) { return efx::samplesFor (ms, s.rate); };
        // A brighter tone means less damping in the combs: a tone of 10 takes 0.3 off the
        // voicing's base. The result stays between 0 and 0.9.
        const double damping = std::fmin (0.9, std::fmax (0.0, v.dampingBase - s.tone * 0.03));
        for (int c = 0; c < 2; ++c)
        {
            auto& ch = channels[(size_t) c];
            // The left channel takes the voicing's times as they are. The right one is longer by
            // the full spread in the combs, half of it in the taps and allpasses and a quarter in
            // the diffusers, which makes the two sides differ.
            const double spread = c == 0 ? 0.0 : v.stereoSpreadMs;
            double latest = 0.0;
            for (auto& r : v.early)
            {
                ch.taps.push_back (samples (r.ms + spread * 0.5));
                ch.gains.push_back (r.gain);
                latest = std::fmax (latest, r.ms + spread * 0.5);
            }
            // Room for the longest pre-delay in use, 200 ms, and a little more.
            ch.preDelay.resize (samples (201.0));
            // The line must reach back to the latest tap; the extra millisecond keeps that tap
            // inside it.
            ch.diffused.resize (samples (latest + 1.0));
            ch.diffusers.resize (v.diffuserMs.size());
            for (size_t i = 0; i < v.diffuserMs.size(); ++i)
            {
                ch.diffusers[i].resize (samples (v.diffuserMs[i] + spread * 0.25));
                ch.diffusers[i].setGain (v.diffuserGain);
            }
            ch.combs.resize (v.combMs.size());
            for (size_t i = 0; i < v.combMs.size(); ++i)
            {
                const int length = samples (v.combMs[i] + spread);
                ch.combs[i].resize (length);
                // Chosen so that each comb, whatever its length, falls by 60 dB in decaySeconds. A
                // comb of 30 ms (1323 samples at 44.1 kHz) with a decay of 2.5 s gets 10^-0.036,
                // about 0.92 per round.
                ch.combs[i].set (std::pow (10.0, -3.0 * length / (s.rate * s.decaySeconds)), damping);
            }
            ch.allpasses.resize (v.allpassMs.size());
            for (size_t i = 0; i < v.allpassMs.size(); ++i)
            {
                ch.allpasses[i].resize (samples (v.allpassMs[i] + spread * 0.5));
                ch.allpasses[i].setGain (0.5);
            }
        }
        preDelay = samples (s.preDelayMs);
        mix = s.mixPercent / 100.0;
        // A tone of 10 gives a tilt of 0.5 and -10 gives -0.5; 0 switches the tone stage's effect
        // off.
        tilt = s.tone / 20.0;
    }

    void process (double& left, double& right)
    {
        // Both channels are fed the mean of the two sides, so the stereo width of the wet sound
        // comes from the different line lengths alone.
        const double mono = 0.5 * (left + right);
        // Divided by the number of combs, so that a voicing with more of them is not louder for
        // it.
        const double lateGain = voicing.wetGain / (double) voicing.combMs.size();
        const double wetL = channels[0].process (mono, preDelay, tilt, lateGain);
        const double wetR = channels[1].process (mono, preDelay, tilt, lateGain);
        left = efx::dryWetMix (left, wetL, mix);
        right = efx::dryWetMix (right, wetR, mix);
    }

private:
    struct Channel
    {
        efx::DelayLine preDelay, diffused;
        std::vector<int> taps;
        std::vector<double> gains;
        std::vector<efx::Allpass> diffusers, allpasses;
        std::vector<efx::DampedComb> combs;
        double toneState = 0.0;

        // One sample through the channel: pre-delay, the diffusers in series, then the early taps
        // and the parallel combs from the same diffused sound, the allpasses in series and the
        // tone stage. Lines are written before they are read.
        double process (double input, int delay, double tilt, double lateGain)
        {
            preDelay.write (input);
            double x = preDelay.read (delay);
            for (auto& d : diffusers)
                x = d.process (x);
            diffused.write (x);
            double early = 0.0;
            for (size_t i = 0; i < taps.size(); ++i)
                early += gains[i] * diffused.read (taps[i]);
            double sum = 0.0;
            for (auto& comb : combs)
                sum += comb.process (x);
            for (auto& a : allpasses)
                sum = a.process (sum);
            sum = sum * lateGain + early;
            // A one-pole low-pass that follows the slow part of the sound; what it leaves over
            // counts as treble.
            toneState += 0.2 * (sum - toneState);
            // Tilts treble against bass. With a tilt of 0.5 quick changes come out at 1.5 times
            // and slow ones at 0.75 times their level.
            return sum + tilt * (sum - toneState) - tilt * 0.5 * toneState;
        }
    };

    // Kept by value, because the tests pass in the temporary that a voicing function returns.
    ReverbVoicing voicing;
    std::array<Channel, 2> channels;
    int preDelay = 1;
    double mix = 0.0, tilt = 0.0;
};

/** A burst of noise, different on each side, a tone, then silence for the tail. */
Signal testSound (double rate, double seconds)
{
    Signal s ((int) (seconds * rate));
    // A fixed seed gives the same noise on every run, so a difference can be reproduced.
    juce::Random random (55);
    for (int i = 0; i < s.size(); ++i)
    {
        const double t = i / rate;
        const double noise = t < 0.3 ? 0.8 * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        const double tone = t < 1.5 ? 0.3 * std::sin (2.0 * M_PI * 330.0 * t) : 0.0;
        s.left[(size_t) i] = noise + tone;
        // The right side draws its own random numbers during the first 0.3 s and carries the tone
        // at half level, so swapped or mixed-up channels show in the comparison.
        s.right[(size_t) i] = (t < 0.3 ? 0.6 * (random.nextDouble() * 2.0 - 1.0) : 0.0) + 0.5 * tone;
    }
    return s;
}
} // namespace

TEST (EfxLibraries, ReverbBlockLoopsGiveTheSampleAtATimeResult)
{
    // Lines shorter than a block (the room and plate at 8 kHz), blocks of one sample and of odd
    // sizes, the shortest and the longest pre-delay, both ends of the tone control.
    struct Case
    {
        // The library and the voicing must describe the same space, since the reference is built
        // from the voicing.
        const char* library;
        std::function<ReverbVoicing()> voicing;
        PlainReverb::Settings settings;
        int block;
    };
    const Case cases[] = {
        { "EFX3", hallVoicing, { 44100.0, 2.5, 30.0, 3.0, 40.0 }, 2000 },
        { "EFX3", hallVoicing, { 48000.0, 10.0, 200.0, -10.0, 100.0 }, 777 },
        { "EFX7", plateVoicing, { 48000.0, 1.2, 0.0, -4.0, 100.0 }, 333 },
        { "EFX7", plateVoicing, { 8000.0, 0.4, 5.0, 10.0, 60.0 }, 2000 },
        { "EFX8", roomVoicing, { 8000.0, 0.5, 200.0, 10.0, 70.0 }, 1 },
        { "EFX8", roomVoicing, { 22050.0, 3.0, 12.0, 0.0, 30.0 }, 256 },
    };

    for (auto& c : cases)
    {
        const auto& s = c.settings;
        JVSTEffect effect (library (c.library), c.block, s.rate);
        ASSERT_TRUE (effect.hasEffect()) << c.library;
        effect.setParameter (0, 1.0);
        // Slot 0 only keeps the numbers in step with the parameter numbers; the switch is set
        // separately above.
        const float targets[] = { 0.0f, (float) s.decaySeconds, (float) s.preDelayMs, (float) s.tone, (float) s.mixPercent };
        for (int p = 1; p < 5; ++p)
            effect.setParameter (p, effect.findValueForFloat (p, targets[p]));

        // The second signal is a copy of the first, so both versions start from identical samples.
        Signal blockwise = testSound (s.rate, 3.0), plain = blockwise;
        for (int start = 0; start < blockwise.size(); start += c.block)
        {
            // Processed in place, with the same pointers for input and output.
            double* io[] = { blockwise.left.data() + start, blockwise.right.data() + start };
            effect.process (juce::jmin (c.block, blockwise.size() - start), io, io);
        }
        PlainReverb reference (c.voicing(), s);
        for (int i = 0; i < plain.size(); ++i)
            reference.process (plain.left[(size_t) i], plain.right[(size_t) i]);

        // The same operations in the same order: equal but for the last bits at most.
        double worst = 0.0;
        for (int i = 0; i < plain.size(); ++i)
            worst = std::fmax (worst, std::fmax (std::fabs (blockwise.left[(size_t) i] - plain.left[(size_t) i]),
                                                 std::fabs (blockwise.right[(size_t) i] - plain.right[(size_t) i])));
        EXPECT_LE (worst, 1.0e-12) << c.library << " at " << s.rate << " Hz, blocks of " << c.block;
        // The tone stops at 1.5 s, so from 1.6 s on the input is silent and the energy comes from
        // the reverb.
        const int tail = (int) (1.6 * s.rate);
        EXPECT_GT (energy (plain.left, tail, plain.size()), 1.0e-6) << c.library;   // a tail was compared
    }
}

namespace
{
/** The gain computer written the plain way: the envelope, then the C library's exp and log, one
    frame at a time. */
struct PlainGainComputer
{
    // The order of these members matters: they are initialised in the order declared, and
    // logThreshold is computed from threshold.
    double threshold, logThreshold, slope, attack, release, makeUp, envelope = 0.0;

    // The slope is the share of the excess that is taken away: 4:1 gives 0.75, and a ratio of 1 or
    // less gives 0, which means no reduction.
    PlainGainComputer (double thresholdDb, double ratio, double attackCoefficient, double releaseCoefficient, double makeUpGain)
        : threshold (std::pow (10.0, thresholdDb / 20.0)), logThreshold (std::log (threshold)),
          slope (ratio > 1.0 ? 1.0 - 1.0 / ratio : 0.0), attack (attackCoefficient), release (releaseCoefficient),
          makeUp (makeUpGain)
    {
    }

    void process (double left, double right, double& outLeft, double& outRight)
    {
        // The louder side drives one envelope, and both sides get the same gain, which keeps their
        // balance.
        const double peak = std::fmax (std::fabs (left), std::fabs (right));
        // A rising level uses the attack coefficient and a falling one the release. An attack of 0
        // follows the peak at once, as the limiter cases have it.
        const double c = peak > envelope ? attack : release;
        envelope = c * envelope + (1.0 - c) * peak;
        // The gain is (envelope / threshold) to the power of -slope. With an envelope of 0.5, a
        // threshold of 0.1 and a slope of 0.75 it is 0.299, which takes 0.5 down to 0.15 (-16.5
        // dB). At or below the threshold no logarithm is taken, so an envelope of 0 never reaches
        // it.
        const double gain = (envelope <= threshold || slope == 0.0 ? 1.0 : std::exp (-slope * (std::log (envelope) - logThreshold))) * makeUp;
        outLeft = left * gain;
        outRight = right * gain;
    }
};

/** The crossover written the plain way: four transposed direct form II sections, one sample at a time. */
struct PlainCrossover
{
    efx::Biquad high1, high2, low1, low2;

    // Two Butterworth sections (Q of sqrt (0.5)) in a row for each band make a fourth-order
    // Linkwitz-Riley pair, whose bands add up to a flat level.
    PlainCrossover (double frequency, double rate)
    {
        const auto h = efx::BiquadCoefficients::highPass (frequency, rate, std::sqrt (0.5));
        const auto l = efx::BiquadCoefficients::lowPass (frequency, rate, std::sqrt (0.5));
        high1.set (h);
        high2.set (h);
        low1.set (l);
        low2.set (l);
    }

    // The second input is not used; it is there so that the call has the same form as the gain
    // computer's.
    void process (double x, double, double& high, double& low)
    {
        high = high2.process (high1.process (x));
        low = low2.process (low1.process (x));
    }
};
} // namespace

TEST (EfxLibraries, DynamicsAndCrossoverBlockLoopsGiveThePlainResult)
{
    // The gain computers' exp and log are within an ulp of the C library's; the crossover adds
    // its terms in another order than the plain sections (direct form I): the outputs agree to
    // far below the 24-bit step (6e-8) either way.
    using Plain = std::function<void (double, double, double&, double&)>;
    struct Case
    {
        const char* library;
        double rate;
        // Listed from parameter 1 on; the position in the list plus one is the parameter number.
        std::vector<std::pair<float, bool>> parameters;   // display value, searched as an integer
        // A factory, so that each case starts its reference with a fresh envelope or fresh filter
        // state.
        std::function<Plain()> plain;
        double tolerance;
    };
    // The state sits behind a shared_ptr: std::function may copy the lambda, and every copy then
    // goes on with the same envelope. It also lets the lambda change that state without being
    // mutable.
    auto gainComputer = [] (auto... args) { return [=] { auto g = std::make_shared<PlainGainComputer> (args...); return Plain ([g] (double l, double r, double& a, double& b) { g->process (l, r, a, b); }); }; };
    auto crossover = [] (double frequency, double rate) { return [=] { auto c = std::make_shared<PlainCrossover> (frequency, rate); return Plain ([c] (double l, double r, double& a, double& b) { c->process (l, r, a, b); }); }; };
    // Each row states its settings twice, as display values for the library and as arguments for
    // the reference, and the two must match. The compressor has no make-up gain (1.0). The limiter
    // has an attack of 0, a release of 50 and its level as make-up: 3.5 dB is a factor of about
    // 1.496.
    const Case cases[] = {
        { "EFX2", 44100.0, { { -20.0f, true }, { 4.0f, true }, { 5.0f, false }, { 200.0f, true } },
          gainComputer (-20.0, 4.0, efx::timeCoefficient (5.0, 44100.0), efx::timeCoefficient (200.0, 44100.0), 1.0), 1.0e-12 },
        { "EFX2", 48000.0, { { -60.0f, true }, { 20.0f, true }, { 0.1f, false }, { 10.0f, true } },
          gainComputer (-60.0, 20.0, efx::timeCoefficient (0.1, 48000.0), efx::timeCoefficient (10.0, 48000.0), 1.0), 1.0e-12 },
        { "EFX2", 48000.0, { { -10.0f, true }, { 2.0f, true }, { 10.0f, false }, { 100.0f, true } },
          gainComputer (-10.0, 2.0, efx::timeCoefficient (10.0, 48000.0), efx::timeCoefficient (100.0, 48000.0), 1.0), 1.0e-12 },
        { "EFX5", 44100.0, { { -6.0f, true }, { 100.0f, true }, { 3.5f, false } },
          gainComputer (-6.0, 100.0, 0.0, efx::timeCoefficient (50.0, 44100.0), std::pow (10.0, 3.5 / 20.0)), 1.0e-12 },
        { "EFX5", 48000.0, { { -30.0f, true }, { 8.0f, true }, { -20.0f, false } },
          gainComputer (-30.0, 8.0, 0.0, efx::timeCoefficient (50.0, 48000.0), std::pow (10.0, -20.0 / 20.0)), 1.0e-12 },
        { "EFX4", 48000.0, { { 20.0f, true } }, crossover (20.0, 48000.0), 1.0e-9 },
        { "EFX4", 44100.0, { { 250.0f, true } }, crossover (250.0, 44100.0), 1.0e-9 },
        { "EFX4", 44100.0, { { 10000.0f, true } }, crossover (10000.0, 44100.0), 1.0e-9 },
    };

    for (auto& c : cases)
    {
        JVSTEffect effect (library (c.library), 2000, c.rate);
        ASSERT_TRUE (effect.hasEffect()) << c.library;
        effect.setParameter (0, 1.0);
        for (size_t p = 0; p < c.parameters.size(); ++p)
        {
            const auto [value, integer] = c.parameters[p];
            const int index = (int) p + 1;
            effect.setParameter (index, integer ? effect.findValueForInt (index, (int) value) : effect.findValueForFloat (index, value));
        }

        // Loud enough to be turned down, with an odd last block.
        Signal in = testSound (c.rate, 2.4999), out (in.size());
        for (auto* channel : { &in.left, &in.right })
            for (auto& x : *channel)
                x *= 1.8;
        run (effect, in, &out);

        // Called once per case, before the loop; the returned function then carries its state from
        // frame to frame.
        auto plain = c.plain();
        double worst = 0.0, changed = 0.0;
        for (int i = 0; i < in.size(); ++i)
        {
            double a = 0.0, b = 0.0;
            plain (in.left[(size_t) i], in.right[(size_t) i], a, b);
            worst = std::fmax (worst, std::fmax (std::fabs (out.left[(size_t) i] - a), std::fabs (out.right[(size_t) i] - b)));
            // Measures how far the reference moves the left input. Without this, a stage and a
            // reference that both passed the sound through would agree and prove nothing.
            changed = std::fmax (changed, std::fabs (a - in.left[(size_t) i]));
        }
        EXPECT_LE (worst, c.tolerance) << c.library << " at " << c.rate << " Hz";
        EXPECT_GT (changed, 0.01) << c.library;   // the stage did something to compare
    }
}
