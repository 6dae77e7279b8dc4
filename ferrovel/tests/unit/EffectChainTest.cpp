/*
 * Runs EffectChain on short WAV files and compares the rewritten file, frame by frame, with
 * factors worked out from the presets. makeResources writes the presets and copies fake effect
 * libraries, inputFile puts the sound beside them, and run then replaces that sound in place. The
 * fake libraries do simple arithmetic and log the parameters they received, which CloseLog reads
 * back. Some tests use the shipped resources instead. The failure tests check that the input bytes
 * survive, that no temporary file stays and that the error log grows.
 */
#include "effects/EffectChain.h"
#include "effects/ModeEffect.h"
#include "effects/MonoSteCtl.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/settings/AppFolders.h"
#include "support/MalformedXml.h"
#include "support/TestEnvironment.h"
#include "unit/WavFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

using namespace WavFixture;

namespace
{
using Values = std::map<juce::String, juce::String>;

// Every stage is off and the patch level is 0 dB, so this preset has a gain of exactly 1. Tests
// overwrite single entries; a key is the path of elements below the preset.
Values neutralReverb()
{
    return { { "AnalogDelay/OnOff", "0" }, { "AnalogDelay/Time", "30" }, { "AnalogDelay/FB", "10.0" },
             { "AnalogDelay/HiDamp", "5.0" }, { "AnalogDelay/Mix", "20" }, { "AnalogDelay/MonoPingpong", "0" },
             { "RoomHall/OnOff", "0" }, { "RoomHall/Type", "Room" }, { "RoomHall/Decay", "10.0" },
             { "RoomHall/PreDelay", "5" }, { "RoomHall/Tone", "0.0" }, { "RoomHall/Mix", "20" },
             { "Plate/OnOff", "0" }, { "Plate/Decay", "10.0" }, { "Plate/PreDelay", "0" }, { "Plate/Tone", "0.0" },
             { "Plate/Mix", "20" }, { "Total/PatchLevel", "0" } };
}

// The counterpart for mastering, with the stereo control, the three bands and the limiter off.
Values neutralMastering()
{
    Values v { { "MonoSteCtl/OnOff", "0" }, { "MonoSteCtl/Type", "0" }, { "MonoSteCtl/InputAttenuate", "0" },
               { "MonoSteCtl/Intensity", "0" }, { "InputGain/InputGain", "0" },
               { "IsolatorLow/Frequency", "30" }, { "IsolatorMid/Frequency", "60" },
               { "MixerMid/LevelA", "100.0" }, { "MixerMid/LevelB", "100.0" }, { "MixerMid/PanA", "1" }, { "MixerMid/PanB", "1" },
               { "MixerLow/LevelA", "100.0" }, { "MixerLow/LevelB", "100.0" }, { "MixerLow/PanA", "1" }, { "MixerLow/PanB", "1" },
               { "Limiter/OnOff", "0" }, { "Limiter/Threshold", "0" }, { "Limiter/Ratio", "0" }, { "Limiter/Level", "0" } };

    // The bands differ only in their number, so their elements CompressorLimiter1 to
    // CompressorLimiter3 are filled alike.
    for (int n = 1; n <= 3; ++n)
    {
        const juce::String band = "CompressorLimiter" + juce::String (n) + "/";
        v[band + "OnOff"] = "0";
        v[band + "Type"] = "Compressor";
        for (int k = 1; k <= 5; ++k)
            v[band + "Pram_" + juce::String (k)] = "0";
    }

    return v;
}

// Turns flat paths into nested elements: "MixerMid/LevelA" with "50.0" becomes P, in it MixerMid,
// in it LevelA with the text 50.0.
void addPreset (juce::XmlElement& group, const Values& values)
{
    auto* preset = group.createNewChildElement ("P");

    for (auto& [path, text] : values)
    {
        auto* element = preset;
        for (auto& tag : juce::StringArray::fromTokens (path, "/", {}))
        {
            // An element that is already there is used again. LevelA and LevelB thus share one
            // MixerMid; a second MixerMid would split the stage's values over two elements.
            auto* child = element->getChildByName (tag);
            element = child != nullptr ? child : element->createNewChildElement (tag);
        }
        element->addTextElement (text);
    }
}

/** A resources folder with the stand-in libraries (but those left out) and presets written here. */
juce::File makeResources (const juce::String& name, const std::vector<Values>& reverbs, const std::vector<Values>& masterings,
                          const juce::StringArray& normalize, const juce::StringArray& leaveOut = {})
{
    // The resources get a folder of their own inside the scratch folder. The sound goes one level
    // up, so counting the files there sees only the sound and what the chain leaves behind.
    auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder (name).getChildFile ("resources");
    folder.createDirectory();

    for (int n = 1; n <= 8; ++n)
    {
        const juce::String library = "EFX" + juce::String (n);
        // A name in leaveOut gives a folder in which that library cannot be found.
        if (! leaveOut.contains (library))
            juce::File (FAKE_FX_DIR).getChildFile (library + ".so").copyFileTo (folder.getChildFile (library + ".so"));
    }

    // The position of a preset within its group is the index that a Selection refers to. An empty
    // vector leaves a group without presets.
    juce::XmlElement root ("Presets");
    auto* reverb = root.createNewChildElement ("Reverb");
    auto* mastering = root.createNewChildElement ("Mastering");
    auto* norm = root.createNewChildElement ("Normalize");
    for (auto& v : reverbs)
        addPreset (*reverb, v);
    for (auto& v : masterings)
        addPreset (*mastering, v);
    for (auto& level : normalize)
        norm->createNewChildElement ("L")->addTextElement (level);

    root.writeTo (folder.getChildFile ("PresetEFX.jml"));
    return folder;
}

// Depends on the tests being started in the directory that holds the resources folder.
juce::File shippedResources()
{
    return juce::File::getCurrentWorkingDirectory().getChildFile ("resources");
}

juce::File inputFile (const juce::File& resources, const Sound& sound)
{
    auto file = resources.getParentDirectory().getChildFile ("sound.wav");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a file.
    EXPECT_TRUE (write (file, sound));
    return file;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** What the chain gives for a sample scaled by k before the fade, at the file's depth. */
int throughChain (int sample, double k, int bits)
{
    // The limit comes before the conversion to int, where a value out of range would be undefined:
    // a sample of 1500000000 with k = 2 gives 3000000000 and is held at 2147483647.
    const double v = juce::jlimit (-2147483648.0, 2147483647.0, sample / 2147483647.0 * k * 2147483647.0);
    return quantise ((int) v, bits);
}

/** Checks every frame against a factor per channel, the last tenth of a second faded on top. */
void expectScaled (const Sound& in, const Sound& out, double kLeft, double kRight, int tolerance)
{
    ASSERT_EQ (out.length(), in.length());
    // At 44100 Hz the fade takes 4410 frames, so 6000 frames fade from frame 1590 on. A shorter
    // file is faded from its first frame.
    const auto fade = (juce::int64) (in.sampleRate * 0.1);
    const auto fadeStart = in.length() - juce::jmin (fade, in.length());

    for (size_t c = 0; c < in.channels.size(); ++c)
        for (juce::int64 i = 0; i < in.length(); ++i)
        {
            // The sample is rounded to the file's depth before the fade and again after it. A
            // single rounding at the end could differ by a step, which the checks with tolerance 0
            // would report. A mono file uses kLeft alone.
            int expected = throughChain (in.channels[c][(size_t) i], c == 0 ? kLeft : kRight, out.bitsPerSample);
            if (i >= fadeStart)
            {
                // r falls in a straight line from 1 at the start of the fade and is then squared:
                // halfway r is 0.5 and the factor 0.25. The last frame keeps a small factor above
                // 0.
                const double r = 1.0 - (double) (i - fadeStart) / (double) (in.length() - fadeStart);
                const double factor = r * r;
                expected = quantise ((int) (expected * factor), out.bitsPerSample);
            }
            ASSERT_NEAR (out.channels[c][(size_t) i], expected, tolerance) << "channel " << c << " frame " << i;
        }
}

// The log is shared by the tests in this program, so a check has to compare lengths or delete the
// log first.
juce::String errorLogText()
{
    return juce::File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log").loadFileAsString();
}

// Must be created before the chain runs, because the fake libraries learn the log's path from the
// environment variable set here. The destructor clears it, so that later tests do not write to
// this log.
struct CloseLog
{
    CloseLog()
    {
        file = FerrovelTest::TestEnvironment::get().makeScratchFolder ("chain-closelog").getChildFile ("log.txt");
        setenv ("FV_FAKE_FX_LOG", file.getFullPathName().toRawUTF8(), 1);
    }
    ~CloseLog() { unsetenv ("FV_FAKE_FX_LOG"); }

    juce::StringArray lines (const juce::String& library) const
    {
        juce::StringArray all, matching;
        all.addLines (file.loadFileAsString());
        // A line starts with the library's name, a space and the parameters. The space in the
        // comparison makes the whole name count, not just its beginning.
        for (auto& line : all)
            if (line.startsWith (library + " "))
                matching.add (line);
        return matching;
    }

    juce::File file;
};
} // namespace

TEST (EffectChain, NeutralShippedPresetsLeaveTheSoundButTheFade)
{
    auto scratch = FerrovelTest::TestEnvironment::get().makeScratchFolder ("chain-neutral");
    auto file = scratch.getChildFile ("sound.wav");
    // 6000 frames are three blocks of 2000, and the first 1590 lie before the fade, so both
    // unfaded and faded frames are compared.
    auto sound = ramp (6000, 44100.0, 24);
    ASSERT_TRUE (write (file, sound));

    // An empty Selection takes entry 0 of every group. The tolerance of 0 below demands that the
    // unchanged part comes back exactly.
    ASSERT_TRUE (EffectChain (shippedResources()).run (file.getFullPathName(), false, {}));

    expectScaled (sound, read (file), 1.0, 1.0, 0);
    EXPECT_EQ (scratch.getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary file left
}

TEST (EffectChain, PatchLevelScalesEverySample)
{
    auto reverb = neutralReverb();
    reverb["Total/PatchLevel"] = "-6";
    auto resources = makeResources ("chain-patch", { reverb }, { neutralMastering() }, { "off" });
    auto sound = ramp (4500, 48000.0, 24);
    auto file = inputFile (resources, sound);

    ASSERT_TRUE (EffectChain (resources).run (file.getFullPathName(), false, {}));

    // The level is in decibels of amplitude, hence the division by 20: -6 dB is about 0.501,
    // roughly half.
    const double gain = std::pow (10.0, -6.0 / 20.0);
    EXPECT_NEAR (gain, 0.5011872, 1.0e-7);
    expectScaled (sound, read (file), gain, gain, 0);
}

TEST (EffectChain, RoutesTheThreeBandsAndTheSerialStages)
{
    auto reverb = neutralReverb();
    // The preset numbers reach the stages divided by 100: Time 5 becomes 0.05 and a factor of
    // 1.05, Decay 20.0 a factor of 1.2.
    reverb["AnalogDelay/OnOff"] = "1";
    reverb["AnalogDelay/Time"] = "5";
    reverb["RoomHall/OnOff"] = "1";
    reverb["RoomHall/Type"] = "room"; // only "Room" selects EFX8
    reverb["RoomHall/Decay"] = "20.0";
    reverb["Total/PatchLevel"] = "-3";

    auto mastering = neutralMastering();
    // 6 dB multiplies by about 1.995. It only takes effect because the bands are switched on
    // below.
    mastering["InputGain/InputGain"] = "6";
    // One gain per band, giving the factors 1.1, 1.2 and 1.3, so that swapped bands would change
    // the result.
    const char* gains[] = { "10", "20", "30" };
    for (int n = 0; n < 3; ++n)
    {
        const juce::String band = "CompressorLimiter" + juce::String (n + 1) + "/";
        mastering[band + "OnOff"] = "1";
        mastering[band + "Pram_1"] = gains[n];
    }
    mastering["CompressorLimiter3/Type"] = "Limiter";
    // A value the band limiter has to ignore; if it were used, the log would show 0.4000 in place
    // of 0.0750.
    mastering["CompressorLimiter3/Pram_3"] = "40,0";
    // Decimal commas must be read like points: 7,5 reaches the library as 0.0750, and PanB 0,3
    // further down as 0.3.
    mastering["CompressorLimiter3/Pram_5"] = "7,5";
    mastering["MixerMid/LevelA"] = "50.0";
    mastering["MixerMid/LevelB"] = "80.0";
    mastering["MixerLow/LevelA"] = "90.0";
    mastering["MixerLow/LevelB"] = "40.0";
    mastering["MixerLow/PanA"] = "0.6";
    mastering["MixerLow/PanB"] = "0,3";
    mastering["Limiter/OnOff"] = "1";
    mastering["Limiter/Threshold"] = "10.0";

    // Entry 0 is neutral in both groups, so a chain that ignored the selection would return the
    // sound without these gains.
    auto resources = makeResources ("chain-routing", { neutralReverb(), reverb }, { neutralMastering(), mastering }, { "off" });
    auto sound = ramp (4100, 44100.0, 24);
    auto file = inputFile (resources, sound);
    CloseLog log;

    EffectChain::Selection selection;
    selection.reverb = 1;
    selection.mastering = 1;
    ASSERT_TRUE (EffectChain (resources).run (file.getFullPathName(), false, selection));

    // The stand-ins: a splitter gives share x its first input first and (1 - share) x it second; a
    // stage that is on scales by 1 + its parameter 1; a mixer gives levelA a + levelB b first and
    // panA a + panB b second.
    const double inputGain = std::pow (10.0, 6.0 / 20.0), outputGain = std::pow (10.0, -3.0 / 20.0);
    // The isolators keep their neutral frequencies 30 and 60, which the splitters receive as 0.3
    // and 0.6.
    const double lowShare = 0.3, midShare = 0.6;                                 // IsolatorLow, IsolatorMid
    const double band1 = 1.1, band2 = 1.2, band3 = 1.3;                          // the bands' Pram_1
    const double midLevelA = 0.5, midLevelB = 0.8;                               // MixerMid
    const double lowLevelA = 0.9, lowLevelB = 0.4, lowPanA = 0.6, lowPanB = 0.3; // MixerLow
    const double limiter = 1.1, delay = 1.05, roomHall = 1.2;                    // the serial stages

    // A side's mid mixer, first output, per unit of that side's input: the low splitter's first
    // part, split again, band stage 3 on the first part and band stage 2 on the second. The left and
    // right sides come to the same factor: both mid mixers take the MixerMid values, and each side's
    // splitters see only that side's input.
    const double midPath = lowShare * (midLevelA * band3 * midShare + midLevelB * band2 * (1.0 - midShare));
    // A side's low splitter, second output, through band stage 1.
    const double lowPath = band1 * (1.0 - lowShare);

    // The section gives the left low mixer's first output (the levels) and the right one's second
    // (the pans); the serial stages and the output gain follow.
    const double serial = limiter * delay * roomHall * outputGain;
    // In numbers: midPath is 0.3 x (0.39 + 0.384) = 0.2322 and lowPath 1.1 x 0.7 = 0.77. Left
    // mixes to 0.9 x 0.2322 + 0.4 x 0.77 = 0.517, right to 0.6 x 0.2322 + 0.3 x 0.77 = 0.370. With
    // the serial stages and both gains, kLeft is about 1.012 and kRight about 0.725.
    const double kLeft = inputGain * (lowLevelA * midPath + lowLevelB * lowPath) * serial;
    const double kRight = inputGain * (lowPanA * midPath + lowPanB * lowPath) * serial;
    // 256 is one step of 24 bits in a 32-bit sample, which leaves room for the rounding inside the
    // stages.
    expectScaled (sound, read (file), kLeft, kRight, 256);

    // The type "room" does not match "Room", so the room stage comes from EFX3 and EFX8 is never
    // logged.
    EXPECT_EQ (log.lines ("EFX3").size(), 1);
    EXPECT_EQ (log.lines ("EFX8").size(), 0);
    // Each side has a low and a mid splitter and a low and a mid mixer, which makes four of each.
    EXPECT_EQ (log.lines ("EFX4").size(), 4);
    EXPECT_EQ (log.lines ("EFX6").size(), 4);
    // Bands 1 and 2 are compressors. Band 3 is a limiter and shares EFX5 with the serial limiter,
    // so two lines are expected there as well.
    EXPECT_EQ (log.lines ("EFX2").size(), 2);
    const auto limiters = log.lines ("EFX5");
    ASSERT_EQ (limiters.size(), 2);
    // The band limiter takes parameter 3 from Pram_5 and ignores Pram_3 and Pram_4.
    EXPECT_TRUE (limiters[0].contains (" 0.0750 0.0000 0.0000 sr=44100 bs=2000")
                 || limiters[1].contains (" 0.0750 0.0000 0.0000 sr=44100 bs=2000")) << limiters.joinIntoString ("\n");
}

TEST (EffectChain, EveryStageGetsItsPresetValues)
{
    // A distinct value everywhere (the stand-ins show v x 100), so that a value that reaches the
    // wrong stage or parameter shows.
    Values reverb { { "AnalogDelay/OnOff", "1" }, { "AnalogDelay/Time", "7" }, { "AnalogDelay/FB", "11,0" },
                    { "AnalogDelay/HiDamp", "12.0" }, { "AnalogDelay/Mix", "13" }, { "AnalogDelay/MonoPingpong", "1" },
                    { "RoomHall/OnOff", "1" }, { "RoomHall/Type", "Room" }, { "RoomHall/Decay", "21.0" },
                    { "RoomHall/PreDelay", "22" }, { "RoomHall/Tone", "23.0" }, { "RoomHall/Mix", "24" },
                    { "Plate/OnOff", "0" }, { "Plate/Decay", "31.0" }, { "Plate/PreDelay", "32" },
                    { "Plate/Tone", "33.0" }, { "Plate/Mix", "34" }, { "Total/PatchLevel", "-40" } };

    // InputGain and the patch level are plain gains, not stage parameters, so no row of the
    // expected table holds their -40.
    Values mastering { { "MonoSteCtl/OnOff", "0" }, { "InputGain/InputGain", "-40" },
                       { "IsolatorLow/Frequency", "41" }, { "IsolatorMid/Frequency", "42" },
                       { "MixerMid/LevelA", "81.0" }, { "MixerMid/LevelB", "82.0" }, { "MixerMid/PanA", "0.83" }, { "MixerMid/PanB", "0.84" },
                       { "MixerLow/LevelA", "85.0" }, { "MixerLow/LevelB", "86.0" }, { "MixerLow/PanA", "0.87" }, { "MixerLow/PanB", "0.88" },
                       { "Limiter/OnOff", "1" }, { "Limiter/Threshold", "91.0" }, { "Limiter/Ratio", "92" }, { "Limiter/Level", "93.0" } };
    // Band 2 is both the limiter and the one switched off, so its row below starts with 0.
    const char* types[] = { "Compressor", "Limiter", "Compressor" };
    const char* onOff[] = { "1", "0", "1" };
    for (int n = 1; n <= 3; ++n)
    {
        const juce::String band = "CompressorLimiter" + juce::String (n) + "/";
        mastering[band + "OnOff"] = onOff[n - 1];
        mastering[band + "Type"] = types[n - 1];
        // Tells band and parameter apart by number: band 2, Pram_5 gives 40 + 20 + 5 = 65, logged
        // as 0.65.
        for (int k = 1; k <= 5; ++k)
            mastering[band + "Pram_" + juce::String (k)] = juce::String (40 + n * 10 + k);
    }

    auto resources = makeResources ("chain-values", { reverb }, { mastering }, { "off" });
    auto file = inputFile (resources, ramp (2500, 44100.0, 16));
    CloseLog log;
    ASSERT_TRUE (EffectChain (resources).run (file.getFullPathName(), true, {}));

    // Parameters 0..5 of every stage of each library, in any order.
    using Row = std::vector<double>;
    // The first number of a row is the on/off switch, the others are preset values divided by 100,
    // except the pans, which pass as they are: LevelA 81.0 becomes .81, PanA 0.83 stays .83. A
    // stage that is off still gets its values, as the EFX7 row shows.
    const std::map<juce::String, std::vector<Row>> expected {
        { "EFX4", { { 1, .41, 0, 0, 0, 0 }, { 1, .41, 0, 0, 0, 0 }, { 1, .42, 0, 0, 0, 0 }, { 1, .42, 0, 0, 0, 0 } } },
        // Compressors take parameter 3 from Pram_3 and 4 from Pram_4; the band limiter 3 from Pram_5.
        { "EFX2", { { 1, .51, .52, .53, .54, 0 }, { 1, .71, .72, .73, .74, 0 } } },
        { "EFX5", { { 0, .61, .62, .65, 0, 0 }, { 1, .91, .92, .93, 0, 0 } } },
        { "EFX6", { { 1, .85, .86, .87, .88, 0 }, { 1, .85, .86, .87, .88, 0 },
                    { 1, .81, .82, .83, .84, 0 }, { 1, .81, .82, .83, .84, 0 } } },
        { "EFX1", { { 1, .07, .11, .12, .13, 1 } } },
        { "EFX8", { { 1, .21, .22, .23, .24, 0 } } },
        { "EFX3", {} },
        { "EFX7", { { 0, .31, .32, .33, .34, 0 } } } };

    for (auto& [library, rows] : expected)
    {
        auto lines = log.lines (library);
        // Equal counts, together with a line found for every row, leave no logged stage
        // unexplained.
        ASSERT_EQ ((size_t) lines.size(), rows.size()) << library;

        for (auto& row : rows)
        {
            // Integer searches stop half a display step early: within 0.0006 of the value.
            auto matches = [&row] (const juce::String& line)
            {
                // Token 0 is the library's name, so parameter k stands in token k + 1.
                auto tokens = juce::StringArray::fromTokens (line, " ", {});
                for (size_t k = 0; k < row.size(); ++k)
                    if (std::abs (tokens[(int) k + 1].getDoubleValue() - row[k]) > 0.0006)
                        return false;
                return tokens.contains ("sr=44100") && tokens.contains ("bs=2000");
            };
            // Without a match find_if gives the end, whose index equals the number of lines, and
            // the assertion below fails.
            const int at = (int) (std::find_if (lines.begin(), lines.end(), matches) - lines.begin());
            ASSERT_LT (at, lines.size()) << library << ": no stage with parameter 1 at " << row[1] << " among\n"
                                         << lines.joinIntoString ("\n");
            // A matched line is used up. Two equal rows, such as the two low mixers, therefore
            // need two lines in the log.
            lines.remove (at);
        }
    }
}

TEST (EffectChain, AMonoFileFeedsBothChannelsAndNoStageGetsMoreThanItsBlock)
{
    auto mastering = neutralMastering();
    mastering["MonoSteCtl/OnOff"] = "1";
    mastering["MonoSteCtl/Type"] = "0"; // each channel blended into the other
    mastering["MonoSteCtl/Intensity"] = "100";
    // Switches the band section on; its Pram_1 of 0 keeps the gain at 1.
    mastering["CompressorLimiter1/OnOff"] = "1";
    auto resources = makeResources ("chain-mono", { neutralReverb() }, { mastering }, { "off" });
    auto sound = ramp (5000, 44100.0, 16, 1);
    auto file = inputFile (resources, sound);
    CloseLog log;

    ASSERT_TRUE (EffectChain (resources).run (file.getFullPathName(), false, {}));

    // Left out = a + b x k with b the copy of a: twice the sound, as far as the searches reach.
    MonoSteCtl searcher;
    // The searches do not land exactly on 0 dB and 100 percent, so the expected factor is built
    // from the values they find and not from a plain 2.
    const double g = findAttenuationForDecibels (searcher, 0.0f), k = findIntensityForPercent (searcher, 100);
    // The band section is on, with unit gains: its splits sum back to what went in.
    expectScaled (sound, read (file), g * (1.0 + k), 0.0, 1 << 16);

    // Priming runs 4,800 frames a pass, blocks are 2,000: no stage is handed more than 2,000 at once.
    juce::StringArray lines;
    lines.addLines (log.file.loadFileAsString());
    lines.removeEmptyStrings();
    // Four splitters, four mixers, three bands, the limiter, the delay, the room stage and the
    // plate: each of the 15 stages writes one line.
    ASSERT_EQ (lines.size(), 15);
    for (auto& line : lines)
    {
        // A pass of 4800 frames has to be cut into 2000, 2000 and 800. A value of 0 would mean
        // that the stage never received a frame.
        const int most = line.fromLastOccurrenceOf ("most=", false, false).getIntValue();
        EXPECT_TRUE (most > 0 && most <= 2000) << line;
    }
}

TEST (EffectChain, BandsOffLeaveTheInputGainOut)
{
    auto mastering = neutralMastering();
    // The input gain belongs to the band section. With all three bands off the section is passed
    // by, so even "mute" changes nothing.
    mastering["InputGain/InputGain"] = "mute";
    // The only entry says -3 and the default selection is index 0. The level must still stay as it
    // is, so index 0 means no normalising whatever its text.
    auto resources = makeResources ("chain-mute", { neutralReverb() }, { mastering }, { "-3" });
    auto sound = ramp (3000, 44100.0, 16);
    auto file = inputFile (resources, sound);

    ASSERT_TRUE (EffectChain (resources).run (file.getFullPathName(), false, {}));

    // Not muted, and not normalised either.
    expectScaled (sound, read (file), 1.0, 1.0, 0);
}

TEST (EffectChain, AFailedCheckLeavesTheFileAsItWasAndLogsIt)
{
    // Types are compared with their capital letter, so this spelling is neither a compressor nor a
    // limiter.
    auto badType = neutralMastering();
    badType["CompressorLimiter2/Type"] = "compressor";

    struct Case { const char* name; std::vector<Values> masterings; juce::StringArray leaveOut; double rate; bool namesTaken; };
    // Each case fails for a different reason. EFX7 serves the plate, which is off in the preset,
    // so a library has to be present even when its stage is not in use.
    for (auto& c : { Case { "missing-library", { neutralMastering() }, { "EFX7" }, 96000.0, false },
                     Case { "bad-band-type", { badType }, {}, 96000.0, false },
                     Case { "missing-preset", {}, {}, 44100.0, false },
                     Case { "no-temporary-name", { neutralMastering() }, {}, 48000.0, true } })
    {
        auto resources = makeResources (juce::String ("chain-") + c.name, { neutralReverb() }, c.masterings, { "-1" }, c.leaveOut);
        auto file = inputFile (resources, ramp (2500, c.rate, 16));
        const auto before = bytesOf (file);
        // The sound alone, or the sound and the 10000 files created below.
        const int filesBefore = c.namesTaken ? 10001 : 1;
        // Takes the names tmp0 to tmp9999, which leaves the chain no free name for its temporary
        // file.
        for (int i = 0; c.namesTaken && i < 10000; ++i)
            file.getSiblingFile ("tmp" + juce::String (i)).create();
        // Taken before the run, since earlier tests and cases have already written to the same
        // log.
        const auto logBefore = errorLogText().length();

        EXPECT_FALSE (EffectChain (resources).run (file.getFullPathName(), false, {})) << c.name;
        EXPECT_EQ (bytesOf (file), before) << c.name;
        // An unchanged count shows that the failed run removed its temporary files, and did not
        // delete files that were there before.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), filesBefore) << c.name;
        EXPECT_GT (errorLogText().length(), logBefore) << c.name;
        EXPECT_TRUE (errorLogText().contains ("ModeEffect::applyEffectChain() : ERROR")) << c.name;
    }
}

TEST (EffectChain, AHostilePresetFileFailsTheChainWithItsLogLineAndNothingIsChanged)
{
    auto resources = makeResources ("chain-hostile-presets", { neutralReverb() }, { neutralMastering() }, { "off" });
    const auto presets = resources.getChildFile ("PresetEFX.jml");
    auto file = inputFile (resources, ramp (2500, 44100.0, 16));
    const auto before = bytesOf (file);

    // The table is built from the valid preset text and the size limit for data files. The valid
    // text is read once, before the first entry overwrites the file.
    for (const auto& hostile : MalformedXml::table (presets.loadFileAsString(), JXMLDocument::dataFileLimit))
    {
        SCOPED_TRACE (hostile.name);
        ASSERT_TRUE (MalformedXml::writeFile (presets, hostile.bytes));
        // With the old log gone, the line found below can only come from this entry.
        juce::File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log").deleteFile();

        EXPECT_FALSE (EffectChain (resources).run (file.getFullPathName(), false, {}));
        EXPECT_EQ (bytesOf (file), before);
        // 0/0/0 are the three indices of the default selection.
        EXPECT_TRUE (errorLogText().contains ("ModeEffect::applyEffectChain() : ERROR cannot read the presets 0/0/0"));
        // The preset file is input only; a failed read must not repair or replace it.
        EXPECT_TRUE (MalformedXml::fileHolds (presets, hostile.bytes));
    }
}

TEST (EffectChain, RefusesWhatItCannotReadUnchanged)
{
    auto resources = makeResources ("chain-refuse", { neutralReverb() }, { neutralMastering() }, { "off" });
    auto folder = resources.getParentDirectory();

    auto surround = ramp (2000, 44100.0, 16);
    // Doubles the two channels to four, more than the chain takes.
    surround.channels.push_back (surround.channels[0]);
    surround.channels.push_back (surround.channels[1]);
    auto four = folder.getChildFile ("four.wav");
    ASSERT_TRUE (write (four, surround));
    auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("not audio");

    // Cut short: its header announces frames the file does not hold.
    auto cut = folder.getChildFile ("cut.wav");
    ASSERT_TRUE (write (cut, ramp (4000, 44100.0, 16)));
    juce::MemoryBlock bytes;
    cut.loadFileAsData (bytes);
    // Keeps the first half of the bytes and with it the header, which still states 4000 frames.
    cut.replaceWithData (bytes.getData(), bytes.getSize() / 2);

    for (auto& file : { four, text, cut })
    {
        const auto before = bytesOf (file);
        EXPECT_FALSE (EffectChain (resources).run (file.getFullPathName(), false, {}));
        EXPECT_EQ (bytesOf (file), before);
    }
}

TEST (EffectChain, HighRatesComeOutAt44100)
{
    auto resources = makeResources ("chain-96k", { neutralReverb() }, { neutralMastering() }, { "off" });

    // 48000 Hz is kept in other tests, so 48001 lies just above the highest rate that is left
    // alone.
    for (double rate : { 96000.0, 48001.0 })
    {
        auto sound = ramp (2500, rate, 24);
        auto file = inputFile (resources, sound);

        ASSERT_TRUE (EffectChain (resources).run (file.getFullPathName(), false, {})) << rate;

        auto out = read (file);
        EXPECT_EQ (out.sampleRate, 44100.0);
        // Each block is converted and rounded down by itself. At 96000 Hz the 2500 frames give 459
        // + 459 + 229 = 1147, one less than the 1148 of a single conversion.
        juce::int64 expectedLength = 0;
        for (int m : { 1000, 1000, 500 })
            expectedLength += (int) (44100.0 / rate * m);
        EXPECT_EQ (out.length(), expectedLength) << rate;

        // Output frame 1 is input frame trunc (rate / 44100 x 1) of the first block; the whole file is faded.
        const double r = 1.0 - 1.0 / (double) out.length();
        // The output is shorter than the 4410 frames of a fade, so the fade starts at frame 0 and
        // frame 1 already has a factor below 1.
        const double factor = r * r;
        // At 96000 Hz output frame 1 is input frame 2, as 96000 / 44100 is 2.18; at 48001 Hz it is
        // input frame 1. Frames are picked, not interpolated.
        EXPECT_EQ (out.channels[0][1], quantise ((int) (sound.channels[0][(size_t) (rate / 44100.0)] * factor), 24)) << rate;
        EXPECT_EQ (resources.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}

TEST (EffectChain, LengthsChannelsAndDepth)
{
    auto resources = makeResources ("chain-lengths", { neutralReverb() }, { neutralMastering() }, { "off" });

    struct Case { int frames, channels, bits, soundBits, expectedBits; double rate; };
    // 2001 and 1999 frames lie one beyond and one short of a block of 2000, and 0 is an empty
    // file. A soundBits of 0 keeps the file's depth, while 24 turns a 16-bit file into a 24-bit
    // one.
    for (auto c : { Case { 2001, 2, 16, 0, 16, 44100.0 }, Case { 1999, 1, 16, 0, 16, 48000.0 },
                    Case { 0, 2, 16, 0, 16, 44100.0 }, Case { 3000, 2, 16, 24, 24, 48000.0 } })
    {
        auto sound = ramp (c.frames, c.rate, c.bits, c.channels);
        auto file = inputFile (resources, sound);
        EffectChain::Selection selection;
        selection.soundBitsPerSample = c.soundBits;

        ASSERT_TRUE (EffectChain (resources).run (file.getFullPathName(), true, selection)) << c.frames;

        auto out = read (file);
        EXPECT_EQ (out.bitsPerSample, c.expectedBits);
        EXPECT_EQ (out.channels.size(), (size_t) c.channels);
        // The expectation is rounded at the output's depth, so the last case checks the fade with
        // 24-bit steps.
        expectScaled (sound, out, 1.0, 1.0, 0);
    }
}

TEST (EffectChain, NormalisesUnlessSkippedOrSilent)
{
    auto resources = makeResources ("chain-normalise", { neutralReverb() }, { neutralMastering() }, { "off", "-3", "Off" });

    struct Case { int normalize; bool skip; double expectedPeakDb; };
    // Entry 2 reads "Off" and still raises the peak to 0 dB: away from index 0, a text that is no
    // number counts as 0. The skipped case keeps the ramp's own peak of 10000 x 256, about -58.5
    // dB.
    for (auto c : { Case { 1, false, -3.0 }, Case { 2, false, 0.0 }, Case { 1, true, 20.0 * std::log10 (10000.0 * 256.0 / 2147483647.0) } })
    {
        auto file = inputFile (resources, ramp (6000, 44100.0, 24));
        EffectChain::Selection selection;
        selection.normalize = c.normalize;
        ASSERT_TRUE (EffectChain (resources).run (file.getFullPathName(), c.skip, selection));

        auto out = read (file);
        // 64 bits wide, because the absolute value of the lowest int does not fit in an int.
        juce::int64 peak = 0;
        for (auto& channel : out.channels)
            for (int s : channel)
                peak = juce::jmax (peak, std::abs ((juce::int64) s));
        EXPECT_NEAR (20.0 * std::log10 ((double) peak / 2147483647.0), c.expectedPeakDb, 0.01) << c.normalize << c.skip;
    }

    // Silence has a peak of 0, from which no gain can be worked out, so the samples must come back
    // as zeros.
    Sound silence;
    silence.channels = { std::vector<int> (3000, 0), std::vector<int> (3000, 0) };
    auto file = inputFile (resources, silence);
    EffectChain::Selection selection;
    selection.normalize = 1;
    ASSERT_TRUE (EffectChain (resources).run (file.getFullPathName(), false, selection));
    EXPECT_EQ (read (file).channels, silence.channels);
}

TEST (EffectChain, TheEffectModeRunsItWithTheShippedPresetsAndSaysWhetherItWorked)
{
    auto scratch = FerrovelTest::TestEnvironment::get().makeScratchFolder ("chain-mode");
    auto sound = ramp (3000, 48000.0, 16);
    auto file = scratch.getChildFile ("sound.wav");
    ASSERT_TRUE (write (file, sound));
    auto text = scratch.getChildFile ("text.wav");
    text.replaceWithText ("not audio");

    // No resources folder is passed here, so the mode has to find the shipped one by itself.
    ModeEffect mode;
    EXPECT_TRUE (mode.applyEffectChain (file.getFullPathName(), false));
    expectScaled (sound, read (file), 1.0, 1.0, 0);

    EXPECT_FALSE (mode.applyEffectChain (text.getFullPathName(), false));
    EXPECT_EQ (text.loadFileAsString(), "not audio");
}

TEST (EffectChain, EveryShippedMenuEntryProcessesTheSound)
{
    // A tone burst, then silence in which the reverbs and the delay leave their tails.
    Sound burst;
    burst.sampleRate = 44100.0;
    burst.bitsPerSample = 16;
    burst.channels.assign (2, std::vector<int> (22050, 0));
    // 8820 frames are 0.2 s of the 0.5 s sound. The cast cuts to a whole 16-bit value before the
    // shift into the upper half of the int, so writing the file loses nothing and an untouched run
    // compares equal.
    for (int i = 0; i < 8820; ++i)
        for (auto& channel : burst.channels)
            channel[(size_t) i] = (int) (0.5 * std::sin (2.0 * M_PI * 440.0 * i / 44100.0) * 32767.0) * 65536;

    auto scratch = FerrovelTest::TestEnvironment::get().makeScratchFolder ("chain-shipped");
    auto file = scratch.getChildFile ("sound.wav");
    const int reverbs = 5, masterings = 6; // the entries of the effect mode's menus

    for (int r = 0; r < reverbs; ++r)
        for (int m = 0; m < masterings; ++m)
        {
            // Written anew for each pair, since the previous run replaced the sound with its
            // result.
            ASSERT_TRUE (write (file, burst));
            EffectChain::Selection selection;
            selection.reverb = r;
            selection.mastering = m;
            // Normalising is skipped, as its gain would change the burst and scale the tail in
            // every run.
            ASSERT_TRUE (EffectChain (shippedResources()).run (file.getFullPathName(), true, selection)) << r << "/" << m;

            auto out = read (file);
            ASSERT_EQ (out.length(), burst.length());
            double tail = 0.0;
            bool changed = false;
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < (size_t) out.length(); ++i)
                {
                    // The fade begins at 22050 - 4410 = 17640. Later frames differ even in a
                    // neutral run and must not count as a change.
                    changed = changed || (i < 17640 && out.channels[c][i] != burst.channels[c][i]);
                    // The burst ends at 8820 and 10 ms are 441 frames, hence 9261.
                    if (i >= 9261 && i < 17640) // from 10 ms after the burst, before the fade
                        tail += std::fabs ((double) out.channels[c][i]);
                }

            // Only the pair 0/0 leaves the burst as it was; each other pair has to alter at least
            // one sample.
            EXPECT_EQ (changed, r != 0 || m != 0) << r << "/" << m;
            // Only the reverbs and the delay ring on audibly; the crossovers' own ringing stays below
            // one step of 16 bits on average.
            const double steps = tail / (2.0 * (17640 - 9261)) / 65536.0;
            EXPECT_EQ (steps > 1.0, r != 0) << r << "/" << m << " tail " << steps;
        }
}
