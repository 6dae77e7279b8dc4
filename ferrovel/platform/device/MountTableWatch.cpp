#include "platform/device/MountTableWatch.h"

#include "platform/device/DeviceRoot.h"
#include "platform/device/SystemFile.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace DeviceLayer
{
MountTableWatch::MountTableWatch()
    : tableFile (resolveSystemPath ("/proc/self/mountinfo"))
{
    tableDescriptor = ::open (tableFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    // Only a stand-in file is watched this way; procfs sends no inotify events.
    if (getRootPrefix().isNotEmpty())
    {
        notifyDescriptor = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

        if (notifyDescriptor >= 0
            && ::inotify_add_watch (notifyDescriptor, tableFile.getParentDirectory().getFullPathName().toRawUTF8(),
                                    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MODIFY) < 0)
        {
            ::close (notifyDescriptor);
            notifyDescriptor = -1;
        }
    }

    readSystemFile (tableFile, lastContents);
}

MountTableWatch::~MountTableWatch()
{
    if (tableDescriptor >= 0)
        ::close (tableDescriptor);

    if (notifyDescriptor >= 0)
        ::close (notifyDescriptor);
}

bool MountTableWatch::checkForChange()
{
    if (notifyDescriptor >= 0)
    {
        char buffer[4096];

        while (::read (notifyDescriptor, buffer, sizeof (buffer)) > 0)
        {
        }
    }

    MemoryBlock contents;
    ++readCount;

    // A table that cannot be read tells nothing of the devices; the next reading compares with the last
    // good one.
    if (! readSystemFile (tableFile, contents))
        return false;

    const bool changed = contents != lastContents;
    lastContents.swapWith (contents);
    return changed;
}
} // namespace DeviceLayer
