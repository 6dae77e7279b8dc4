/*
 * Asks Fontconfig which family it would use for "sans-serif" and returns that name, or an empty
 * string when a step fails.
 */
#include "shell/DefaultGuiFont.h"

#include <fontconfig/fontconfig.h>

String getDefaultGuiFontName()
{
    String name;
    FcPattern* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif"));

    if (pattern == nullptr)
        return name;

    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;

    if (FcPattern* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcChar8* family = nullptr;

        // family points into match, so the name is copied into a String before match is destroyed.
        if (FcPatternGetString (match, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr)
            name = String::fromUTF8 (reinterpret_cast<const char*> (family));

        FcPatternDestroy (match);
    }

    FcPatternDestroy (pattern);
    return name;
}
