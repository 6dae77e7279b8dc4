#pragma once

#include <JuceHeader.h>

/** Asks the installed movie runtime for its version while the main window comes up. The runtime's
    control only exists inside a showing component, so the probe works inside the window's blank
    content. */
namespace MovieRuntimeProbe
{
/** The runtime's packed version number; 0 when there is no usable runtime. */
int getRuntimeVersion (Component& blankContent);

/** Makes the probe report this version without asking the runtime; a negative value undoes it.
    For tests of the start-up paths. */
void setReportedVersion (int version);
} // namespace MovieRuntimeProbe
