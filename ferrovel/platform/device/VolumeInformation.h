#pragma once

#include <JuceHeader.h>

namespace DeviceLayer
{
/** How long a look into a volume waits for the file system to answer. A volume can stop answering for
    good (a network file system whose server went away, a FUSE daemon that was stopped, a device that
    hangs), and the recorder scan that asks runs on the message thread: as long as for the lock
    folder's turn, and for the same reason. */
constexpr int volumeAnswerLimitMs = 5000;

/** Whether the volume at this root answers for its file system (a medium is present).

    The question goes to the volume itself, on a thread of its own, and is waited for at most
    volumeAnswerLimitMs: a volume that does not answer by then counts as one that cannot be read. A call
    blocked in the kernel cannot be called off, so its thread stays until the volume answers or the
    process ends, holding nothing; while it waits, later looks at the same root answer false at once
    instead of waiting again. Where a file system keeps a request without ever answering it (a FUSE
    daemon stopped after it took the request), the kernel lets no process end while one of its threads
    waits on it. */
bool canReadVolumeInformation (const File& root);

/** The size of the volume at this root in bytes: the size of its block device as sysfs gives it, or,
    for volumes without one, the file system's size, asked within the same limit. 0 when unknown. */
int64 getVolumeTotalSize (const File& root);

/** How many roots have a look that is still waiting for its volume (for tests). */
int countVolumesNotAnswering();
} // namespace DeviceLayer
