#pragma once

#include "platform/device/DeviceRoot.h"
#include "support/TestEnvironment.h"

#include <filesystem>
#include <unistd.h>

namespace FerrovelTest
{
/** A stand-in for the system's device view (mount table, sysfs, mount points) in a scratch folder.
    The device layer reads it while the tree exists. Paths are given as the system would see them. */
class FakeDeviceTree
{
public:
    explicit FakeDeviceTree (const String& name)
        : root (TestEnvironment::get().makeScratchFolder (name))
    {
        file ("/proc/self").createDirectory();
        setMountTable ({});
        DeviceLayer::setRootPrefix (root.getFullPathName());
    }

    ~FakeDeviceTree() { DeviceLayer::setRootPrefix ({}); }

    File getRoot() const { return root; }
    File file (const String& systemPath) const { return File (root.getFullPathName() + systemPath); }

    void writeFile (const String& systemPath, const void* data, size_t size) const
    {
        auto target = file (systemPath);
        target.getParentDirectory().createDirectory();
        target.replaceWithData (data, size);
    }

    void writeFile (const String& systemPath, const String& text) const
    {
        writeFile (systemPath, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** A relative link, as sysfs has them, so that it stays inside the tree. */
    void link (const String& linkPath, const String& targetPath) const
    {
        namespace fs = std::filesystem;
        auto linkFile = file (linkPath);
        linkFile.getParentDirectory().createDirectory();
        auto relative = fs::path (file (targetPath).getFullPathName().toStdString())
                            .lexically_relative (linkFile.getParentDirectory().getFullPathName().toStdString());
        ::symlink (relative.c_str(), linkFile.getFullPathName().toRawUTF8());
    }

    /** Replaces the mount table at once (written aside, then renamed), as the kernel's changes appear. */
    void setMountTable (const StringArray& lines) const
    {
        auto table = file ("/proc/self/mountinfo");
        auto temporary = table.getSiblingFile ("mountinfo.new");
        temporary.replaceWithText (lines.joinIntoString ("\n") + (lines.isEmpty() ? "" : "\n"));
        // rename(2) replaces the table in one step; File::moveFileTo deletes it first, and a watcher
        // reading in between would see a table without any mount.
        std::filesystem::rename (temporary.getFullPathName().toStdString(), table.getFullPathName().toStdString());
    }

    /** A mount table line; the mount point as the kernel writes it (blanks as "\040"). */
    static String mountLine (int id, const String& majorMinor, const String& mountPoint, const String& type,
                             const String& source)
    {
        return String (id) + " 1 " + majorMinor + " / " + mountPoint + " rw,relatime shared:" + String (id)
               + " - " + type + " " + source + " rw";
    }

    struct Disk
    {
        String name;          // "sdz"
        String devicePath;    // sysfs path of the disk's device, "/sys/devices/.../6:0:0:0"
        String vendor, model, revision;
        String removable = "0";
        String partitionMajorMinor; // "8:241"; empty for a disk without partitions
        String partitionSectors;    // the partition's "size"; empty leaves it out
    };

    /** A disk with one partition "<name>1" and the links the kernel makes for it. */
    void addDisk (const Disk& disk) const
    {
        auto diskPath = disk.devicePath + "/block/" + disk.name;
        auto partitionPath = diskPath + "/" + disk.name + "1";

        writeFile (diskPath + "/removable", disk.removable + "\n");

        if (disk.vendor.isNotEmpty())
            writeFile (disk.devicePath + "/vendor", disk.vendor + "\n");

        if (disk.model.isNotEmpty())
            writeFile (disk.devicePath + "/model", disk.model + "\n");

        if (disk.revision.isNotEmpty())
            writeFile (disk.devicePath + "/rev", disk.revision + "\n");

        link (diskPath + "/device", disk.devicePath);
        writeFile (partitionPath + "/partition", "1\n");

        if (disk.partitionSectors.isNotEmpty())
            writeFile (partitionPath + "/size", disk.partitionSectors + "\n");

        link ("/sys/class/block/" + disk.name, diskPath);
        link ("/sys/class/block/" + disk.name + "1", partitionPath);

        if (disk.partitionMajorMinor.isNotEmpty())
            link ("/sys/dev/block/" + disk.partitionMajorMinor, partitionPath);
    }

    /** A USB device with its descriptor fields ("2e4b"), under "/sys/devices/.../<name>". */
    String addUsbDevice (const String& name, const String& vendor, const String& product, const String& bcd,
                         const String& deviceClass = "00") const
    {
        auto path = usbDevicePath (name);
        writeFile (path + "/idVendor", vendor + "\n");
        writeFile (path + "/idProduct", product + "\n");
        writeFile (path + "/bcdDevice", bcd + "\n");
        writeFile (path + "/bDeviceClass", deviceClass + "\n");
        link ("/sys/bus/usb/devices/" + name, path);
        return path;
    }

    /** Where a USB device of this name lies: behind its hubs, as sysfs nests them. */
    static String usbDevicePath (const String& name)
    {
        String path = "/sys/devices/pci0000:00/0000:00:14.0";

        if (name.startsWith ("usb"))
            return path + "/" + name;

        auto bus = name.upToFirstOccurrenceOf ("-", false, false);
        path << "/usb" << bus;

        auto ports = StringArray::fromTokens (name.fromFirstOccurrenceOf ("-", false, false), ".", {});
        String current = bus + "-";

        for (int i = 0; i < ports.size(); ++i)
        {
            current << (i == 0 ? "" : ".") << ports[i];
            path << "/" << current;
        }

        return path;
    }

private:
    File root;
};
} // namespace FerrovelTest
