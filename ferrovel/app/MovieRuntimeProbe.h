#pragma once

#include <JuceHeader.h>

/** Asks the installed movie runtime for its version while the main window comes up. The runtime's
    control only exists inside a showing component, so the probe works inside the window's blank
    content. */
namespace MovieRuntimeProbe
{
/** The runtime's packed version number; 0 when its control cannot be created. */
int getRuntimeVersion (Component& blankContent);
} // namespace MovieRuntimeProbe
