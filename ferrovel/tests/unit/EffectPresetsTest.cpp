/*
 * Checks how readEffectPresets turns an XML file and three positions (reverb, mastering,
 * normalize) into the fields of an EffectPresets. Each test writes its own small document with
 * writePresets, reads one preset of each group and compares the fields with the values in the
 * text. Tests of unusable values also read the error log in the settings folder, and delete it
 * before the read so that lines of earlier reads are not counted. Together they fix which input is
 * refused outright and which is replaced by a usable value and logged.
 */
#include "effects/EffectPresets.h"
#include "shell/settings/AppFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Every document gets the same file name, so documents that must exist side by side need different
// folder names. A failed write is reported here, but the file is returned all the same.
juce::File writePresets (const juce::String& name, const juce::String& text)
{
    auto file = FerrovelTest::TestEnvironment::get().makeScratchFolder (name).getChildFile ("PresetEFX.jml");
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

// Preset 1 of each group is the one looked at; preset 0 is there to prove the index counts elements only.
const char* const document = R"(<?xml version="1.0"?>
<Anything>
  <reverb>
    <First/>
    text between presets
    <Second>
      <analogdelay><ONOFF>1</ONOFF><Time>350</Time><FB>35,5</FB><Mix>30.0</Mix></analogdelay>
      <RoomHall><OnOff>0</OnOff><Type>room</Type><Decay> 2.5</Decay></RoomHall>
      <Total><PatchLevel>-6 dB</PatchLevel></Total>
    </Second>
  </reverb>
  <MASTERING>
    <First/>
    <Second>
      <InputGain><InputGain>mute</InputGain></InputGain>
      <CompressorLimiter2><OnOff>2</OnOff><Type>Limiter</Type><Pram_1>-12</Pram_1><Pram_5>3,0</Pram_5></CompressorLimiter2>
      <MixerLow><PanA>0,25</PanA></MixerLow>
    </Second>
  </MASTERING>
  <Normalize><L>off</L><L>Off</L><L>-3</L></Normalize>
</Anything>)";
} // namespace

// The document mixes upper and lower case in its tags and spells its numbers in several ways, so
// that one read covers the tag matching and the number parsing together.
TEST (EffectPresets, ValuesAreReadByTagPathIgnoringTheCaseOfTags)
{
    // Positions 1, 1, 0 choose the two Second elements and the "off" level. If the text between
    // the reverb presets counted as a node, position 1 would hit that text instead.
    auto file = writePresets ("presets-read", document);
    EffectPresets p;
    ASSERT_TRUE (readEffectPresets (file, 1, 1, 0, p));

    EXPECT_TRUE (p.delayOn);
    EXPECT_EQ (p.delayTime, 350);
    // A decimal comma counts as a point: "35,5" gives 35.5, as does "3,0" for pram5 and "0,25" for
    // panA.
    EXPECT_FLOAT_EQ (p.delayFeedback, 35.5f);
    EXPECT_FLOAT_EQ (p.delayMix, 30.0f);
    EXPECT_FLOAT_EQ (p.delayHiDamp, 0.0f); // missing
    EXPECT_FALSE (p.delayPingPong);        // missing
    EXPECT_FALSE (p.roomHallOn);
    EXPECT_EQ (p.roomHallType, "room");    // texts are kept as written
    // The text has a space before the number, which must not turn it into 0.
    EXPECT_FLOAT_EQ (p.roomHallDecay, 2.5f);
    EXPECT_FALSE (p.plateOn);              // a missing element
    // The unit behind the number is ignored, so "-6 dB" gives -6.
    EXPECT_EQ (p.patchLevel, -6);

    // The word "mute" is not a number; it has a level of its own.
    EXPECT_EQ (p.inputGain, EffectPresets::mutedInputGain);
    // The tags count the bands from 1 and the array from 0, so CompressorLimiter2 fills bands[1],
    // while bands[0] and bands[2] have no element and keep their defaults. The OnOff of 2 counts
    // as on, just as 1 does.
    EXPECT_FALSE (p.bands[0].on);
    EXPECT_TRUE (p.bands[1].on);
    EXPECT_EQ (p.bands[1].type, "Limiter");
    EXPECT_EQ (p.bands[1].pram1, -12);
    EXPECT_FLOAT_EQ (p.bands[1].pram5, 3.0f);
    EXPECT_TRUE (p.bands[2].type.isEmpty());
    EXPECT_FLOAT_EQ (p.mixerLow.panA, 0.25f);
    EXPECT_EQ (p.normalizeLevel, EffectPresets::noNormalize);
}

