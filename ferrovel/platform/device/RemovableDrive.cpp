/*
 * Decides whether a path lies on removable media by going from the path to its mount entry and on
 * to the block device behind it. Both public functions end in the same check and differ only in
 * the path they hand it: one resolves links first, the other takes the root as given. A path
 * without a mount, or a mount without a block volume and of no listed type, counts as not
 * removable.
 */
#include "platform/device/RemovableDrive.h"

#include "platform/device/BlockVolume.h"
#include "platform/device/DeviceRoot.h"
#include "platform/device/SystemFile.h"

#include <cstdlib>

namespace DeviceLayer
{
namespace
{
    bool isNetworkFileSystem (const String& type)
    {
        static const StringArray network { "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph",
                                           "glusterfs", "fuse.sshfs", "fuse.glusterfs", "davfs", "fuse.davfs" };
        return network.contains (type);
    }

    bool isOpticalFileSystem (const String& type) { return type == "iso9660" || type == "udf"; }

    bool hasAttribute (const File& folder, const String& name, const String& expected)
    {
        String text;
        return readAttributeText (folder.getChildFile (name), text) && text.trim() == expected;
    }

    // Links in the path are followed, as the mount table holds resolved paths.
    String resolvedSystemPath (const File& file)
    {
        auto path = file.getFullPathName();

        // With a null buffer realpath allocates its result with malloc, so free must release it.
        // It gives null for a file that does not exist yet; the path then stays as it was, links
        // included.
        if (char* real = ::realpath (path.toRawUTF8(), nullptr))
        {
            path = String::fromUTF8 (real);
            std::free (real);
        }

        return toSystemPath (File (path));
    }

    // From the mount table and sysfs alone: nothing below the mount point is reached.
    bool isMountOnRemovableDrive (const String& systemPath)
    {
        if (systemPath.isEmpty())
            return false;

        auto mount = MountTable::findCurrentMount (systemPath);

        if (! mount)
            return false;

        // Asked before the block volume, as a network mount has no block device and would end as
        // false further down.
        if (isNetworkFileSystem (mount->fileSystemType) || isOpticalFileSystem (mount->fileSystemType))
            return true;

        auto volume = findBlockVolume (*mount);

        if (! volume)
            return false;

        // One sign is enough: a USB hard disk usually reports "removable" as 0 and is recognised
        // by its USB folder instead.
        return hasAttribute (volume->diskFolder, "removable", "1")
               || volume->usbDeviceFolder != File()
               || hasAttribute (volume->diskFolder, "device/type", "SD");
    }
} // namespace

bool isOnRemovableDrive (const File& file)
{
    return isMountOnRemovableDrive (resolvedSystemPath (file));
}

bool isVolumeOnRemovableDrive (const File& root)
{
    return isMountOnRemovableDrive (toSystemPath (root));
}
} // namespace DeviceLayer
