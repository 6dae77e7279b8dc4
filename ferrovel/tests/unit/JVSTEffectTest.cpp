#include "effects/ApplyGain.h"
#include "effects/DspLoader.h"
#include "effects/EffectHostCallback.h"
#include "effects/JVSTEffect.h"
#include "effects/ParseDecimalText.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <cstring>

namespace
{
juce::String bindingLibrary (const char* name)
{
    return juce::File (FAKE_FX_BINDING_DIR).getChildFile (name).getFullPathName();
}

/** Collects what the stand-in libraries write when their effects close. */
struct CloseLog
{
    CloseLog()
    {
        file = FerrovelTest::TestEnvironment::get().makeScratchFolder ("closelog").getChildFile ("log.txt");
        // The environment belongs to the whole process, so of two logs alive at once the later
        // one's path would replace the earlier one's.
        setenv ("FV_FAKE_FX_LOG", file.getFullPathName().toRawUTF8(), 1);
    }
    ~CloseLog() { unsetenv ("FV_FAKE_FX_LOG"); }

    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (file.loadFileAsString().trim());
        result.removeEmptyStrings();
        return result;
    }

    juce::File file;
};

// Gives the id of the bound effect, or 0 when nothing was bound. The id is copied out while the
// loader is still alive.
int32_t boundId (const juce::String& path)
{
    DspLoader loader (path);
    return loader.getEffect() != nullptr ? loader.getEffect()->getAeffect()->uniqueID : 0;
}
} // namespace

TEST (DspLibraryHost, BindsThroughEitherEntryName)
{
    EXPECT_EQ (boundId (bindingLibrary ("getinterfaceOnly")), 0x46616B65 + 1);
    EXPECT_EQ (boundId (bindingLibrary ("bothEntries")), 0x46616B65);
    // The same library named with its extension must give the same effect, so both spellings of a
    // path have to work.
    EXPECT_EQ (boundId (bindingLibrary ("bothEntries") + ".so"), 0x46616B65);
    EXPECT_TRUE (isTimerResolutionRaised());
}

TEST (DspLibraryHost, ALibraryThatCannotBeBoundGivesAStageThatDoesNothing)
{
    for (auto* name : { "badMagic", "throwingEntry", "noEntry", "missingLibrary" })
    {
        JVSTEffect stage (bindingLibrary (name), 2000, 44100.0);
        EXPECT_FALSE (stage.hasEffect()) << name;
        EXPECT_EQ (stage.getNumParameters(), 0) << name;
        EXPECT_EQ (stage.getLibraryName(), name);

        double left[3] = { 0.1, 0.2, 0.3 }, right[3] = { -0.1, -0.2, -0.3 };
        double* io[] = { left, right };
        // Input and output are the same buffers, so a stage without an effect must leave the
        // samples exactly as they were.
        stage.process (3, io, io);
        stage.setParameter (0, 0.5);
        EXPECT_EQ (left[2], 0.3);
        EXPECT_EQ (right[0], -0.1);
        EXPECT_EQ (stage.findValueForInt (0, 3), 0.0f);
    }

    // A file that is not a library at all.
    auto bogus = FerrovelTest::TestEnvironment::get().makeScratchFolder ("bogus").getChildFile ("EFX1");
    bogus.replaceWithText ("not a library");
    EXPECT_FALSE (JVSTEffect (bogus.getFullPathName(), 2000, 44100.0).hasEffect());
}

TEST (DspLibraryHost, StagesGetEffectsOfTheirOwnAndCloseThem)
{
    // Declared outside the block so that it outlives both stages: their lines are written on
    // closing, and its destructor removes the variable.
    CloseLog log;
    {
        JVSTEffect first (bindingLibrary ("bothEntries"), 2000, 48000.0);
        JVSTEffect second (bindingLibrary ("bothEntries"), 2000, 48000.0);
        ASSERT_TRUE (first.hasEffect());
        EXPECT_EQ (first.getNumParameters(), 6);

        first.setParameter (1, 0.25);
        first.setParameter (6, 0.75);  // equal to the count: ignored
        first.setParameter (-1, 0.75); // ignored
        second.setParameter (5, 0.5);

        double left[5] = { 1, 1, 1, 1, 1 }, right[5] = { 2, 2, 2, 2, 2 };
        double* io[] = { left, right };
        first.process (5, io, io);
        EXPECT_DOUBLE_EQ (left[4], 1.25);
        EXPECT_DOUBLE_EQ (right[0], 2.5);
    }

    auto lines = log.lines();
    ASSERT_EQ (lines.size(), 2);
    // Destroyed in reverse order of construction.
    EXPECT_EQ (lines[1], "bothEntries 1.0000 0.2500 0.0000 0.0000 0.0000 0.0000 sr=48000 bs=2000 most=5");
    // The second stage set only parameter 5 and processed nothing, hence most=0, while the first
    // handled one block of five samples. Neither line shows the other's values, nor the 0.75 sent
    // to indexes 6 and -1.
    EXPECT_EQ (lines[0], "bothEntries 1.0000 0.0000 0.0000 0.0000 0.0000 0.5000 sr=48000 bs=2000 most=0");
}

