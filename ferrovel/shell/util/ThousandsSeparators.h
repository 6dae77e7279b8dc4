#pragma once

#include <JuceHeader.h>

/** The decimal digits of value with "," between groups of three from the right: 1234567 gives
    "1,234,567". A negative value keeps its sign in front. */
String formatWithThousandsSeparators (int64 value);
