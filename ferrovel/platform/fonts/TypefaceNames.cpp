/*
 * Answers from a process-wide map of names already resolved, asking fontconfig just for a new name
 * that is not itself installed, with one lock over look-up and filling.
 */
#include "platform/fonts/TypefaceNames.h"

#include "platform/fonts/FontconfigFamily.h"

#include <map>

namespace
{
String resolveUncached (const String& faceName)
{
    static const StringArray installed = Font::findAllTypefaceNames();

    if (installed.contains (faceName))
        return faceName;

    const auto substitute = findFontconfigFamily (faceName);
    // fontconfig may pick a family the toolkit does not list; the default sans-serif name then
    // stands in.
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