// A search goes from a displayed number back to a parameter value between 0 and 1. Asked for 25,
// it lands near 0.2495 rather than 0.25, because 0.2495 x 100 = 24.95 is about where one decimal
// starts to read 25.0. Targets beyond the display, such as 150 or -3, end at the nearer limit, 1
// or 0.
TEST (DspLibraryHost, DisplaySearches)
{
    JVSTEffect stage (bindingLibrary ("bothEntries"), 2000, 44100.0);
    ASSERT_TRUE (stage.hasEffect());

    // The stand-in shows v x 100 with one decimal.
    EXPECT_NEAR (stage.findValueForInt (1, 25), 0.2495f, 0.00011f);
    EXPECT_NEAR (stage.findValueForFloat (1, 12.5f), 0.125f, 0.0011f);
    EXPECT_NEAR (stage.findValueForFloat (2, parseDecimalText ("12,5")), 0.125f, 0.0011f);
    EXPECT_EQ (stage.findValueForFloat (1, 150.0f), 1.0f);
    EXPECT_EQ (stage.findValueForInt (1, 150), 1.0f);
    EXPECT_NEAR (stage.findValueForFloat (1, -3.0f), 0.0f, 1.0e-6f);
}

TEST (DspLibraryHost, ALibraryIsCalledInTheDefaultFloatingPointStateAndCannotChangeOurs)
{
    JVSTEffect stage (bindingLibrary ("fpuMeddler"), 2000, 44100.0);
    ASSERT_TRUE (stage.hasEffect());

    double left[2] = {}, right[2] = {};
    double* io[] = { left, right };
    // The caller's own rounding does not survive the call: process() is entered with FE_DOWNWARD
    // and must return with FE_TONEAREST.
    std::fesetround (FE_DOWNWARD);
    stage.process (2, io, io);
    // Taken before the rounding is reset by hand, which would otherwise hide what the call left
    // behind.
    const int after = std::fegetround();
    std::fesetround (FE_TONEAREST);

    EXPECT_EQ (left[0], (double) FE_TONEAREST); // what the library found
    EXPECT_EQ (after, FE_TONEAREST);             // what it left to us
}

TEST (DspLibraryHost, HostCallbackAnswers)
{
    char text[64];
    // With no zero byte in the buffer beforehand, the string comparison passes only if the
    // callback writes the terminator too.
    std::memset (text, 'x', sizeof (text));
    EXPECT_EQ (effectHostCallback (nullptr, 1, 0, 0, nullptr, 0), 0x2400);
    EXPECT_EQ (effectHostCallback (nullptr, 2, 0, 0, nullptr, 0), 0);
    EXPECT_EQ (effectHostCallback (nullptr, 24, 0, 0, nullptr, 0), 1);
    EXPECT_EQ (effectHostCallback (nullptr, 34, 0, 0, nullptr, 0), 1);
    EXPECT_EQ (effectHostCallback (nullptr, 33, 0, 0, text, 0), 0);
    EXPECT_STREQ (text, "Ferrovel");
    EXPECT_EQ (effectHostCallback (nullptr, 99, 0, 0, nullptr, 0), 0);

    auto* timeInfo = (const unsigned char*) effectHostCallback (nullptr, 7, 0, 0, nullptr, 0);
    ASSERT_NE (timeInfo, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (timeInfo[i], 0);

    char exact[] = "sendVstTimeInfo", lower[] = "sendvsttimeinfo", shell[] = "shellCategory";
    EXPECT_EQ (effectHostCallback (nullptr, 37, 0, 0, exact, 0), 1);
    EXPECT_EQ (effectHostCallback (nullptr, 37, 0, 0, shell, 0), 1);
    // Names are matched by case, so the lower-case spelling gets 0, as does a null text.
    EXPECT_EQ (effectHostCallback (nullptr, 37, 0, 0, lower, 0), 0);
    EXPECT_EQ (effectHostCallback (nullptr, 37, 0, 0, nullptr, 0), 0);
}

TEST (DspLibraryHost, ApplyGainInPlaceAndApart)
{
    double l[7] = { 1, 2, 3, 4, 5, 6, 7 }, r[7] = { -1, -2, -3, -4, -5, -6, -7 };
    double ol[7], orr[7];
    applyGain (0.5, l, r, ol, orr, 7);
    EXPECT_EQ (ol[6], 3.5);
    EXPECT_EQ (orr[4], -2.5);
    // In place, the inputs are overwritten: 6 x 2 = 12. That result also needs the first call to
    // have left l and r untouched.
    applyGain (2.0, l, r, l, r, 7);
    EXPECT_EQ (l[5], 12.0);
    EXPECT_EQ (r[6], -14.0);
}

TEST (ParseDecimalText, ReadsEitherSeparator)
{
    // Text without a number gives 0. In "-0.3" the whole part is zero, so the sign must not be
    // lost with it.
    struct Case { const char* text; float expected; };
    for (auto c : { Case { "0.5", 0.5f }, Case { "0,5", 0.5f }, Case { "-1,25", -1.25f }, Case { "12", 12.0f },
                    Case { "", 0.0f }, Case { "-0.3", -0.3f }, Case { "abc", 0.0f } })
        EXPECT_EQ (parseDecimalText (c.text), c.expected) << c.text;
}
