#pragma once

#include <JuceHeader.h>

/** What the storage device behind a volume reports about itself. Texts are the device's own, padding
    kept; a text the device does not give stays empty. */
struct StorageDeviceInfo
{
    String serialNumber;
    String productId;
    String vendorId;
    String productRevision;
    bool removableMedia = false;
    int busType = 0;
};

/** Fills info from the storage device of the volume whose root is rootPath. False when there is no
    record to fill or the volume has no storage device that can be asked. */
bool queryStorageDeviceInfo (const String& rootPath, StorageDeviceInfo* info);
