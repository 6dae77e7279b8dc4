/*
 * Asks the DeviceLayer queries about paths in a fake tree of device folders, a mount table and
 * mount point folders. The queries take no tree argument, so the FakeDeviceTree object must exist
 * before they are called. The fixture sets up one common machine; some tests then overwrite single
 * attributes or the whole mount table and ask again. Answers go from path to mount entry to block
 * device, and tests cover the cases where that chain stops early.
 */
#include "platform/device/FileSystemRoots.h"
#include "platform/device/RemovableDrive.h"
#include "platform/device/StorageDescriptor.h"
#include "platform/device/VolumeInformation.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

using FerrovelTest::FakeDeviceTree;

namespace
{
const String recorderUsb = FakeDeviceTree::usbDevicePath ("1-1");
// Lies below the USB device's folder, so the serial file written there belongs to an ancestor of
// the disk, not to the disk itself.
const String recorderScsi = recorderUsb + "/1-1:1.0/host6/target6:0:0/6:0:0:0";

// A machine with an internal disk, the recorder on USB, a card in an internal reader, a tmpfs, a
// network share and a disc.
class DeviceLayerTest : public ::testing::Test
{
protected:
    DeviceLayerTest()
    {
        tree.addDisk ({ "nvme0n1", "/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0", {},
                        "Fast SSD 1TB", {}, "0", "259:2", "1953521664" });
        tree.addUsbDevice ("1-1", "2e4b", "0c53", "0120");
        tree.writeFile (recorderUsb + "/serial", "0123456789AB\n");
        tree.addDisk ({ "sdz", recorderScsi, "JEXA    ", "R7VX            ", "0100", "1", "8:241", "409600" });
        tree.addDisk ({ "sdy", "/sys/devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0",
                        "Generic ", "Card Reader     ", "1.00", "1", {}, {} });

        // In the table the text is REC\0401: \040 is the octal escape for a space, then a literal
        // 1, which makes the mount point "REC 1".
        tree.setMountTable ({
            FakeDeviceTree::mountLine (22, "259:2", "/", "ext4", "/dev/nvme0n1p1"),
            FakeDeviceTree::mountLine (30, "0:25", "/tmp", "tmpfs", "tmpfs"),
            FakeDeviceTree::mountLine (95, "8:241", "/media/user/REC\\0401", "vfat", "/dev/sdz1"),
            FakeDeviceTree::mountLine (96, "8:225", "/media/user/CARD", "exfat", "/dev/sdy1"),
            FakeDeviceTree::mountLine (97, "0:50", "/mnt/share", "cifs", "//server/share"),
            FakeDeviceTree::mountLine (98, "11:0", "/media/user/DISC", "iso9660", "/dev/sr0"),
            FakeDeviceTree::mountLine (99, "0:51", "/net", "autofs", "systemd-1"),
        });

        // createDirectory also makes the missing parents, so the DCIM entry creates "REC 1" too.
        for (auto point : { "/tmp", "/media/user/REC 1/DCIM", "/media/user/CARD", "/mnt/share", "/media/user/DISC" })
            tree.file (point).createDirectory();
    }

    FakeDeviceTree tree { "devices" };
};
} // namespace

TEST_F (DeviceLayerTest, ListsMountPointsSortedBelowThePrefix)
{
    // The order follows the path, not the table: /tmp is the second entry there and the last here.
    // The autofs entry /net must not be listed.
    Array<File> expected;

    for (auto point : { "/", "/media/user/CARD", "/media/user/DISC", "/media/user/REC 1", "/mnt/share", "/tmp" })
        expected.add (tree.file (point));

    EXPECT_EQ (expected, DeviceLayer::listFileSystemRoots());
}

TEST_F (DeviceLayerTest, TellsRemovableMedia)
{
    struct Case
    {
        String path;
        bool removable;
    };

    // The deepest mount point above a path decides: /mnt/share/movie.mov lies below both / and
    // /mnt/share and must count as the share, while /home/user/Movies has only / above it.
    const Case cases[] = {
        { tree.file ("/media/user/REC 1").getFullPathName(), true },        // USB disk
        { tree.file ("/media/user/REC 1/DCIM").getFullPathName(), true },   // a folder on it
        { tree.file ("/media/user/CARD").getFullPathName(), true },         // marked removable
        { tree.file ("/mnt/share/movie.mov").getFullPathName(), true },     // network
        { tree.file ("/media/user/DISC").getFullPathName(), true },         // optical disc
        { tree.file ("/").getFullPathName(), false },                       // internal disk
        { tree.file ("/home/user/Movies").getFullPathName(), false },
        { tree.file ("/tmp").getFullPathName(), false },                    // memory
        { "/usr", false },                                                  // outside the tree
    };

    for (auto& c : cases)
        EXPECT_EQ (c.removable, DeviceLayer::isOnRemovableDrive (File (c.path))) << c.path;
}

TEST_F (DeviceLayerTest, FollowsLinksToTheMountedVolume)
{
    // The link itself sits on the internal disk, so a true answer can only come from resolving it
    // to its target first.
    auto link = tree.file ("/home/user/recorder");
    link.getParentDirectory().createDirectory();
    tree.link ("/home/user/recorder", "/media/user/REC 1");

    EXPECT_TRUE (DeviceLayer::isOnRemovableDrive (link));
}

