#pragma once

#include <JuceHeader.h>

/** The font for the text at a message path: the message file's font on a Japanese or English
    system, otherwise the system's default interface face, plain, height 12. Callers set the height
    they need afterwards. */
Font getUIFont (const String& path);
