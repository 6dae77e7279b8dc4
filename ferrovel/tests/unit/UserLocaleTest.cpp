/*
 * Checks how POSIX locale names become numeric locale identifiers, first by passing names
 * directly, then through the process environment, which getUserDefaultLCID has to read afresh on
 * each call for the rows to pass.
 */
#include "platform/locale/UserLocale.h"

#include <gtest/gtest.h>
#include <cstdlib>

TEST (UserLocale, PosixLocaleNamesMapToLocaleIdentifiers)
{
    struct Case { const char* name; int32 id; };
    // The encoding and the @ modifier leave the result unchanged; de_LU shares 1031 with de_DE,
    // and the unknown xx_YY gives 4096, not the 1033 of an empty name.
    const Case cases[] = {
        { "ja_JP.UTF-8", 1041 }, { "ja_JP.eucJP", 1041 }, { "ja", 1041 },
        { "en_US.UTF-8", 1033 }, { "en_GB.UTF-8", 2057 }, { "en_AU", 3081 }, { "en_CA.UTF-8", 4105 },
        { "en_NZ", 5129 }, { "en_IE@euro", 6153 }, { "en_ZA.UTF-8", 7177 }, { "en_JM", 8201 },
        { "en_BZ", 10249 }, { "en_TT", 11273 }, { "en_IN", 16393 }, { "en", 1033 },
        { "de_DE.UTF-8", 1031 }, { "fr_CA", 3084 }, { "de_LU", 1031 },
        { "C", 1033 }, { "POSIX", 1033 }, { "C.UTF-8", 1033 }, { "", 1033 },
        { "xx_YY.UTF-8", 4096 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.id, localeIdFromPosixLocale (c.name)) << c.name;
}

TEST (UserLocale, TheFirstSetVariableOfLcAllLcMessagesAndLangDecides)
{
    struct Case { const char* lcAll; const char* lcMessages; const char* lang; int32 id; };
    // An empty value counts as unset: in the second row LC_MESSAGES decides, giving 1031.
    const Case cases[] = {
        { "ja_JP.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8", 1041 },
        { "",            "de_DE.UTF-8", "en_GB.UTF-8", 1031 },
        { nullptr,       nullptr,       "en_GB.UTF-8", 2057 },
        { nullptr,       "",            "",            1033 },
        { nullptr,       nullptr,       nullptr,       1033 },
    };

    const auto set = [] (const char* name, const char* value)
    {
        // The 1 overwrites the previous row's value; nullptr removes the variable, keeping unset
        // distinct from empty.
        if (value != nullptr) setenv (name, value, 1); else unsetenv (name);
    };

    for (const auto& c : cases)
    {
        set ("LC_ALL", c.lcAll);
        set ("LC_MESSAGES", c.lcMessages);
        set ("LANG", c.lang);
        EXPECT_EQ (c.id, getUserDefaultLCID()) << (c.lang != nullptr ? c.lang : "-");
    }

    // The environment is shared by the whole process, so no row's values may remain for later
    // tests.
    unsetenv ("LC_ALL");
    unsetenv ("LC_MESSAGES");
    unsetenv ("LANG");
}
