#include "platform/device/FileSystemRoots.h"

#include "platform/device/DeviceRoot.h"
#include "platform/device/MountTable.h"

namespace DeviceLayer
{
Array<File> listFileSystemRoots()
{
    StringArray points;

    for (auto& entry : MountTable::read().getEntries())
        points.addIfNotAlreadyThere (entry.mountPoint);

    points.sort (false);

    Array<File> roots;

    for (auto& point : points)
        roots.add (resolveSystemPath (point));

    return roots;
}
} // namespace DeviceLayer
