#pragma once

#include <JuceHeader.h>

/** The font to draw text in, so that every letter of it shows.

    The toolkit draws a text in one face and on Linux puts no other face's glyph in place of one the
    face lacks: the missing letters come out as empty boxes. So every text goes through here on its
    way to the screen: the result is font itself when the face the toolkit draws for it has a glyph
    for every character of text, else font (same height, style and spacing) in the installed family
    nearest to its own that has the most of them (see GlyphCoverage). A font whose family is not
    installed thus also gets the family fontconfig puts in its place.

    Choices are remembered by face and text, so drawing the same text again costs a look-up. Any
    thread. */
Font fontForText (const Font& font, const String& text);
