/*
 * Follows a mount to its sysfs folders: the device number or, failing that, the source's name
 * gives the volume, the volume gives the disk, and a walk up from the disk gives the USB device.
 * An empty File means "not found" between the steps; only a missing volume makes the whole lookup
 * fail.
 */
#include "platform/device/BlockVolume.h"
#include "platform/files/Folders.h"

#include "platform/device/DeviceRoot.h"

#include <cstdlib>

namespace DeviceLayer
{
namespace
{
    // The link's final target, kept only when it stays inside the sysfs tree below the prefix.
    File resolveInsideSys (const File& link)
    {
        char* real = ::realpath (link.getFullPathName().toRawUTF8(), nullptr);

        if (real == nullptr)
            return {};

        File resolved (String::fromUTF8 (real));
        std::free (real);

        // The target is canonical here, so the comparison relies on the root prefix being kept
        // canonical as well.
        auto sysRoot = resolveSystemPath ("/sys");
        return resolved.isAChildOf (sysRoot) && Folders::isFolder (resolved) ? resolved : File();
    }

    File findUsbDevice (const File& diskFolder)
    {
        auto devicesRoot = resolveSystemPath ("/sys/devices");

        // The nearest match wins; the walk ends at "/sys/devices", which is not a child of itself.
        for (auto folder = diskFolder; folder.isAChildOf (devicesRoot); folder = folder.getParentDirectory())
            if (folder.getChildFile ("idVendor").existsAsFile() && folder.getChildFile ("idProduct").existsAsFile())
                return folder;

        return {};
    }
} // namespace

std::optional<BlockVolume> findBlockVolume (const MountEntry& mount)
{
    auto volume = resolveInsideSys (resolveSystemPath ("/sys/dev/block/" + mount.majorMinor));

    if (volume == File() && mount.source.startsWith ("/dev/"))
    {
        // Sources such as "/dev/mapper/x" are links to the real node; the fake tree may lack "/dev".
        auto node = resolveSystemPath (mount.source);
        // A link to "../dm-0" gives "dm-0", the name to look up in sysfs.
        auto name = node.exists() ? node.getLinkedTarget().getFileName() : node.getFileName();
        volume = resolveInsideSys (resolveSystemPath ("/sys/class/block/" + name));
    }

    if (volume == File())
        return std::nullopt;

    BlockVolume result;
    result.volumeFolder = volume;
    // A partition's folder lies inside its disk's, so ".../sda/sda1" gives ".../sda".
    result.diskFolder = volume.getChildFile ("partition").existsAsFile() ? volume.getParentDirectory() : volume;
    result.usbDeviceFolder = findUsbDevice (result.diskFolder);
    return result;
}
} // namespace DeviceLayer
