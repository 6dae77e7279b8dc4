#pragma once

#include <JuceHeader.h>

namespace DeviceLayer
{
/** What the storage device behind a volume says about itself. The texts are the device's own inquiry
    fields as sysfs gives them, blank padding kept; a field the device does not give stays empty. */
struct StorageDescriptor
{
    String vendorId, productId, productRevision, serialNumber;
    bool removableMedia = false;
    int busType = 0; // the system's bus type numbers: 7 USB, 11 SATA, 12 SD, 17 NVMe, 0 unknown
};

/** Reads the descriptor of the storage device that holds the volume at this root. False when the
    volume has no block device (a memory or network file system) or is not mounted. */
bool queryStorageDescriptor (const File& root, StorageDescriptor& descriptor);
} // namespace DeviceLayer
