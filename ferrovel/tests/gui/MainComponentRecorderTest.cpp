/*
 * Builds a MainComponent against a simulated USB recorder and checks what its start-up does to the
 * recorder's files and to the application's current folder and mode. The device tree and mount
 * table are faked, while the recorder's contents are real files in the folder that the fake table
 * mounts. A test puts its files there first, because the component looks at the recorder while it
 * is being constructed. TargetDriveAcquire is one instance shared by the process, so it is dropped
 * around each test.
 */
#include "support/TestEnvironment.h"
#include "unit/FakeDeviceTree.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "app/MainComponent.h"
#include "shell/recorder/RecorderWritability.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "shell/modes/ModeType.h"

#include <gtest/gtest.h>

namespace
{
/** A recorder on a fake device tree, attached while the main component starts. */
class MainComponentRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A sub-folder of the media folder would be opened before the media folder itself: those
        // that other cases of this process left there go.
        File (getMediaFolderPath()).deleteRecursively();

        // The disk's path lies beneath the USB device's path, and its 8:81 is the number that
        // attach() puts in the mount table; both have to agree for the mount to lead back to the
        // device.
        const auto usb = FerrovelTest::FakeDeviceTree::usbDevicePath ("2-3");
        const auto scsi = usb + "/2-3:1.0/host7/target7:0:0/7:0:0:0";
        tree.addUsbDevice ("2-3", "2e4b", "0c53", "0120");
        tree.addDisk ({ "sdx", scsi, "JEXA    ", "R7VX            ", "0100", "1", "8:81", "15523840" });
        recorder().createDirectory();
        attach (true);
        TargetDriveAcquire::deleteInstance();
    }

    // Runs before the tree member is destroyed, so the instance does not outlive the fake devices.
    void TearDown() override { TargetDriveAcquire::deleteInstance(); }

    void attach (bool attached)
    {
        // The root line stays in both states; only the REC line comes and goes.
        StringArray lines { FerrovelTest::FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs") };
        if (attached)
            lines.add (FerrovelTest::FakeDeviceTree::mountLine (95, "8:81", "/media/user/REC", "vfat", "/dev/sdx1"));
        tree.setMountTable (lines);
    }

    File recorder() const { return tree.file ("/media/user/REC"); }

    FerrovelTest::FakeDeviceTree tree { "devices" };
};

TEST_F (MainComponentRecorderTest, StartsInTheRecordersFirstMovieFolderAndNeutralisesItsAutorun)
{
    // 102 is made before 101, so taking the folders in order of creation would give the wrong one.
    recorder().getChildFile ("DCIM/102_JEXA").createDirectory();
    recorder().getChildFile ("DCIM/101_JEXA").createDirectory();
    recorder().getChildFile ("DCIM/MISC").createDirectory();
    recorder().getChildFile ("autorun.inf").replaceWithText ("[autorun]\r\nopen=JEXAFerrovel.exe\r\nicon=r.ico\r\n");

    auto main = std::make_unique<MainComponent>();

    EXPECT_EQ (recorder().getChildFile ("DCIM/101_JEXA"), ApplicationState::getCurrentFolder());
    EXPECT_EQ (ModeType::thumbnail, ApplicationState::getCurrentMode());
    EXPECT_EQ (String ("[autorun]\r\n#open=JEXAFerrovel.exe\r\nicon=r.ico\r\n"),
               recorder().getChildFile ("autorun.inf").loadFileAsString());
    EXPECT_FALSE (recorder().getChildFile ("test.txt").exists());
}

TEST_F (MainComponentRecorderTest, RecorderWithoutMovieFoldersGetsItsDcimFolder)
{
    auto main = std::make_unique<MainComponent>();

    EXPECT_TRUE (recorder().getChildFile ("DCIM").isDirectory());
    EXPECT_FALSE (recorder().getChildFile ("autorun.inf").exists());
    EXPECT_EQ (File (getMediaFolderPath()), ApplicationState::getCurrentFolder());
}

TEST_F (MainComponentRecorderTest, WriteProtectedRecorderIsLeftUntouched)
{
    const String autorun ("[autorun]\r\nopen=JEXAFerrovel.exe\r\n");
    recorder().getChildFile ("autorun.inf").replaceWithText (autorun);

    // A write-protected card refuses the probe file (the superuser ignores folder rights, so the
    // probe itself is told to fail).
    setProbeFileCreatorForTesting ([] (const File&) { return ProbeFileResult::failed; });
    auto main = std::make_unique<MainComponent>();
    // Restored before the checks, so the failing probe does not reach a later test.
    setProbeFileCreatorForTesting ({});

    EXPECT_FALSE (recorder().getChildFile ("DCIM").exists());
    EXPECT_EQ (autorun, recorder().getChildFile ("autorun.inf").loadFileAsString());
    EXPECT_FALSE (recorder().getChildFile ("autorun.new.inf").exists());
}

TEST_F (MainComponentRecorderTest, DeviceChangeRescans)
{
    auto main = std::make_unique<MainComponent>();
    // Without this, the false expected after detaching could come from a recorder that was never
    // found.
    ASSERT_TRUE (TargetDriveAcquire::getInstance()->isConnected());

    attach (false);
    main->devConnectionChanged();
    EXPECT_FALSE (TargetDriveAcquire::getInstance()->isConnected());

    attach (true);
    main->devConnectionChanged();
    EXPECT_EQ (recorder(), TargetDriveAcquire::getInstance()->getDriveRoot());
}
} // namespace