TEST_F (DeviceLayerTest, ReadsTheStorageTextsWithTheirPadding)
{
    // The padding spaces belong to the expected texts, 8 characters for the vendor and 16 for the
    // product, while the line break that ends the serial file must be gone.
    DeviceLayer::StorageDescriptor recorder;
    ASSERT_TRUE (DeviceLayer::queryStorageDescriptor (tree.file ("/media/user/REC 1"), recorder));
    EXPECT_EQ (String ("JEXA    "), recorder.vendorId);
    EXPECT_EQ (String ("R7VX            "), recorder.productId);
    EXPECT_EQ (String ("0100"), recorder.productRevision);
    EXPECT_EQ (String ("0123456789AB"), recorder.serialNumber);
    EXPECT_TRUE (recorder.removableMedia);
    // The recorder hangs on USB and reports 7; the internal NVMe disk below reports 17.
    EXPECT_EQ (7, recorder.busType);

    DeviceLayer::StorageDescriptor internal;
    // This disk was added without a vendor text. That gives an empty field and does not make the
    // query fail.
    ASSERT_TRUE (DeviceLayer::queryStorageDescriptor (tree.file ("/"), internal));
    EXPECT_EQ (String (""), internal.vendorId);
    EXPECT_EQ (String ("Fast SSD 1TB"), internal.productId);
    EXPECT_FALSE (internal.removableMedia);
    EXPECT_EQ (17, internal.busType);

    // A tmpfs and a network share have no block device behind them, so there is nothing to
    // describe.
    DeviceLayer::StorageDescriptor none;
    EXPECT_FALSE (DeviceLayer::queryStorageDescriptor (tree.file ("/tmp"), none));
    EXPECT_FALSE (DeviceLayer::queryStorageDescriptor (tree.file ("/mnt/share"), none));
}

TEST_F (DeviceLayerTest, OddAttributesAreReadWithoutHarm)
{
    // A field cut by NULs, bytes that are not UTF-8, an empty attribute.
    const char model[] = "R5VX\0\0\0\0\0\0\0\0\0\0\0\0\n";
    // The byte E9 alone is not valid UTF-8. It is expected back as the character U+00E9, which the
    // check below spells as the two bytes C3 A9.
    const char vendor[] = "J\xE9XA    \n";
    // sizeof minus 1 leaves out the literal's own terminator but keeps the NULs inside; passed as
    // a plain C string, the text would end after R5VX.
    tree.writeFile (recorderScsi + "/model", model, sizeof (model) - 1);
    tree.writeFile (recorderScsi + "/vendor", vendor, sizeof (vendor) - 1);
    tree.writeFile (recorderScsi + "/rev", "");

    DeviceLayer::StorageDescriptor descriptor;
    ASSERT_TRUE (DeviceLayer::queryStorageDescriptor (tree.file ("/media/user/REC 1"), descriptor));
    // The text ends at the first NUL, so neither the twelve NULs nor the line break after them
    // appear.
    EXPECT_EQ (String ("R5VX"), descriptor.productId);
    EXPECT_EQ (String (CharPointer_UTF8 ("J\xc3\xa9XA    ")), descriptor.vendorId);
    EXPECT_EQ (String (""), descriptor.productRevision);
}

TEST_F (DeviceLayerTest, VolumeSizeComesFromTheBlockDevice)
{
    // The size attribute counts sectors of 512 bytes: 409600 x 512 = 209715200 bytes.
    EXPECT_EQ (409600 * 512LL, DeviceLayer::getVolumeTotalSize (tree.file ("/media/user/REC 1")));

    // Without a usable size attribute, and for volumes without a block device, the file system's size.
    tree.writeFile ("/sys/devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdy/sdy1/size",
                    "lots\n");
    // Here the size comes from the file system the test itself runs on, so only a positive number
    // can be expected.
    EXPECT_GT (DeviceLayer::getVolumeTotalSize (tree.file ("/media/user/CARD")), 0);
    EXPECT_GT (DeviceLayer::getVolumeTotalSize (tree.file ("/tmp")), 0);

    // GONE is neither mounted nor created, which makes its volume unreadable.
    EXPECT_TRUE (DeviceLayer::canReadVolumeInformation (tree.file ("/media/user/REC 1")));
    EXPECT_FALSE (DeviceLayer::canReadVolumeInformation (tree.file ("/media/user/GONE")));
}

TEST_F (DeviceLayerTest, FindsTheDeviceByNumberWhenTheSourceNameDoesNotHelp)
{
    // The source name says nothing about sdz; only the number 8:241 leads to the recorder's disk.
    tree.setMountTable ({ FakeDeviceTree::mountLine (95, "8:241", "/media/user/REC", "vfat", "/dev/disk/by-label/REC") });

    DeviceLayer::StorageDescriptor descriptor;
    ASSERT_TRUE (DeviceLayer::queryStorageDescriptor (tree.file ("/media/user/REC"), descriptor));
    EXPECT_EQ (String ("R7VX            "), descriptor.productId);
    EXPECT_TRUE (DeviceLayer::isOnRemovableDrive (tree.file ("/media/user/REC")));
}

TEST (DeviceLayer, MissingOrBrokenTreeGivesNothing)
{
    // The first table line is unreadable, the second is well formed but names a disk that has no
    // device folder. A bad line must not hide the good one after it.
    FakeDeviceTree tree ("broken");
    tree.writeFile ("/proc/self/mountinfo", "\x01\x02 garbage\n95 1 8:1 / /media/x rw - vfat /dev/sdq1 rw\n");
    tree.file ("/media/x").createDirectory();

    // The mount point is still listed, since that needs the table alone. Without a device the
    // volume counts as not removable and has no descriptor.
    EXPECT_EQ (Array<File> { tree.file ("/media/x") }, DeviceLayer::listFileSystemRoots());
    EXPECT_FALSE (DeviceLayer::isOnRemovableDrive (tree.file ("/media/x")));

    DeviceLayer::StorageDescriptor descriptor;
    EXPECT_FALSE (DeviceLayer::queryStorageDescriptor (tree.file ("/media/x"), descriptor));
}
