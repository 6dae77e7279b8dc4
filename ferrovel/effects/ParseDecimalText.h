#pragma once

#include <JuceHeader.h>

/** A decimal number written with "." or "," as its separator ("0,5" and "0.5" read the same). */
float parseDecimalText (juce::String text);
