/*
 * Plugs a recorder in and out by swapping a fake mount table under a running main component, then
 * waits for the shared drive object to report the change.
 */
#include "app/MainComponent.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <functional>

using FerrovelTest::FakeDeviceTree;

namespace
{
bool dispatchUntil (std::function<bool()> condition)
{
    // The message loop has to run for the change to be noticed. The wait ends after about 10
    // seconds, and the condition is asked once more for the last slice.
    for (int i = 0; i < 1000 && ! condition(); ++i)
        MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}
} // namespace

// The recorder is plugged in and pulled out while the application runs: the mount table changes, and
// the main component learns of it through its device connection, without anyone calling it.
TEST (RecorderArrival, MountingAndUnmountingTheRecorderIsNoticed)
{
    FakeDeviceTree tree ("arrival");
    const auto scsi = FakeDeviceTree::usbDevicePath ("1-2") + "/1-2:1.0/host5/target5:0:0/5:0:0:0";
    tree.addUsbDevice ("1-2", "2e4b", "0c67", "0101");
    tree.addDisk ({ "sdw", scsi, "JEXA    ", "R6VX            ", "0101", "1", "8:97", "31116288" });
    tree.file ("/media/user/R6VX").createDirectory();

    const StringArray withoutRecorder { FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs") };
    auto withRecorder = withoutRecorder;
    // The device number 8:97 is the one given to the disk above, which ties this mount to the
    // recorder.
    withRecorder.add (FakeDeviceTree::mountLine (95, "8:97", "/media/user/R6VX", "vfat", "/dev/sdw1"));

    tree.setMountTable (withoutRecorder);
    // Drops any drive object left by another test, so the next one starts from the fake tree.
    TargetDriveAcquire::deleteInstance();

    auto main = std::make_unique<MainComponent>();
    auto* drive = TargetDriveAcquire::getInstance();
    ASSERT_FALSE (drive->isConnected());

    tree.setMountTable (withRecorder);
    ASSERT_TRUE (dispatchUntil ([drive] { return drive->isConnected(); }));
    EXPECT_EQ (tree.file ("/media/user/R6VX"), drive->getDriveRoot());
    EXPECT_EQ (String ("R6VX"), drive->getModelName());

    tree.setMountTable (withoutRecorder);
    ASSERT_TRUE (dispatchUntil ([drive] { return ! drive->isConnected(); }));
    EXPECT_EQ (String ("NONE"), drive->getModelName());

    // The component goes first, so it is not alive when the drive object is deleted.
    main.reset();
    TargetDriveAcquire::deleteInstance();
}
