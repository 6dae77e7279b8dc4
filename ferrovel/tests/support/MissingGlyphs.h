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
/** How many pixels of two pictures of one size differ: a text drawn with its letters against the
    same places drawn as empty boxes. */
inline int countDifferentPixels (const Image& a, const Image& b)
{
    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            different += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return different;
}
} // namespace FerrovelTest
