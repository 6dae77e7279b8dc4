#pragma once

// platform/files: the kernel's table of the file locks held on this machine.

#include <JuceHeader.h>

#include <optional>
#include <sys/types.h>

/** Whether some process of this machine holds a lock of any kind (flock, fcntl or open-file lock) on
    the file with this device and inode, read from the kernel's table of locks ("/proc/locks").

    For a file that cannot be locked to find out (one this user may not open, or on a file system that
    locks only through a descriptor open for writing). Processes waiting for a lock do not count.
    Returns nothing when the table cannot be read: the caller should then take the file as held.
    Any thread. */
namespace LockTable
{
std::optional<bool> isLocked (dev_t device, ino_t inode);

/** The same, read from the given table's text (the format of "/proc/locks"). */
bool isLockedIn (const String& table, dev_t device, ino_t inode);
} // namespace LockTable
