#pragma once

#include <JuceHeader.h>

/** Appends to parts the pieces of text between separators, empty pieces included: an empty text
    gives one empty piece, n separators give n + 1 pieces. */
void splitAtCharacter (juce_wchar separator, const String& text, StringArray& parts);
