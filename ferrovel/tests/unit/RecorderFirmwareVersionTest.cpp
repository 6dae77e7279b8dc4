/*
 * Checks how a recorder's firmware version is found among the USB devices of a made-up device
 * tree. Each test builds a FakeDeviceTree, fills it with devices described by hexadecimal texts,
 * and then asks readRecorderFirmwareVersion for a product id. The answer is a found flag and a
 * number written to the caller's variable.
 */
#include "shell/recorder/RecorderFirmwareVersion.h"
#include "shell/recorder/RecorderModelTable.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

using FerrovelTest::FakeDeviceTree;

TEST (RecorderFirmwareVersion, NothingAttached)
{
    FakeDeviceTree tree ("empty");
    int version = 0;
    EXPECT_FALSE (readRecorderFirmwareVersion (0x0C53, version));
    // The variable is written even when nothing is found. 0x10000 is one above the largest
    // four-digit hexadecimal version, so it cannot be mistaken for a real one.
    EXPECT_EQ (0x10000, version);
}

TEST (RecorderFirmwareVersion, FindsTheRecorderBehindAHubAndIgnoresOthers)
{
    FakeDeviceTree tree ("usb");
    tree.addUsbDevice ("usb1", "1d6b", "0002", "0601", "09");
    tree.addUsbDevice ("1-1", "05e3", "0610", "9226", "09");     // external hub
    tree.addUsbDevice ("1-1.3", "2e4b", "0c53", "0120");         // the R7VX behind it
    tree.addUsbDevice ("1-2", "1234", "0c53", "0999");           // another vendor, same product id
    tree.addUsbDevice ("1-4", "2E4B", "0C7A", "0205");           // an R8VX, upper-case digits
    // An interface entry is listed beside the devices but gets only a class file here, so the
    // search has to get past entries without ids.
    tree.writeFile (FakeDeviceTree::usbDevicePath ("1-1.3") + "/1-1.3:1.0/bInterfaceClass", "08\n");
    tree.link ("/sys/bus/usb/devices/1-1.3:1.0", FakeDeviceTree::usbDevicePath ("1-1.3") + "/1-1.3:1.0");

    // Broken entries are passed over.
    tree.addUsbDevice ("1-5", "zz", "0c41", "0100");
    tree.addUsbDevice ("1-6", "2e4b", "0c41", "");
    tree.addUsbDevice ("1-7", "2e4b", "c41", "10000");

    struct Case
    {
        int productId;
        bool found;
        int version;
    };

    // The table rows are picked by position: row 1 has to carry the id 0x0C53 and row 3 the id
    // 0x0C7A for these versions to come back.
    for (auto c : { Case { recorderModels[1].usbProductId, true, 0x0120 },
                    Case { recorderModels[3].usbProductId, true, 0x0205 },
                    Case { recorderModels[0].usbProductId, false, 0x10000 },
                    Case { recorderModels[2].usbProductId, false, 0x10000 },
                    Case { 0x0610, false, 0x10000 } })   // the hub's own product id
    {
        int version = 0;
        EXPECT_EQ (c.found, readRecorderFirmwareVersion (c.productId, version)) << c.productId;
        EXPECT_EQ (c.version, version) << c.productId;
    }
}

TEST (RecorderFirmwareVersion, TheLastRecorderInTheTreeCounts)
{
    FakeDeviceTree tree ("two");
    // Added first but last in port order, so the result cannot come from the order of creation.
    tree.addUsbDevice ("2-1", "2e4b", "0c53", "0130");
    tree.addUsbDevice ("1-10", "2e4b", "0c53", "0110");
    tree.addUsbDevice ("1-2", "2e4b", "0c53", "0100");

    int version = 0;
    EXPECT_TRUE (readRecorderFirmwareVersion (0x0C53, version));
    EXPECT_EQ (0x0130, version);

    tree.getRoot().getChildFile ("sys/bus/usb/devices/2-1").deleteFile();
    EXPECT_TRUE (readRecorderFirmwareVersion (0x0C53, version));
    // Port numbers are compared as numbers. Sorted as plain text, 1-10 would come before 1-2 and
    // the answer would be 0x0100.
    EXPECT_EQ (0x0110, version); // port 10 comes after port 2
}
