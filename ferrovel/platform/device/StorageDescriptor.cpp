/*
 * Fills a descriptor from sysfs by going from the root to its mount entry, from there to the block
 * volume, and then to the attribute files of the disk. The fields are written only once the volume
 * has been found, so a false return leaves the caller's descriptor as it was. A missing attribute
 * does not fail the query.
 */
#include "platform/device/StorageDescriptor.h"

#include "platform/device/BlockVolume.h"
#include "platform/device/DeviceRoot.h"
#include "platform/device/SystemFile.h"

namespace DeviceLayer
{
namespace
{
    enum BusType
    {
        busTypeUnknown = 0,
        busTypeUsb = 7,
        busTypeSata = 11,
        busTypeSd = 12,
        busTypeNvme = 17
    };

    int findBusType (const BlockVolume& volume)
    {
        if (volume.usbDeviceFolder != File())
            return busTypeUsb;

        // The bus is told from the folders the disk hangs below: a path with "/ata1/host0/" in it
        // gives 11, one with "/mmc_host/" 12.
        auto path = volume.diskFolder.getFullPathName();

        if (path.contains ("/nvme"))
            return busTypeNvme;

        if (path.contains ("/mmc_host/"))
            return busTypeSd;

        if (path.contains ("/ata"))
            return busTypeSata;

        return busTypeUnknown;
    }

    String readText (const File& attribute)
    {
        // The result can be ignored: a failed read leaves the text empty.
        String text;
        readAttributeText (attribute, text);
        return text;
    }
} // namespace

bool queryStorageDescriptor (const File& root, StorageDescriptor& descriptor)
{
    auto systemPath = toSystemPath (root);

    if (systemPath.isEmpty())
        return false;

    auto mount = MountTable::findCurrentMount (systemPath);

    if (! mount)
        return false;

    auto volume = findBlockVolume (*mount);

    if (! volume)
        return false;

    auto device = volume->diskFolder.getChildFile ("device");

    descriptor.vendorId = readText (device.getChildFile ("vendor"));
    descriptor.productId = readText (device.getChildFile ("model"));
    descriptor.productRevision = readText (device.getChildFile ("rev"));
    // Behind USB the serial number is an attribute of the USB device, not of the disk.
    descriptor.serialNumber = volume->usbDeviceFolder != File() ? readText (volume->usbDeviceFolder.getChildFile ("serial"))
                                                                : readText (device.getChildFile ("serial"));
    // An unreadable attribute compares as empty text and so gives false.
    descriptor.removableMedia = readText (volume->diskFolder.getChildFile ("removable")).trim() == "1";
    descriptor.busType = findBusType (*volume);
    return true;
}
} // namespace DeviceLayer
