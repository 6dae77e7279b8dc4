#include "platform/device/FileSystemRoots.h"

#include "platform/device/DeviceRoot.h"
#include "platform/device/MountTable.h"

namespace DeviceLayer
{
Array<File> listFileSystemRoots()
{
    StringArray points;
    const auto table = MountTable::read();

    for (auto& entry : table.getEntries())
        points.addIfNotAlreadyThere (entry.mountPoint);

    points.sort (false);

    Array<File> roots;

    for (auto& point : points)
        roots.add (resolveSystemPath (point));

    return roots;
}
} // namespace DeviceLayer
