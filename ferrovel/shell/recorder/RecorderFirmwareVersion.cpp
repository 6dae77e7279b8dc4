/*
 * Goes through the whole USB device list without stopping at a match, so a later match overwrites
 * an earlier one; the start value left in version tells that none matched.
 */
#include "shell/recorder/RecorderFirmwareVersion.h"

#include "platform/device/UsbDevices.h"
#include "shell/recorder/RecorderModelTable.h"

bool readRecorderFirmwareVersion (int productId, int& version)
{
    version = recorderFirmwareNotFound;

    for (auto& device : DeviceLayer::listUsbDevices())
    {
        // A hub is only walked through, never taken for the recorder.
        if (device.deviceClass == DeviceLayer::usbHubClass)
            continue;

        if (device.vendorId == recorderUsbVendorId && device.productId == productId)
            version = device.bcdDevice;
    }

    return version != recorderFirmwareNotFound;
}
