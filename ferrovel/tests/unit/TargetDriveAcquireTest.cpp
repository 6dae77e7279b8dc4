#include "shell/recorder/TargetDriveAcquire.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
struct FakeVolume
{
    String vendor = "JEXA    ";
    String product = "R7VX            ";
    int64 size = 8000000000LL;
    bool readable = true;
    bool removable = true;
    bool answers = true;
};

class FakeVolumes : public RecorderVolumeSource
{
public:
    std::map<String, FakeVolume> volumes; // by root path; the map keeps them sorted

    Array<File> findFileSystemRoots() override
    {
        Array<File> roots;

        for (auto& [path, volume] : volumes)
            roots.add (File (path));

        return roots;
    }

    bool canReadVolumeInformation (const File& root) override { return find (root).readable; }
    bool isOnRemovableDrive (const File& root) override { return find (root).removable; }
    int64 getVolumeTotalSize (const File& root) override { return find (root).size; }

    bool queryStorageDeviceInfo (const String& rootPath, StorageDeviceInfo* info) override
    {
        auto& volume = find (File (rootPath));

        if (! volume.answers)
            return false;

        info->vendorId = volume.vendor;
        info->productId = volume.product;
        return true;
    }

private:
    FakeVolume& find (const File& root) { return volumes.at (root.getFullPathName()); }
};

struct Scan
{
    std::unique_ptr<TargetDriveAcquire> acquire;
    FakeVolumes* volumes;
};

Scan scanOf (std::map<String, FakeVolume> volumes)
{
    auto source = std::make_unique<FakeVolumes>();
    auto* raw = source.get();
    raw->volumes = std::move (volumes);
    return { std::make_unique<TargetDriveAcquire> (std::move (source)), raw };
}

const String blanks12 (String::repeatedString (" ", 12));
} // namespace

TEST (TargetDriveAcquire, RecognisesOnlyTheRecorders)
{
    struct Case
    {
        const char* what;
        FakeVolume volume;
        const char* expectedModel; // "NONE" when rejected
    };

    const Case cases[] = {
        { "padded R7VX", {}, "R7VX" },
        { "padded R6VX", { "JEXA    ", "R6VX" + blanks12 }, "R6VX" },
        { "padded R8VX", { "JEXA    ", "R8VX" + blanks12 }, "R8VX" },
        { "bare R5VX", { "JEXA    ", "R5VX" }, "R5VX" },
        { "vendor in lower case", { "jexa    " }, "R7VX" },
        { "vendor with more after it", { "JEXAMPLE" }, "R7VX" },
        { "exactly the smallest size", { "JEXA    ", "R7VX" + blanks12, 100000000 }, "R7VX" },
        { "one byte too small", { "JEXA    ", "R7VX" + blanks12, 99999999 }, "NONE" },
        { "padded R5VX", { "JEXA    ", "R5VX" + blanks12 }, "NONE" },
        { "bare R7VX", { "JEXA    ", "R7VX" }, "NONE" },
        { "R7VX with too few blanks", { "JEXA    ", "R7VX" + blanks12.dropLastCharacters (1) }, "NONE" },
        { "another vendor", { "Generic " }, "NONE" },
        { "short vendor", { "JEX" }, "NONE" },
        { "unknown model", { "JEXA    ", "R9VX" + blanks12 }, "NONE" },
        { "not removable", { "JEXA    ", "R7VX" + blanks12, 8000000000LL, true, false }, "NONE" },
        { "no medium", { "JEXA    ", "R7VX" + blanks12, 8000000000LL, false, true }, "NONE" },
        { "device does not answer", { "JEXA    ", "R7VX" + blanks12, 8000000000LL, true, true, false }, "NONE" },
    };

    for (auto& c : cases)
    {
        auto scan = scanOf ({ { "/media/user/REC", c.volume } });
        EXPECT_EQ (String (c.expectedModel), scan.acquire->getModelName()) << c.what;

        const bool found = String (c.expectedModel) != "NONE";
        EXPECT_EQ (found, scan.acquire->isConnected()) << c.what;
        EXPECT_EQ (found ? String ("/media/user/REC") : String(), scan.acquire->getDriveRoot().getFullPathName()) << c.what;
    }
}

