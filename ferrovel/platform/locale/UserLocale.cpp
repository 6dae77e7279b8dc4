/*
 * Maps POSIX locale names to numeric locale identifiers through a fixed table. getUserDefaultLCID
 * picks the environment variable and hands its value to localeIdFromPosixLocale, which strips it
 * down and looks up language with territory first, then the language alone.
 */
#include "platform/locale/UserLocale.h"

#include <cstdlib>

namespace
{
constexpr int32 unspecifiedLocaleId = 4096;
constexpr int32 usEnglish = 1033;

struct LocaleEntry
{
    const char* name;  // language, or language_TERRITORY
    int32 id;
};

// Territory entries first, then a language's default for territories not listed.
constexpr LocaleEntry localeTable[] {
    { "ja_JP", 1041 }, { "ja", 1041 },
    { "en_US", 1033 }, { "en_GB", 2057 }, { "en_AU", 3081 }, { "en_CA", 4105 }, { "en_NZ", 5129 },
    { "en_IE", 6153 }, { "en_ZA", 7177 }, { "en_JM", 8201 }, { "en_029", 9225 }, { "en_BZ", 10249 },
    { "en_TT", 11273 }, { "en_ZW", 12297 }, { "en_PH", 13321 }, { "en_IN", 16393 }, { "en_MY", 17417 },
    { "en_SG", 18441 }, { "en_HK", 15369 }, { "en", 1033 },
    { "de_DE", 1031 }, { "de_CH", 2055 }, { "de_AT", 3079 }, { "de", 1031 },
    { "fr_FR", 1036 }, { "fr_BE", 2060 }, { "fr_CA", 3084 }, { "fr_CH", 4108 }, { "fr", 1036 },
    { "es_ES", 3082 }, { "es_MX", 2058 }, { "es", 3082 },
    { "it_IT", 1040 }, { "it", 1040 }, { "nl_NL", 1043 }, { "nl", 1043 },
    { "pt_BR", 1046 }, { "pt_PT", 2070 }, { "pt", 2070 },
    { "zh_CN", 2052 }, { "zh_TW", 1028 }, { "zh_HK", 3076 }, { "zh", 2052 },
    { "ko_KR", 1042 }, { "ko", 1042 }, { "ru_RU", 1049 }, { "ru", 1049 },
    { "sv_SE", 1053 }, { "sv", 1053 }, { "da_DK", 1030 }, { "da", 1030 }, { "fi_FI", 1035 }, { "fi", 1035 },
    { "nb_NO", 1044 }, { "nb", 1044 }, { "pl_PL", 1045 }, { "pl", 1045 }, { "cs_CZ", 1029 }, { "cs", 1029 },
    { "tr_TR", 1055 }, { "tr", 1055 }, { "el_GR", 1032 }, { "el", 1032 }, { "hu_HU", 1038 }, { "hu", 1038 },
};

// The match is exact and case-sensitive, so callers normalise the name first. No entry has the id
// 0, which leaves it free to mean "not found".
int32 findLocaleId (const String& name)
{
    for (const auto& entry : localeTable)
        if (name == entry.name)
            return entry.id;

    return 0;
}
} // namespace

int32 localeIdFromPosixLocale (const String& localeName)
{
    // language[_territory][.encoding][@modifier]
    const auto name = localeName.trim().upToFirstOccurrenceOf (".", false, false)
                                       .upToFirstOccurrenceOf ("@", false, false);

    // Tested after the encoding is cut off, so "C.UTF-8" counts as "C".
    if (name.isEmpty() || name == "C" || name == "POSIX")
        return usEnglish;

    // Brings the parts into the table's spelling: "EN_gb" becomes "en_GB" and gives 2057. "de_LU"
    // is not listed, so it falls back to "de" and gives 1031.
    const auto language = name.upToFirstOccurrenceOf ("_", false, false).toLowerCase();
    const auto territory = name.fromFirstOccurrenceOf ("_", false, false).toUpperCase();

    if (territory.isNotEmpty())
        if (const auto id = findLocaleId (language + "_" + territory))
            return id;

    if (const auto id = findLocaleId (language))
        return id;

    return unspecifiedLocaleId;
}

int32 getUserDefaultLCID()
{
    // The first variable with a value decides alone: if LC_ALL names an unknown language the
    // result is 4096, and LANG is not consulted.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const char* value = std::getenv (variable); value != nullptr && *value != 0)
            return localeIdFromPosixLocale (String::fromUTF8 (value));

    return usEnglish;
}
