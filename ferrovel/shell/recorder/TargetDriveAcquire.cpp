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
        // Whether a volume can be a recorder is told from what the system knows of its device; only
        // such a volume is then asked itself. A mount that has stopped answering (a network or FUSE
        // mount whose server is gone) would otherwise hold the scan, and the window, until it answers.
        auto* model = findRecorderModel (root);

        if (model == nullptr || ! volumes->canReadVolumeInformation (root))
            continue;

        if (volumes->getVolumeTotalSize (root) >= minimumRecorderVolumeSize)
        {
            roots.add (root);
            modelNames.add (model->modelName);
        }
    }

    selectDrive (previousRoot, roots, modelNames);
}

const RecorderModel* TargetDriveAcquire::findRecorderModel (const File& root)
{
    if (! volumes->isOnRemovableDrive (root))
        return nullptr;

    StorageDeviceInfo info;

    if (! volumes->queryStorageDeviceInfo (root.getFullPathName(), &info))
        return nullptr;

    if (info.vendorId.substring (0, 4).toUpperCase() != recorderVendorText)
        return nullptr;

    for (auto& model : recorderModels)
        if (info.productId == model.productIdText)
            return &model;

    return nullptr;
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