TEST (EffectPresets, NormalizeLevels)
{
    auto file = writePresets ("presets-normalize", document);

    struct Case { int index; int level; };
    // The three levels of the document in their order: "off", "Off" and "-3". Unlike tags, the
    // value is compared with its case, so "Off" gives level 0 and not noNormalize.
    for (auto c : { Case { 0, EffectPresets::noNormalize }, Case { 1, 0 }, Case { 2, -3 } })
    {
        EffectPresets p;
        ASSERT_TRUE (readEffectPresets (file, 1, 1, c.index, p)) << c.index;
        EXPECT_EQ (p.normalizeLevel, c.level) << c.index; // only "off" itself means no normalisation
    }
}

TEST (EffectPresets, MissingDocumentGroupOrPresetIsRefused)
{
    // The broken document never closes its root element. The one without a group is well formed
    // but has no Mastering, which must be refused even though the other two groups could be read.
    auto good = writePresets ("presets-good", document);
    auto broken = writePresets ("presets-broken", "<Anything><Reverb><P/></Reverb>");
    auto noGroup = writePresets ("presets-nogroup", "<Anything><Reverb><P/></Reverb><Normalize><L>off</L></Normalize></Anything>");

    struct Case { juce::File file; int reverb, mastering, normalize; };
    // The good document has two reverb, two mastering and three normalize entries, so 2, 2 and 3
    // are the first positions past each end; -1 lies before the start.
    for (auto& c : { Case { good.getSiblingFile ("absent.jml"), 0, 0, 0 }, Case { broken, 0, 0, 0 }, Case { noGroup, 0, 0, 0 },
                     Case { good, 2, 0, 0 }, Case { good, 0, 2, 0 }, Case { good, 0, 0, 3 }, Case { good, -1, 0, 0 } })
    {
        EffectPresets p;
        EXPECT_FALSE (readEffectPresets (c.file, c.reverb, c.mastering, c.normalize, p))
            << c.file.getFileName() << " " << c.reverb << "/" << c.mastering << "/" << c.normalize;
    }
}

TEST (EffectPresets, ValuesOutsideTheirRangeAreClampedAndLoggedOnceNamingPresetAndKey)
{
    // Position 1 of each group holds the values out of range, four in all. Position 0 holds none
    // and serves the quiet read at the end.
    auto file = writePresets ("presets-range", R"(<P>
  <Reverb><Quiet/><Preset name="Loud"><Total><PatchLevel>-300</PatchLevel></Total></Preset></Reverb>
  <Mastering><Plain/><Hot><InputGain><InputGain>2147483647</InputGain></InputGain><MixerMid><PanB>5</PanB></MixerMid></Hot></Mastering>
  <Normalize><L>off</L><L>12</L></Normalize>
</P>)");
    const auto log = File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log");
    log.deleteFile();

    EffectPresets p;
    ASSERT_TRUE (readEffectPresets (file, 1, 1, 1, p));
    // The largest int must end at the upper limit of 24 without overflowing on the way.
    EXPECT_EQ (p.inputGain, 24);
    // The patch level shares its lower limit with the input gain: -300 stops at mutedInputGain.
    EXPECT_EQ (p.patchLevel, EffectPresets::mutedInputGain);
    EXPECT_FLOAT_EQ (p.mixerMid.panB, 1.0f);
    // The highest normalize level is 0, so 12 is brought down to it.
    EXPECT_EQ (p.normalizeLevel, 0);

    // A preset is named by its "name" (as the shipped file names them) or else by its tag.
    struct Case { const char* preset; const char* key; };
    const Case cases[] {
        { "Mastering preset 1 (Hot)", "InputGain/InputGain = 2147483647" },
        { "Reverb preset 1 (Loud)", "Total/PatchLevel = -300" },
        { "Mastering preset 1 (Hot)", "MixerMid/PanB = 5" },
        { "Normalize preset 1 (L)", "= 12" },
    };
    // Other code may write to the same log, so the lines are filtered by the name of the reading
    // function before they are counted.
    StringArray lines;
    for (const auto& line : StringArray::fromLines (log.loadFileAsString()))
        if (line.contains ("readEffectPresets()"))
            lines.add (line);
    EXPECT_EQ (lines.size(), 4) << lines.joinIntoString ("\n");
    for (const auto& c : cases)
    {
        int found = 0;
        for (const auto& line : lines)
            found += line.contains (c.preset) && line.contains (c.key) ? 1 : 0;
        // Preset and key must stand in the same line, because "Mastering preset 1 (Hot)" occurs in
        // two of them and does not tell them apart alone.
        EXPECT_EQ (found, 1) << c.preset << " " << c.key;
    }

    // Values within their ranges log nothing.
    log.deleteFile();
    ASSERT_TRUE (readEffectPresets (file, 0, 0, 0, p));
    // With nothing logged the file may not exist at all; loadFileAsString then gives an empty
    // string, which passes.
    EXPECT_FALSE (log.loadFileAsString().contains ("readEffectPresets()"));
}

