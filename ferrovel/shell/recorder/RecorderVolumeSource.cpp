/*
 * Answers the recorder scan's questions by handing each one to the device layer, holding no state
 * of its own. The class is hidden in this file; callers get it through createSystemSource as the
 * interface and own it.
 */
#include "shell/recorder/RecorderVolumeSource.h"

#include "platform/device/FileSystemRoots.h"
#include "platform/device/RemovableDrive.h"
#include "platform/device/VolumeInformation.h"

namespace
{
class SystemRecorderVolumeSource : public RecorderVolumeSource
{
public:
    Array<File> findFileSystemRoots() override { return DeviceLayer::listFileSystemRoots(); }

    bool canReadVolumeInformation (const File& root) override
    {
        return DeviceLayer::canReadVolumeInformation (root);
    }

    bool isOnRemovableDrive (const File& root) override { return DeviceLayer::isVolumeOnRemovableDrive (root); }

    bool queryStorageDeviceInfo (const String& rootPath, StorageDeviceInfo* info) override
    {
        // The leading "::" is needed: without it the name would mean this member, which would call
        // itself without end.
        return ::queryStorageDeviceInfo (rootPath, info);
    }

    int64 getVolumeTotalSize (const File& root) override { return DeviceLayer::getVolumeTotalSize (root); }
};
} // namespace

std::unique_ptr<RecorderVolumeSource> RecorderVolumeSource::createSystemSource()
{
    return std::make_unique<SystemRecorderVolumeSource>();
}
