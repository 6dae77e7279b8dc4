#include "shell/recorder/TargetDriveAcquire.h"

#include "shell/recorder/RecorderModelTable.h"

JUCE_IMPLEMENT_SINGLETON (TargetDriveAcquire)

TargetDriveAcquire::TargetDriveAcquire (std::unique_ptr<RecorderVolumeSource> volumeSource)
    : volumes (std::move (volumeSource))
{
    acquire();
}

TargetDriveAcquire::~TargetDriveAcquire()
{
    clearSingletonInstance();
}

void TargetDriveAcquire::acquire()
{
    const auto previousRoot = driveRoot;
    driveRoot = File();
    modelName = "NONE";

    Array<File> roots;
    StringArray modelNames;

    for (auto& root : volumes->findFileSystemRoots())
    {
        if (! volumes->canReadVolumeInformation (root) || ! volumes->isOnRemovableDrive (root))
            continue;

        StorageDeviceInfo info;

        if (! volumes->queryStorageDeviceInfo (root.getFullPathName(), &info))
            continue;

        if (info.vendorId.substring (0, 4).toUpperCase() != recorderVendorText)
            continue;

        for (auto& model : recorderModels)
        {
            if (info.productId == model.productIdText)
            {
                if (volumes->getVolumeTotalSize (root) >= minimumRecorderVolumeSize)
                {
                    roots.add (root);
                    modelNames.add (model.modelName);
                }

                break;
            }
        }
    }

    selectDrive (previousRoot, roots, modelNames);
}

void TargetDriveAcquire::selectDrive (const File& previousRoot, const Array<File>& roots,
                                      const StringArray& modelNames)
{
    // The recorder chosen before stays the choice. Its name is taken from this scan: another model
    // may have been mounted at the same place in the meantime.
    const auto previousIndex = previousRoot.getFullPathName().isNotEmpty() ? roots.indexOf (previousRoot) : -1;

    if (previousIndex >= 0)
    {
        driveRoot = previousRoot;
        modelName = modelNames[previousIndex];
        return;
    }

    for (int i = 0; i < roots.size(); ++i)
    {
        driveRoot = roots.getReference (i);
        modelName = modelNames[i];
    }
}
