#pragma once

#include <JuceHeader.h>

/** A modification time as the thumbnail index stores it, in local time with English month names
    and a 12-hour clock: "4 Jan 2014 1:02:03 pm" (hours 0 and 12 show as 12). Entries are compared
    as plain text, so the form must never change. */
String formatThumbnailTimeText (const Time& time);
