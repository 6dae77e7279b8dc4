#pragma once

#include "shell/recorder/RecorderVolumeSource.h"

#include <JuceHeader.h>

/** Finds the attached recorder and keeps the result: its drive root and model name. The one source of
    whether a recorder is attached. Scans when made and at each acquire. */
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
    void selectDrive (const File& previousRoot, const Array<File>& roots, const StringArray& modelNames);

    String modelName { "NONE" };
    File driveRoot;
    std::unique_ptr<RecorderVolumeSource> volumes;

    JUCE_DECLARE_NON_COPYABLE (TargetDriveAcquire)
};
