// Fonts looked up by name among the installed fonts.
#include <Dravia/DRFont.h>
#include <Obrion/OBBase.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Needs Liberation Sans installed. The family name has a space and the PostScript name has none,
// and a lookup by either must find the same font.
TEST(DraviaFont, FindsLiberationSansByFamilyAndPostScriptName)
{
    DRFontRef font = DRFontCreateWithName("Liberation Sans");
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(DRFontGetFamilyName(font), "Liberation Sans");
    EXPECT_STREQ(DRFontGetPostScriptName(font), "LiberationSans");
    EXPECT_NE(std::string(DRFontGetFilePath(font)).find("LiberationSans"), std::string::npos);
    EXPECT_EQ(DRFontGetUnitsPerEm(font), 2048);
    EXPECT_GT(DRFontGetNumberOfGlyphs(font), 100u);
    EXPECT_EQ(OBGetTypeID(font), DRFontGetTypeID());
    DRFontRef again = DRFontCreateWithName("LiberationSans");
    ASSERT_NE(again, nullptr);
    // Compares with OBEqual and not by pointer, so the two lookups may return separate objects.
    // Each is released on its own.
    EXPECT_TRUE(OBEqual(font, again));
    DRFontRelease(again);
    DRFontRelease(font);
}

TEST(DraviaFont, ArialStandsForItsMetricReplacement)
{
    DRFontRef font = DRFontCreateWithName("Arial");
    ASSERT_NE(font, nullptr);
    // The font reports the family that was really found, not the name asked for.
    EXPECT_STREQ(DRFontGetFamilyName(font), "Liberation Sans");
    DRFontRelease(font);
}

TEST(DraviaFont, UnknownNamesGiveNoFont)
{
    // A failed lookup returns null, with no fallback font, so there is nothing to release.
    EXPECT_EQ(DRFontCreateWithName("No Such Font Family 12345"), nullptr);
    EXPECT_EQ(DRFontCreateWithName(""), nullptr);
    EXPECT_EQ(DRFontCreateWithName(nullptr), nullptr);
}

} // namespace
