#pragma once

// progress: the progress program that long saves run beside the application, and the application's
// end of the pipe to it. Start with ProgressProcess.h; the program itself is in program/.

#include <JuceHeader.h>

/** The one text the application passes to the progress program: five fields joined by "_",
    "<pace>_<x>_<y>_<message key>_<typeface>". The pace is a whole number that grows with the length
    of the work; x and y place a 350 x 150 window centred over the main window. Only the first four
    "_" separate fields, so a typeface name may hold "_", blanks or anything else. */
struct ProgressArguments
{
    static constexpr int windowWidth = 350;
    static constexpr int windowHeight = 150;

    int pace = 0;
    int x = 0, y = 0;
    String messageKey;
    String typeface;

    /** The fields for a window centred over the main window at this screen place and size
        (halves truncated towards zero). */
    static ProgressArguments centredOver (int pace, Rectangle<int> mainWindow, const String& messageKey,
                                          const String& typeface);

    String toText() const;

    /** The fields of an argument text; false (fields left as they were) when it has fewer than five
        fields or the first three are not whole decimal numbers. */
    bool parse (const String& text);
};
