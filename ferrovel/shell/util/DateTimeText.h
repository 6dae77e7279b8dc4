#pragma once

#include <JuceHeader.h>

/** The local date and time as shown under thumbnails and in property boxes: year/month/day
    hour:minutes, with only the minutes padded to two digits (7 March 2014, 9:05 is "2014/3/7 9:05"). */
String formatDateTime (const Time& time);
