#pragma once

#include <JuceHeader.h>

/** Which installed faces have glyphs for which characters, as fontconfig knows them.

    A face is named as the toolkit names it: a family and a style. The face the toolkit draws for
    them is the family's face of that style, else its plainest one ("Regular", "Roman", "Book",
    then bold, then italic faces); that is the face whose glyphs are looked at here. Control characters and white space need no glyph (the
    toolkit draws none for them). Faces' character
    sets are read once and remembered; any thread. */
namespace GlyphCoverage
{
/** The number of characters of text (those that need one) that have no glyph in the face.
    Every character counts as missing when fontconfig does not know the family. */
int countMissingGlyphs (const String& family, const String& style, const String& text);

/** The installed family nearest to family (in fontconfig's order of preference for it, its
    substitutions included) whose face of that style has glyphs for the most characters of text:
    the first that has them all, else the first that misses the fewest. Only families that the
    toolkit can draw are considered. Empty when there is none. */
String findNearestFamilyWithGlyphs (const String& family, const String& style, const String& text);
} // namespace GlyphCoverage
