#pragma once

#include <JuceHeader.h>

namespace FerrovelTest
{
/** A character no installed face has: the toolkit draws it with the face's missing glyph. */
constexpr juce_wchar unassignedCharacter = 0x10fffd;

/** The letters of text that the face the toolkit draws for font shows as its missing glyph (or not
    at all, when the toolkit has no such face). White space is drawn as no glyph at all. */
inline String lettersMissingIn (const Font& font, const String& text)
{
    const auto typeface = font.getTypefacePtr();
    Path missingGlyph;

    if (typeface == nullptr || ! typeface->getOutlineForGlyph ((int) unassignedCharacter, missingGlyph)
        || missingGlyph.isEmpty())
        return text;

    String missing;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        Path glyph;

        if (! CharacterFunctions::isWhitespace (c)
            && (! typeface->getOutlineForGlyph ((int) c, glyph) || glyph == missingGlyph))
            missing << String::charToString (c);
    }

    return missing;
}
} // namespace FerrovelTest
