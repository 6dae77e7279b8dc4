#include "platform/fonts/TypefaceNames.h"

#include <fontconfig/fontconfig.h>
#include <map>

namespace
{
String fontconfigFamilyFor (const String& faceName)
{
    String family;
    FcPattern* pattern = FcPatternCreate();

    if (pattern == nullptr)
        return family;

    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (faceName.toRawUTF8()));
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;

    if (FcPattern* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcChar8* name = nullptr;

        if (FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
            family = String::fromUTF8 (reinterpret_cast<const char*> (name));

        FcPatternDestroy (match);
    }

    FcPatternDestroy (pattern);
    return family;
}

String resolveUncached (const String& faceName)
{
    static const StringArray installed = Font::findAllTypefaceNames();

    if (installed.contains (faceName))
        return faceName;

    const auto substitute = fontconfigFamilyFor (faceName);
    return installed.contains (substitute) ? substitute : Font::getDefaultSansSerifFontName();
}
} // namespace

String resolveTypefaceName (const String& faceName)
{
    if (faceName.isEmpty())
        return {};

    static CriticalSection lock;
    static std::map<String, String> resolved;

    const ScopedLock scope (lock);
    auto found = resolved.find (faceName);

    if (found == resolved.end())
        found = resolved.emplace (faceName, resolveUncached (faceName)).first;

    return found->second;
}
