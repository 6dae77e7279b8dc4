#include "platform/fonts/TextFont.h"
#include "platform/fonts/TypefaceNames.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/l10n/XmlPath.h"
#include "shell/settings/AppFolders.h"
#include "shell/widgets/FVLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int32 englishLocale = 1033, japaneseLocale = 1041;

/** A character no installed face has: the toolkit draws it with the face's missing glyph. */
constexpr juce_wchar unassigned = 0x10fffd;

/** The letters of text that the face the toolkit draws for font shows as its missing glyph (or not
    at all, when the toolkit has no such face). White space is drawn as no glyph at all. */
String lettersMissingIn (const Font& font, const String& text)
{
    const auto typeface = font.getTypefacePtr();
    Path missingGlyph;

    if (typeface == nullptr || ! typeface->getOutlineForGlyph ((int) unassigned, missingGlyph) || missingGlyph.isEmpty())
        return text;

    String missing;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        Path glyph;

        if (CharacterFunctions::isWhitespace (c))
            continue;

        if (! typeface->getOutlineForGlyph ((int) c, glyph) || glyph == missingGlyph)
            missing << String::charToString (c);
    }

    return missing;
}

/** The paths of the texts below start, each with its text. */
void collectTexts (const XmlElement& start, const String& prefix, StringPairArray& texts)
{
    for (auto* child : start.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto path = prefix.isEmpty() ? child->getTagName() : prefix + "/" + child->getTagName();

        const bool holdsOnlyText = std::none_of (child->getChildIterator().begin(), child->getChildIterator().end(),
                                                 [] (XmlElement* e) { return ! e->isTextElement(); });

        if (holdsOnlyText && child->getAllSubText().trim().isNotEmpty())
            texts.set (path, child->getAllSubText());

        collectTexts (*child, path, texts);
    }
}

/** Every text of the message file of a language, by path. */
StringPairArray messageTexts (int32 localeId)
{
    const LocalizeManager messages (localeId, File (getLanguageDataFilePath()));
    JXMLDocument document (File (messages.getMessageFilePath()), JXMLDocument::dataFileLimit);
    StringPairArray texts;

    if (auto* start = findElementByPath (document.getRootElement(), "Message"))
        collectTexts (*start, {}, texts);

    return texts;
}

const char* const fileNames[] = { "運動会.mov", "北京旅行.mov", "café été.mov", "Ölfeld 夏祭り.wav", "MOV_0001.mov" };
} // namespace

/** The edit mode's labels are set in "Arial" at 14 and show message texts (a Japanese "長さ"
    among them): the look gives a label the font its text needs. */
TEST (TextFont, LabelsInALatinFontShowEveryMessageTextOfBothLanguages)
{
    FVLookAndFeel look ("");
    Label label;
    label.setFont (Font ("Arial", 14.0f, Font::plain));

    for (const auto localeId : { englishLocale, japaneseLocale })
    {
        const auto texts = messageTexts (localeId);
        ASSERT_GT (texts.size(), 100) << localeId;

        for (const auto& text : texts.getAllValues())
        {
            label.setText (text, dontSendNotification);
            const auto font = look.getLabelFont (label);
            EXPECT_EQ (String(), lettersMissingIn (font, text)) << text << " in " << font.getTypefaceName();
            EXPECT_EQ (14.0f, font.getHeight()) << text;
        }
    }
}

/** File names on the tiles (the English thumbnail font) and in the player's title (Arial, bold):
    each letter shows, and a name the message file's font covers keeps that font. */
TEST (TextFont, FileNamesShowEveryLetterAndKeepTheMessageFontWhereItHasThem)
{
    const LocalizeManager english (englishLocale, File (getLanguageDataFilePath()));
    const auto tileFont = english.getFont ("Area/Work/Thumbnail/Guide").withHeight (11.0f);
    const Font titleFont ("Arial", 14.0f, Font::bold);

    for (const auto& font : { tileFont, titleFont })
    {
        for (const auto* name : fileNames)
        {
            const auto text = String::fromUTF8 (name);
            const auto chosen = fontForText (font, text);
            EXPECT_EQ (String(), lettersMissingIn (chosen, text)) << text << " in " << chosen.getTypefaceName();
            EXPECT_EQ (font.getHeight(), chosen.getHeight()) << text;
            EXPECT_EQ (font.getStyleFlags(), chosen.getStyleFlags()) << text;
        }
    }

    for (const auto* latin : { "café été.mov", "MOV_0001.mov" })
        EXPECT_EQ (tileFont.getTypefaceName(), fontForText (tileFont, String::fromUTF8 (latin)).getTypefaceName()) << latin;
}

TEST (TextFont, TooltipsShowEveryLetterOfAFileName)
{
    for (const auto* name : fileNames)
    {
        const auto text = String::fromUTF8 (name);
        const auto layout = FVLookAndFeel::createTooltipLayout (text, Colours::black);
        ASSERT_GT (layout.getNumLines(), 0) << text;

        for (auto* run : layout.getLine (0).runs)
            EXPECT_EQ (String(), lettersMissingIn (run->font, text.substring (run->stringRange.getStart(), run->stringRange.getEnd())))
                << text;
    }
}

TEST (TextFont, ATextNoFaceCoversStillGetsAnInstalledFaceAndEmptyTextKeepsTheFont)
{
    const Font font ("Arial", 12.0f, Font::plain);
    const auto chosen = fontForText (font, String::charToString (unassigned) + "abc");
    EXPECT_TRUE (Font::findAllTypefaceNames().contains (chosen.getTypefaceName())) << chosen.getTypefaceName();
    EXPECT_EQ (font, fontForText (font, {}));
}
/** A family that is not installed (the edit mode's and the player's "Arial") is looked for by its
    name: a text its stand-in has keeps the stand-in, not the default face. */
TEST (TextFont, AFamilyNotInstalledGivesItsStandInWhereThatHasTheLetters)
{
    for (const auto* text : { "0:00:00", "Length 0:00:03" })
        EXPECT_EQ (resolveTypefaceName ("Arial"), fontForText (Font ("Arial", 14.0f, Font::plain), text).getTypefaceName()) << text;
}
