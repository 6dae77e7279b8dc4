#pragma once

#include <JuceHeader.h>

namespace DeviceLayer
{
/** Whether the volume at this root answers for its file system (a medium is present). */
bool canReadVolumeInformation (const File& root);

/** The size of the volume at this root in bytes: the size of its block device as sysfs gives it, or,
    for volumes without one, the file system's size. 0 when unknown. */
int64 getVolumeTotalSize (const File& root);
} // namespace DeviceLayer
