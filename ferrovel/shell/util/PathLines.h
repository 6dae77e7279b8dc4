#pragma once

#include <JuceHeader.h>

/** Cuts text (a path) into lines no wider than maxWidth in font and joins them with "\n", as the
    property boxes show a folder: a line grows one character at a time and ends before the character
    that makes it too wide, which starts the next line. Every line holds at least one character, so
    a maxWidth narrower than one character still ends (one character a line). With
    measureLastCharacter false the text's last character always stays on the last line. */
String breakPathIntoLines (const String& text, const Font& font, float maxWidth, bool measureLastCharacter);
