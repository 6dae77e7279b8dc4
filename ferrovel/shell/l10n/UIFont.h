#pragma once

#include <JuceHeader.h>

/** The interface font for a message path: the message file's font on a Japanese or English system,
    otherwise the system's default interface face (or, when that lacks letters of the text at path,
    the nearest face that has them); always plain, height 12 (callers set their own height). */
Font getUIFont (const String& path);
