#pragma once

#include "shell/recorder/RecorderVolumeSource.h"

struct RecorderModel;

#include <JuceHeader.h>

/** Finds the attached recorder and keeps the result: its drive root and model name. The one source of
    whether a recorder is attached. Scans when made and at each acquire, on the calling (message) thread.

    A volume is taken for a recorder only when it lies on a removable drive whose storage device is a
    recorder's, which the mount table and sysfs tell without reaching into the volume; only such a
    volume is then asked itself (whether it answers, its size). Other mounts are never reached, so one
    that has stopped answering holds nothing up. A recorder's volume that stops answering holds a scan
    for at most DeviceLayer::volumeAnswerLimitMs, once, and is then no recorder until it answers again.
    The rest of the application reads the recorder's folders on the message thread too: a recorder
    that stops answering once found still holds the window up wherever its files are read. */
class TargetDriveAcquire : public DeletedAtShutdown
{
public:
    /** Scans the given volumes (the system's by default). */
    explicit TargetDriveAcquire (std::unique_ptr<RecorderVolumeSource> volumeSource = RecorderVolumeSource::createSystemSource());
    ~TargetDriveAcquire() override;

    /** Scans again. The recorder chosen before stays the choice while it is still attached. */
    void acquire();

    const File& getDriveRoot() const { return driveRoot; }
    bool isConnected() const { return driveRoot.getFullPathName().isNotEmpty(); }

    /** The model's name ("R7VX"), "NONE" when no recorder was found. */
    String getModelName() const { return modelName; }

    JUCE_DECLARE_SINGLETON (TargetDriveAcquire, false)

private:
    /** The model of the recorder whose volume is at this root; null when it is none. Asks only the
        system's view of the volume's device, never the volume. */
    const RecorderModel* findRecorderModel (const File& root);
    void selectDrive (const File& previousRoot, const Array<File>& roots, const StringArray& modelNames);

    String modelName { "NONE" };
    File driveRoot;
    std::unique_ptr<RecorderVolumeSource> volumes;

    JUCE_DECLARE_NON_COPYABLE (TargetDriveAcquire)
};
