#pragma once

#include <JuceHeader.h>

#include <atomic>

namespace DeviceLayer
{
/** Notices changes of the mount table below the root prefix. The kernel signals a change of the real
    table as an urgent condition on its descriptor; a file standing in for it (a test tree) is watched
    with inotify on its folder. Either way the table is read again and compared, so only a real change
    counts. */
class MountTableWatch
{
public:
    MountTableWatch();
    ~MountTableWatch();

    /** The table's own descriptor (wait for POLLPRI) and the inotify descriptor (wait for POLLIN);
        -1 when not available. */
    int getTableDescriptor() const { return tableDescriptor; }
    int getNotifyDescriptor() const { return notifyDescriptor; }

    /** Drains pending notifications, reads the table again and tells whether it differs from the
        last reading. */
    bool checkForChange();

    /** How many times the table has been read since construction. */
    int64 getReadCount() const { return readCount.load(); }

private:
    File tableFile;
    MemoryBlock lastContents;
    int tableDescriptor = -1;
    int notifyDescriptor = -1;
    std::atomic<int64> readCount { 0 };

    JUCE_DECLARE_NON_COPYABLE (MountTableWatch)
};
} // namespace DeviceLayer
