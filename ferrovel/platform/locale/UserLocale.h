#pragma once

#include <JuceHeader.h>

/** The Windows locale identifier of a POSIX locale name such as "ja_JP.UTF-8" or "en_GB@euro"
    (encoding and modifier are ignored). "C", "POSIX" and an empty name count as US English (1033);
    a language without a known identifier gives 4096 (a locale with no identifier of its own). */
int32 localeIdFromPosixLocale (const String& localeName);

/** The user's locale identifier, from the first of LC_ALL, LC_MESSAGES and LANG that is set and
    not empty, as the toolkit would see it at start-up. */
int32 getUserDefaultLCID();
