#pragma once

#include <JuceHeader.h>

#include <vector>

namespace DeviceLayer
{
/** The identifying fields of an attached USB device's device descriptor. */
struct UsbDeviceDescriptor
{
    String name;        // the kernel's name for its place in the tree: "1-1.3"
    int vendorId = 0;   // idVendor
    int productId = 0;  // idProduct
    int bcdDevice = 0;  // the device's release number
    int deviceClass = 0;
};

/** Every attached USB device (hubs included) from sysfs below the root prefix, in tree order: bus by
    bus, each port in number order with the devices behind a hub right after the hub. Devices whose
    identifying fields cannot be read are left out. */
std::vector<UsbDeviceDescriptor> listUsbDevices();

constexpr int usbHubClass = 0x09;
} // namespace DeviceLayer
