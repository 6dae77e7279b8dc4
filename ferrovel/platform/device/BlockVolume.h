#pragma once

#include "platform/device/MountTable.h"

#include <optional>

namespace DeviceLayer
{
/** Where sysfs describes the block device behind a mount. All folders are resolved (no links) and lie
    below the root prefix. */
struct BlockVolume
{
    File volumeFolder;    // the partition, or the whole disk when it has no partitions
    File diskFolder;      // the whole disk ("removable", "device/vendor", ...)
    File usbDeviceFolder; // the nearest USB device above the disk; empty when not on USB
};

/** The block device of a mount, found through "/sys/dev/block/<major:minor>" or else the name of its
    source device; none for file systems without one (tmpfs, network file systems). */
std::optional<BlockVolume> findBlockVolume (const MountEntry& mount);
} // namespace DeviceLayer
