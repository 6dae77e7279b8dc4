#include "platform/device/FileSystemRoots.h"

#include "platform/device/DeviceRoot.h"
#include "platform/device/MountTable.h"

namespace DeviceLayer
{
Array<File> listFileSystemRoots()
{
    StringArray points;
    const auto table = MountTable::read();

    // An automount point is left out: looking at it would mount it (and wait for a server). Once
    // mounted, the file system has an entry of its own.
    for (auto& entry : table.getEntries())
        if (entry.fileSystemType != "autofs")
            points.addIfNotAlreadyThere (entry.mountPoint);

    points.sort (false);

    Array<File> roots;

    for (auto& point : points)
        roots.add (resolveSystemPath (point));

    return roots;
}
} // namespace DeviceLayer
