#pragma once

#include <JuceHeader.h>

namespace DeviceLayer
{
/** The one place where the device layer finds the system's view of its devices: the mount table
    ("/proc/self/mountinfo"), sysfs ("/sys") and the mount points themselves all lie below this prefix.

    It is empty on a real system. Tests point it at a tree they build in their temporary folder, so the
    whole layer (mount points included) reads that tree instead. The environment variable
    FERROVEL_DEVICE_ROOT gives the first value; setRootPrefix replaces it. */
String getRootPrefix();
void setRootPrefix (const String& prefix);

/** The file that the system path (an absolute path such as "/sys/block") names below the prefix. */
File resolveSystemPath (const String& systemPath);

/** The system path of a file below the prefix (the inverse of resolveSystemPath); empty when the file
    does not lie below the prefix. */
String toSystemPath (const File& file);
} // namespace DeviceLayer
