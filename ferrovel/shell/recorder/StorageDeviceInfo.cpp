/*
 * Copies the device layer's descriptor of a volume into the application's own record. The query
 * fills a local descriptor first, so on failure the caller's record is left untouched.
 */
#include "shell/recorder/StorageDeviceInfo.h"

#include "platform/device/StorageDescriptor.h"

bool queryStorageDeviceInfo (const String& rootPath, StorageDeviceInfo* info)
{
    if (info == nullptr || ! File::isAbsolutePath (rootPath))
        return false;

    DeviceLayer::StorageDescriptor descriptor;

    if (! DeviceLayer::queryStorageDescriptor (File (rootPath), descriptor))
        return false;

    // A text the device does not give leaves the record's field as it was.
    auto fill = [] (String& field, const String& text)
    {
        if (text.isNotEmpty())
            field = text;
    };

    fill (info->serialNumber, descriptor.serialNumber);
    fill (info->productId, descriptor.productId);
    fill (info->vendorId, descriptor.vendorId);
    fill (info->productRevision, descriptor.productRevision);
    // These two are overwritten on each success, unlike the texts, so a reused record can mix old
    // texts with new values.
    info->removableMedia = descriptor.removableMedia;
    info->busType = descriptor.busType;
    return true;
}
