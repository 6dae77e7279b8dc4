/*
 * Counts the characters of a text that a face lacks, and walks fontconfig's sorted font list for
 * the drawable family that lacks the fewest. Counting goes through one process-wide cache of
 * character sets, filled on first demand under its lock; the search counts each candidate through
 * the same cache. Objects created here sit in unique_ptrs with the matching destroy call, while
 * strings and sets read from a pattern belong to that pattern and must be copied to outlive it.
 */
#include "platform/fonts/GlyphCoverage.h"

#include <fontconfig/fontconfig.h>

#include <climits>
#include <iterator>
#include <map>
#include <memory>

namespace
{
struct PatternDeleter   { void operator() (FcPattern* p) const   { FcPatternDestroy (p); } };
struct FontSetDeleter   { void operator() (FcFontSet* s) const   { FcFontSetDestroy (s); } };
struct ObjectSetDeleter { void operator() (FcObjectSet* s) const { FcObjectSetDestroy (s); } };
struct CharSetDeleter   { void operator() (FcCharSet* s) const   { FcCharSetDestroy (s); } };

using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;
using CharSetPtr = std::unique_ptr<FcCharSet, CharSetDeleter>;

const FcChar8* utf8 (const String& text) { return reinterpret_cast<const FcChar8*> (text.toRawUTF8()); }

/** Control characters and white space: the toolkit draws no glyph for them. */
bool needsNoGlyph (juce_wchar c) { return c < 0x20 || (c >= 0x7f && c < 0xa0) || CharacterFunctions::isWhitespace (c); }

/** Whether the toolkit has a face of this family (it reads only some font files, by their name). */
bool isDrawable (const String& family)
{
    // Read once, at the first call: a font installed while the process runs does not become
    // drawable here until the next start.
    static const StringArray families = Font::findAllTypefaceNames();
    return families.contains (family);
}

// Looks at the first style name alone, empty when there is none; hasStyle goes through all of
// them.
String styleOf (FcPattern* font)
{
    FcChar8* name = nullptr;
    return FcPatternGetString (font, FC_STYLE, 0, &name) == FcResultMatch
               ? String::fromUTF8 (reinterpret_cast<const char*> (name)) : String();
}

bool hasStyle (FcPattern* font, const String& style)
{
    FcChar8* name = nullptr;

    // A face can list several style names, such as translated ones; the index runs on until
    // fontconfig has no more.
    for (int i = 0; FcPatternGetString (font, FC_STYLE, i, &name) == FcResultMatch; ++i)
        if (style.equalsIgnoreCase (String::fromUTF8 (reinterpret_cast<const char*> (name))))
            return true;

    return false;
}

/** How plain a style is, in the order the toolkit ranks a family's faces. */
int plainness (const String& style)
{
    static const char* const plainest[] { "Regular", "Roman", "Book" };

    for (int rank = 0; rank < (int) std::size (plainest); ++rank)
        if (style == plainest[rank])
            return rank;

    // Bold is tested before italic, so "Bold Italic" ranks 3, not 4, and "Light" falls through to
    // 5.
    if (style.containsIgnoreCase ("Bold"))   return 3;
    if (style.containsIgnoreCase ("Italic")) return 4;
    return 5;
}

/** The face the toolkit takes for family and style among the family's faces: that style, else
    its plainest face. */
FcPattern* chooseFace (const FcFontSet& faces, const String& style)
{
    FcPattern* plainest = nullptr;

    for (int i = 0; i < faces.nfont; ++i)
    {
        if (hasStyle (faces.fonts[i], style))
            return faces.fonts[i];

        // The strict comparison keeps the earlier face on a tie. Asked for "Medium" among "Light"
        // (5), "Bold" (3) and "Regular" (0), plainest moves along to "Regular". An empty set
        // leaves it null, and the result still belongs to faces.
        if (plainest == nullptr || plainness (styleOf (faces.fonts[i])) < plainness (styleOf (plainest)))
            plainest = faces.fonts[i];
    }

    return plainest;
}

CharSetPtr readFaceCharSet (const String& family, const String& style)
{
    PatternPtr pattern (FcPatternCreate());
    // Listed faces carry just the properties named here: the style is needed to choose a face, the
    // character set to answer.
    ObjectSetPtr objects (FcObjectSetBuild (FC_FAMILY, FC_STYLE, FC_CHARSET, nullptr));

    if (pattern == nullptr || objects == nullptr)
        return {};

    FcPatternAddString (pattern.get(), FC_FAMILY, utf8 (family));
    // Keeps bitmap faces out of the choice.
    FcPatternAddBool (pattern.get(), FC_SCALABLE, FcTrue);
    FontSetPtr faces (FcFontList (nullptr, pattern.get(), objects.get()));

    FcCharSet* characters = nullptr;

    if (faces == nullptr)
        return {};

    // characters belongs to the face's pattern, which goes with faces on return, so the cache gets
    // a copy that it owns.
    if (auto* face = chooseFace (*faces, style))
        if (FcPatternGetCharSet (face, FC_CHARSET, 0, &characters) == FcResultMatch)
            return CharSetPtr (FcCharSetCopy (characters));

    return {};
}

/** The character sets of the faces asked about so far, by family and style. */
struct FaceCharSets
{
    CriticalSection lock;
    std::map<String, CharSetPtr> sets;

