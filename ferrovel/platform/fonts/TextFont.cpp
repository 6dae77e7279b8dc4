#include "platform/fonts/TextFont.h"

#include "platform/fonts/GlyphCoverage.h"

namespace
{
/** Families chosen so far, by the face asked for and the text. Cleared when it grows past a
    bound, so that a long session of changing texts (times, file names) keeps it small. */
struct ChosenFamilies
{
    static constexpr int maximumSize = 4096;

    CriticalSection lock;
    HashMap<String, String> families;

    String choose (const String& family, const String& style, const String& text)
    {
        const auto key = family + "\x1f" + style + "\x1f" + text;
        const ScopedLock scope (lock);

        if (families.contains (key))
            return families[key];

        if (families.size() >= maximumSize)
            families.clear();

        auto chosen = family;

        if (GlyphCoverage::countMissingGlyphs (family, style, text) > 0)
            if (auto nearest = GlyphCoverage::findNearestFamilyWithGlyphs (family, style, text); nearest.isNotEmpty())
                chosen = nearest;

        families.set (key, chosen);
        return chosen;
    }
};

ChosenFamilies& chosenFamilies()
{
    static ChosenFamilies chosen;
    return chosen;
}
} // namespace

Font fontForText (const Font& font, const String& text)
{
    if (text.isEmpty())
        return font;

    // The face the toolkit really draws: placeholder names and missing styles resolved. A family
    // it has no face of gives a nameless typeface; the name asked for then leads the search.
    const auto typeface = font.getTypefacePtr();
    const bool hasFace = typeface != nullptr && typeface->getName().isNotEmpty();
    const auto asked = hasFace ? typeface->getName() : font.getTypefaceName();
    const auto family = chosenFamilies().choose (asked, hasFace ? typeface->getStyle() : font.getTypefaceStyle(), text);

    if (hasFace && family == asked)
        return font;

    Font chosen (font);
    chosen.setTypefaceName (family);
    return chosen;
}
