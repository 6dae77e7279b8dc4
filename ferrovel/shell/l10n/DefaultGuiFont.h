#pragma once

#include <JuceHeader.h>

/** The face name of the system's default interface font: the family that fontconfig chooses for
    "sans-serif" (the desktop's usual interface face). Empty when fontconfig finds none. */
String getDefaultGuiFontName();
