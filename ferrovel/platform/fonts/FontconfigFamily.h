#pragma once

#include <JuceHeader.h>

/** The family of the font fontconfig picks for a family name or alias ("Arial", "sans-serif"),
    after the system's substitution rules. Empty when fontconfig finds none. */
String findFontconfigFamily (const String& familyName);
