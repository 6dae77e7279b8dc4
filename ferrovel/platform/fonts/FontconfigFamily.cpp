/*
 * Builds a pattern from the one name, applies the configured substitutions and defaults that a
 * match relies on, and copies the best match's family out.
 */
#include "platform/fonts/FontconfigFamily.h"

#include <fontconfig/fontconfig.h>

String findFontconfigFamily (const String& familyName)
{
    String family;
    FcPattern* pattern = FcPatternCreate();

    if (pattern == nullptr)
        return family;

    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (familyName.toRawUTF8()));
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;

    if (FcPattern* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcChar8* name = nullptr;

        if (FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
            family = String::fromUTF8 (reinterpret_cast<const char*> (name));

        // name points into match, so the family had to be copied into a String before this.
        FcPatternDestroy (match);
    }

    FcPatternDestroy (pattern);
    return family;
}
