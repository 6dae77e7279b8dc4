/*
 * Lists the attached USB devices by turning each folder name in sysfs into a row of numbers and
 * sorting by it, as a directory walk promises no order. Names that give no numbers are passed over
 * before any attribute is read. The position serves only the sorting and is dropped from the
 * result.
 */
#include "platform/device/UsbDevices.h"

#include "platform/device/DeviceRoot.h"
#include "platform/device/SystemFile.h"

namespace DeviceLayer
{
namespace
{
    // "2-1.4" gives the path numbers {2, 1, 4}, "usb2" (a root hub) {2}; anything else (an interface
    // such as "2-1:1.0") gives none.
    Array<int> treePosition (const String& name)
    {
        Array<int> numbers;
        String rest;

        if (name.startsWith ("usb"))
            rest = name.substring (3);
        else
            rest = name.replaceCharacter ('-', '.');

        // After these checks each part between dots is a plain number. "2-1:1.0" has become
        // "2.1:1.0" by now and fails on its colon.
        if (rest.isEmpty() || ! rest.containsOnly ("0123456789.") || rest.startsWithChar ('.')
            || rest.endsWithChar ('.') || rest.contains (".."))
            return {};

        for (auto& part : StringArray::fromTokens (rest, ".", {}))
            numbers.add (part.getIntValue());

        return numbers;
    }

    bool comesBefore (const Array<int>& a, const Array<int>& b)
    {
        // Compared as numbers, port 2 comes before port 10, which text order would reverse. When
        // one row begins the other, the shorter goes first: {1, 1} before {1, 1, 3}, so a hub
        // precedes what is plugged into it.
        for (int i = 0; i < jmin (a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return a[i] < b[i];

        return a.size() < b.size();
    }
} // namespace

std::vector<UsbDeviceDescriptor> listUsbDevices()
{
    struct Found
    {
        Array<int> position;
        UsbDeviceDescriptor descriptor;
    };

    std::vector<Found> found;
    auto devices = resolveSystemPath ("/sys/bus/usb/devices");

    for (const auto& entry : RangedDirectoryIterator (devices, false, "*", File::findFilesAndDirectories))
    {
        auto folder = entry.getFile();
        auto position = treePosition (folder.getFileName());

        if (position.isEmpty())
            continue;

        UsbDeviceDescriptor descriptor;
        descriptor.name = folder.getFileName();

        // A device unplugged during the walk loses its attributes and is left out here as well.
        if (! readHexAttribute (folder.getChildFile ("idVendor"), descriptor.vendorId)
            || ! readHexAttribute (folder.getChildFile ("idProduct"), descriptor.productId)
            || ! readHexAttribute (folder.getChildFile ("bcdDevice"), descriptor.bcdDevice))
            continue;

        // A missing class does not drop the device: a root hub ("usb2") is taken as a hub, any
        // other device gets 0.
        if (! readHexAttribute (folder.getChildFile ("bDeviceClass"), descriptor.deviceClass))
            descriptor.deviceClass = folder.getFileName().startsWith ("usb") ? usbHubClass : 0;

        found.push_back ({ position, descriptor });
    }

    std::stable_sort (found.begin(), found.end(),
                      [] (const Found& a, const Found& b) { return comesBefore (a.position, b.position); });

    std::vector<UsbDeviceDescriptor> result;

    for (auto& f : found)
        result.push_back (f.descriptor);

    return result;
}
} // namespace DeviceLayer