    int countMissing (const String& family, const String& style, const String& text)
    {
        // Held through the reading as well as the look-up, so that two threads neither change the
        // map at once nor read the same face twice.
        const ScopedLock scope (lock);
        // The line break keeps the two parts apart: without it "AB" with "C" and "A" with "BC"
        // would share an entry.
        const auto key = family + "\n" + style;
        auto found = sets.find (key);

        // A null set is stored too, for a family that cannot be drawn or read, so a failure is
        // remembered and not tried again.
        if (found == sets.end())
            found = sets.emplace (key, isDrawable (family) ? readFaceCharSet (family, style) : CharSetPtr()).first;

        const FcCharSet* characters = found->second.get();
        int missing = 0;

        // Counts occurrences, not distinct characters: with a null set, "a a" gives 2, the space
        // being skipped.
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();

            if (! needsNoGlyph (c) && (characters == nullptr || ! FcCharSetHasChar (characters, (FcChar32) c)))
                ++missing;
        }

        return missing;
    }
};

FaceCharSets& faceCharSets()
{
    static FaceCharSets sets;
    return sets;
}

// Being a set, it holds a repeated character once. Null when fontconfig cannot create it.
CharSetPtr charactersOf (const String& text)
{
    CharSetPtr characters (FcCharSetCreate());

    if (characters != nullptr)
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
            if (const auto c = t.getAndAdvance(); ! needsNoGlyph (c))
                FcCharSetAddChar (characters.get(), (FcChar32) c);

    return characters;
}

/** The first of the font's family names that the toolkit can draw; empty when none. */
String drawableFamilyOf (FcPattern* font)
{
    FcChar8* name = nullptr;

    for (int i = 0; FcPatternGetString (font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (const auto family = String::fromUTF8 (reinterpret_cast<const char*> (name)); isDrawable (family))
            return family;

    return {};
}
} // namespace

int GlyphCoverage::countMissingGlyphs (const String& family, const String& style, const String& text)
{
    return faceCharSets().countMissing (family, style, text);
}

String GlyphCoverage::findNearestFamilyWithGlyphs (const String& family, const String& style, const String& text)
{
    PatternPtr pattern (FcPatternCreate());
    const auto characters = charactersOf (text);

    if (pattern == nullptr || characters == nullptr)
        return {};

    // With the text's characters in the pattern, fontconfig ranks coverage above the family name.
    FcPatternAddString (pattern.get(), FC_FAMILY, utf8 (family));
    FcPatternAddCharSet (pattern.get(), FC_CHARSET, characters.get());
    FcConfigSubstitute (nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute (pattern.get());

    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off: fontconfig would otherwise drop fonts that add no characters to
    // those sorted before them, even where the earlier ones cannot be drawn by the toolkit.
    FontSetPtr sorted (FcFontSort (nullptr, pattern.get(), FcFalse, nullptr, &result));

    if (sorted == nullptr)
        return {};

    String nearest;
    // Starts above any real count, so the first drawable candidate is taken even if it lacks every
    // character.
    int fewestMissing = INT_MAX;
    StringArray tried;

    for (int i = 0; i < sorted->nfont && fewestMissing > 0; ++i)
    {
        const auto candidate = drawableFamilyOf (sorted->fonts[i]);

        // The sorted list holds a font per face, so a family comes up repeatedly; its count for
        // this style would be the same each time.
        if (candidate.isEmpty() || tried.contains (candidate))
            continue;

        tried.add (candidate);
        const int missing = countMissingGlyphs (candidate, style, text);

        // Strictly fewer, so the nearer family wins a tie: counts of 3, 1, 1, 0 select the first,
        // second and fourth candidates, and the 0 ends the loop.
        if (missing < fewestMissing)
        {
            nearest = candidate;
            fewestMissing = missing;
        }
    }

    return nearest;
}