TEST (EffectPresets, ValuesThatAreNotFiniteNumbersTakeTheDefaultAndAreLoggedOnce)
{
    const auto log = File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log");

    // Pans are clamped to 0 .. 1 besides; the other values are searched for in the effects' displays.
    struct Case { const char* key; float EffectPresets::* reverbValue; float EffectPresets::Mixer::* mixerValue; };
    // Each key sets exactly one of the two member pointers. The one that is set tells both the
    // group to write the value into and the field to look at afterwards.
    const Case keys[] {
        { "MixerLow/PanA", nullptr, &EffectPresets::Mixer::panA },
        { "MixerLow/PanB", nullptr, &EffectPresets::Mixer::panB },
        { "MixerLow/LevelA", nullptr, &EffectPresets::Mixer::levelA },
        { "AnalogDelay/FB", &EffectPresets::delayFeedback, nullptr },
        { "Plate/Mix", &EffectPresets::plateMix, nullptr },
    };

    for (const auto* text : { "nan", "-nan", "NaN", "inf", "-inf" })
        for (const auto& c : keys)
        {
            SCOPED_TRACE (juce::String (c.key) + " = " + text);
            const juce::String group = c.mixerValue != nullptr ? "Mastering" : "Reverb";
            const auto path = juce::StringArray::fromTokens (c.key, "/", {});
            // For "Plate/Mix" and "nan" this gives <Plate><Mix>nan</Mix></Plate>.
            const auto value = "<" + path[0] + "><" + path[1] + ">" + text + "</" + path[1] + "></" + path[0] + ">";
            // Both groups are written each time, the other one with an empty preset, since a
            // document without one of them would be refused as a whole.
            const auto file = writePresets ("presets-nonfinite", "<File><Reverb><P>" + (group == "Reverb" ? value : juce::String())
                                                                   + "</P></Reverb><Mastering><P>" + (group == "Mastering" ? value : juce::String())
                                                                   + "</P></Mastering><Normalize><L>off</L></Normalize></File>");
            log.deleteFile();

            EffectPresets p;
            ASSERT_TRUE (readEffectPresets (file, 0, 0, 0, p));
            // NaN equals nothing, itself included, so a NaN that got through would fail this
            // comparison as surely as an infinity.
            EXPECT_EQ (c.mixerValue != nullptr ? p.mixerLow.*c.mixerValue : p.*c.reverbValue, 0.0f);

            const auto lines = juce::StringArray::fromLines (log.loadFileAsString());
            int logged = 0;
            for (const auto& line : lines)
                logged += line.contains ("readEffectPresets()") ? 1 : 0;
            // One line per value holds for the pans too, which have a range to be checked against
            // as well.
            EXPECT_EQ (logged, 1) << log.loadFileAsString();
            EXPECT_TRUE (log.loadFileAsString().contains (group + " preset 0 (P) " + c.key + " = " + text)) << log.loadFileAsString();
        }
}
