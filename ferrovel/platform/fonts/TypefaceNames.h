#pragma once

#include <JuceHeader.h>

/** The installed typeface that stands for a face name: the name itself when the toolkit has a face
    of that family, else the family fontconfig substitutes for it (for "Arial", Liberation Sans, the
    face with Arial's metrics). Empty names stay empty. Results are remembered; any thread. */
String resolveTypefaceName (const String& faceName);
