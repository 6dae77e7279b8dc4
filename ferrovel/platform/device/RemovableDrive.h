#pragma once

#include <JuceHeader.h>

namespace DeviceLayer
{
/** Whether the file or folder lies on removable media: a block device that the kernel marks removable,
    any block device on USB, an SD card, an optical disc, or a network file system. Memory file systems
    (tmpfs) are not removable. This is the one answer for every caller; the toolkit's own test does not
    work here. */
bool isOnRemovableDrive (const File& file);

/** The same answer for the volume mounted at this root (a mount point of the mount table, below the
    root prefix), told from the mount table and sysfs alone: the root itself, which would wait on a
    mount that has stopped answering, is never reached, nor are its links followed. */
bool isVolumeOnRemovableDrive (const File& root);
} // namespace DeviceLayer
