#pragma once

#include "shell/recorder/StorageDeviceInfo.h"

#include <JuceHeader.h>

#include <memory>

/** What the recorder scan asks of the system about its volumes. The system's answers come from the
    device layer; tests give their own. isOnRemovableDrive and queryStorageDeviceInfo answer from the
    system's view of the volume's device alone (the mount table and sysfs), without reaching into the
    volume; canReadVolumeInformation asks the volume itself, within a time limit. */
class RecorderVolumeSource
{
public:
    virtual ~RecorderVolumeSource() = default;

    /** The file system roots, sorted. */
    virtual Array<File> findFileSystemRoots() = 0;
    virtual bool canReadVolumeInformation (const File& root) = 0;
    virtual bool isOnRemovableDrive (const File& root) = 0;
    virtual bool queryStorageDeviceInfo (const String& rootPath, StorageDeviceInfo* info) = 0;
    virtual int64 getVolumeTotalSize (const File& root) = 0;

    static std::unique_ptr<RecorderVolumeSource> createSystemSource();
};
