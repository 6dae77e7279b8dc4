#pragma once

#include <JuceHeader.h>

namespace DeviceLayer
{
/** Whether the file or folder lies on removable media: a block device that the kernel marks removable,
    any block device on USB, an SD card, an optical disc, or a network file system. Memory file systems
    (tmpfs) are not removable. This is the one answer for every caller; the toolkit's own test does not
    work here. */
bool isOnRemovableDrive (const File& file);
} // namespace DeviceLayer