TEST (TargetDriveAcquire, NoVolumesMeansNoRecorder)
{
    auto scan = scanOf ({});
    EXPECT_FALSE (scan.acquire->isConnected());
    EXPECT_EQ (String ("NONE"), scan.acquire->getModelName());
    EXPECT_EQ (File(), scan.acquire->getDriveRoot());
}

TEST (TargetDriveAcquire, KeepsTheChosenRecorderWhileItStays)
{
    FakeVolume r6 { "JEXA    ", "R6VX" + blanks12 };

    // Two at once: the last root in order wins.
    auto scan = scanOf ({ { "/media/a", {} }, { "/media/b", r6 }, { "/media/c", { "Other   " } } });
    EXPECT_EQ (File ("/media/b"), scan.acquire->getDriveRoot());
    EXPECT_EQ (String ("R6VX"), scan.acquire->getModelName());

    // Another arrives after it: the choice stays.
    scan.volumes->volumes["/media/d"] = {};
    scan.acquire->acquire();
    EXPECT_EQ (File ("/media/b"), scan.acquire->getDriveRoot());
    EXPECT_EQ (String ("R6VX"), scan.acquire->getModelName());

    // The chosen one leaves: the last remaining one is taken.
    scan.volumes->volumes.erase ("/media/b");
    scan.acquire->acquire();
    EXPECT_EQ (File ("/media/d"), scan.acquire->getDriveRoot());
    EXPECT_EQ (String ("R7VX"), scan.acquire->getModelName());

    // Another model mounted at the same place: the place stays, the name follows the device.
    scan.volumes->volumes["/media/d"] = { "JEXA    ", "R8VX" + blanks12 };
    scan.acquire->acquire();
    EXPECT_EQ (File ("/media/d"), scan.acquire->getDriveRoot());
    EXPECT_EQ (String ("R8VX"), scan.acquire->getModelName());

    // All gone.
    scan.volumes->volumes.clear();
    scan.acquire->acquire();
    EXPECT_FALSE (scan.acquire->isConnected());
    EXPECT_EQ (String ("NONE"), scan.acquire->getModelName());
}

TEST (TargetDriveAcquire, FindsTheRecorderOnTheSystemsVolumes)
{
    FerrovelTest::FakeDeviceTree tree ("system");
    const auto usb = FerrovelTest::FakeDeviceTree::usbDevicePath ("2-3");
    const auto scsi = usb + "/2-3:1.0/host7/target7:0:0/7:0:0:0";
    tree.addUsbDevice ("2-3", "2e4b", "0c53", "0120");
    tree.addDisk ({ "sdx", scsi, "JEXA    ", "R7VX            ", "0100", "1", "8:81", "15523840" });
    tree.setMountTable ({ FerrovelTest::FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                          FerrovelTest::FakeDeviceTree::mountLine (95, "8:81", "/media/user/REC\\040X", "vfat", "/dev/sdx1") });
    tree.file ("/media/user/REC X").createDirectory();

    // The scan that looks at this tree is the one of a first use: an instance an earlier test of
    // this program made goes first.
    TargetDriveAcquire::deleteInstance();
    auto* acquire = TargetDriveAcquire::getInstance();
    EXPECT_EQ (acquire, TargetDriveAcquire::getInstance());
    EXPECT_EQ (tree.file ("/media/user/REC X"), acquire->getDriveRoot());
    EXPECT_EQ (String ("R7VX"), acquire->getModelName());

    // Too small a volume is no recorder.
    tree.writeFile (scsi + "/block/sdx/sdx1/size", "195312\n");
    acquire->acquire();
    EXPECT_FALSE (acquire->isConnected());

    TargetDriveAcquire::deleteInstance();
    EXPECT_EQ (nullptr, TargetDriveAcquire::getInstanceWithoutCreating());
}
