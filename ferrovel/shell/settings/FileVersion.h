#pragma once

#include <JuceHeader.h>

/** The program's file version as the version resource of the original writes it: four numbers
    separated by ", " (for example "1, 0, 0, 3"), fixed when the program is built. */
String getFileVersionText();
