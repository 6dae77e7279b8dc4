#include "shell/recorder/TargetDriveAcquire.h"
#include "platform/device/VolumeInformation.h"
#include "support/StalledMount.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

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
    StringArray asked;                    // the roots asked something of the volume itself

    Array<File> findFileSystemRoots() override
    {
        Array<File> roots;

        for (auto& [path, volume] : volumes)
            roots.add (File (path));

        return roots;
    }

    // The two questions that reach into the volume itself, noted by root.
    bool canReadVolumeInformation (const File& root) override { asked.add (root.getFullPathName()); return find (root).readable; }
    int64 getVolumeTotalSize (const File& root) override { asked.add (root.getFullPathName()); return find (root).size; }

    bool isOnRemovableDrive (const File& root) override { return find (root).removable; }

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

// Whether a volume can be a recorder is told without reaching into it: only a recorder's own volume is
// asked whether it answers and how large it is, so a mount that has stopped answering holds nothing up.
TEST (TargetDriveAcquire, AsksOnlyARecordersVolumeItself)
{
    auto scan = scanOf ({ { "/media/recorder", {} },
                          { "/media/small", { "JEXA    ", "R7VX" + blanks12, 99999999 } },
                          { "/media/no-medium", { "JEXA    ", "R7VX" + blanks12, 8000000000LL, false, true } },
                          { "/media/fixed", { "JEXA    ", "R7VX" + blanks12, 8000000000LL, true, false } },
                          { "/media/other-vendor", { "Generic " } },
                          { "/media/unknown-model", { "JEXA    ", "R9VX" + blanks12 } },
                          { "/media/silent-device", { "JEXA    ", "R7VX" + blanks12, 8000000000LL, true, true, false } },
                          { "/net/share", { "", "", 8000000000LL, true, true, false } } });
    EXPECT_EQ (File ("/media/recorder"), scan.acquire->getDriveRoot());

    scan.volumes->asked.removeDuplicates (false);
    EXPECT_EQ (StringArray ({ "/media/no-medium", "/media/recorder", "/media/small" }), scan.volumes->asked);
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

namespace
{
/** An R7VX on USB, its volume "sdx1" (8:81) of 15523840 sectors; its mount is left to the table. */
const String recorderDiskPath = FerrovelTest::FakeDeviceTree::usbDevicePath ("2-3") + "/2-3:1.0/host7/target7:0:0/7:0:0:0";

void addRecorderDisk (const FerrovelTest::FakeDeviceTree& tree)
{
    tree.addUsbDevice ("2-3", "2e4b", "0c53", "0120");
    tree.addDisk ({ "sdx", recorderDiskPath, "JEXA    ", "R7VX            ", "0100", "1", "8:81", "15523840" });
}

String recorderMountLine (const String& mountPoint, const String& type = "vfat")
{
    return FerrovelTest::FakeDeviceTree::mountLine (95, "8:81", mountPoint, type, "/dev/sdx1");
}

/** A scan on a thread of its own, so that one that waits on a mount for good fails the test instead of
    holding it. Joined when it goes: a scan still waiting then must have been freed by removing the
    mount it waits on first. */
class ScanThread
{
public:
    ~ScanThread()
    {
        if (thread.joinable())
            thread.join();
    }

    /** Runs the scan and waits for it up to the limit; false when it has not returned by then. */
    bool runWithin (std::function<void()> scan, int limitMs = 60000)
    {
        if (thread.joinable())
            return false;

        auto done = std::make_shared<WaitableEvent>();
        thread = std::thread ([scan, done] { scan(); done->signal(); });

        if (! done->wait (limitMs))
            return false;

        thread.join();
        return true;
    }

private:
    std::thread thread;
};

const String stalledPoint = "/mnt/stalled";
} // namespace

TEST (TargetDriveAcquire, FindsTheRecorderOnTheSystemsVolumes)
{
    FerrovelTest::FakeDeviceTree tree ("system");
    addRecorderDisk (tree);
    tree.setMountTable ({ FerrovelTest::FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                          recorderMountLine ("/media/user/REC\\040X") });
    tree.file ("/media/user/REC X").createDirectory();

    // The scan that looks at this tree is the one of a first use: an instance an earlier test of
    // this program made goes first.
    TargetDriveAcquire::deleteInstance();
    auto* acquire = TargetDriveAcquire::getInstance();
    EXPECT_EQ (acquire, TargetDriveAcquire::getInstance());
    EXPECT_EQ (tree.file ("/media/user/REC X"), acquire->getDriveRoot());
    EXPECT_EQ (String ("R7VX"), acquire->getModelName());

    // Too small a volume is no recorder.
    tree.writeFile (recorderDiskPath + "/block/sdx/sdx1/size", "195312\n");
    acquire->acquire();
    EXPECT_FALSE (acquire->isConnected());

    TargetDriveAcquire::deleteInstance();
    EXPECT_EQ (nullptr, TargetDriveAcquire::getInstanceWithoutCreating());
}

// A mount that has stopped answering (a FUSE or network file system whose server is gone), whatever
// its type, is never reached by the scan, beside a recorder or alone: the scan returns and finds
// what it would find without it.
TEST (TargetDriveAcquire, NeverReachesAMountThatStoppedAnswering)
{
    struct Case
    {
        const char* what;
        const char* type;
        const char* source;
        bool besideARecorder;
    };

    const Case cases[] = {
        { "a FUSE mount alone", "fuse.stalled", "stalled", false },
        { "a FUSE mount beside a recorder", "fuse.stalled", "stalled", true },
        { "an NFS mount beside a recorder", "nfs4", "server:/export", true },
        { "a CIFS share alone", "cifs", "//nas/share", false },
        { "a FUSE mount named after a device node", "fuse", "/dev/fuse", true },
    };

    FerrovelTest::FakeDeviceTree tree ("stalled-beside");
    addRecorderDisk (tree);
    tree.file ("/media/REC").createDirectory();
    tree.file (stalledPoint).createDirectory();

    std::unique_ptr<TargetDriveAcquire> acquire;
    ScanThread scanThread; // joined after the mount is gone, before what the scan fills goes
    const FerrovelTest::StalledMount mount (tree.file (stalledPoint));

    if (! mount.isMounted())
        GTEST_SKIP() << "No stalled mount can be made here: " << mount.whyNot();

    for (auto& c : cases)
    {
        StringArray table { FerrovelTest::FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                            FerrovelTest::FakeDeviceTree::mountLine (40, "0:99", stalledPoint, c.type, c.source) };

        if (c.besideARecorder)
            table.add (recorderMountLine ("/media/REC"));

        tree.setMountTable (table);
        ASSERT_TRUE (scanThread.runWithin ([&] { acquire = std::make_unique<TargetDriveAcquire>(); }))
            << c.what << ": the scan waits on the mount";
        EXPECT_FALSE (mount.waitUntilALookWaits (0)) << c.what << ": the scan reached the mount";
        EXPECT_EQ (c.besideARecorder ? tree.file ("/media/REC") : File(), acquire->getDriveRoot()) << c.what;
        EXPECT_EQ (String (c.besideARecorder ? "R7VX" : "NONE"), acquire->getModelName()) << c.what;
    }
}

// A recorder's own volume that stops answering (exFAT or NTFS through FUSE, whose daemon hangs) holds
// a scan for the answer limit, once: it is no recorder, and later scans do not wait on it again,
// until it answers; then it is the recorder again.
TEST (TargetDriveAcquire, ARecordersVolumeThatStoppedAnsweringIsNoRecorderUntilItAnswers)
{
    FerrovelTest::FakeDeviceTree tree ("stalled-recorder");
    addRecorderDisk (tree);
    tree.setMountTable ({ FerrovelTest::FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                          recorderMountLine (stalledPoint, "fuseblk") });
    tree.file (stalledPoint).createDirectory();

    std::unique_ptr<TargetDriveAcquire> acquire;
    ScanThread scanThread; // joined after the mount is gone, before what the scan fills goes
    auto mount = std::make_unique<FerrovelTest::StalledMount> (tree.file (stalledPoint));

    if (! mount->isMounted())
        GTEST_SKIP() << "No stalled mount can be made here: " << mount->whyNot();

    ASSERT_TRUE (scanThread.runWithin ([&] { acquire = std::make_unique<TargetDriveAcquire>(); }))
        << "the scan waits on the recorder's volume for good";
    EXPECT_TRUE (mount->waitUntilALookWaits (0)) << "the recorder's volume was not asked";
    EXPECT_FALSE (acquire->isConnected());
    EXPECT_EQ (1, DeviceLayer::countVolumesNotAnswering());

    ASSERT_TRUE (scanThread.runWithin ([&] { acquire->acquire(); }));
    EXPECT_FALSE (acquire->isConnected());
    EXPECT_EQ (1, DeviceLayer::countVolumesNotAnswering()) << "a second look waits beside the first";

    // The volume answers (here: it fails at once, and its mount point is an empty folder again).
    mount.reset();
    const auto end = Time::getMillisecondCounter() + 60000;
    while (DeviceLayer::countVolumesNotAnswering() != 0 && Time::getMillisecondCounter() < end)
        Thread::sleep (10);
    ASSERT_EQ (0, DeviceLayer::countVolumesNotAnswering()) << "the waiting look did not end with the mount";

    ASSERT_TRUE (scanThread.runWithin ([&] { acquire->acquire(); }));
    EXPECT_EQ (tree.file (stalledPoint), acquire->getDriveRoot());
    EXPECT_EQ (String ("R7VX"), acquire->getModelName());
}
