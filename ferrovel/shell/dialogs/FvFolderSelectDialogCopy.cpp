/*
 * Runs the folder dialog under the copy title and turns the folder selected in it into one
 * destination path per source file.
 */
#include "shell/dialogs/FvFolderSelectDialogCopy.h"

#include "shell/dialogs/UniqueDestinationPath.h"

FvFolderSelectDialogCopy::FvFolderSelectDialogCopy() = default;

FvFolderSelectDialogCopy::~FvFolderSelectDialogCopy() = default;

bool FvFolderSelectDialogCopy::showDialog()
{
    return runDialog ("Other/Dialog/CopyDlg");
}

bool FvFolderSelectDialogCopy::getDestinationPaths (StringArray& destinations, int count, const StringArray& extensions,
                                                    const OwnedArray<File>& sources) const
{
    destinations.clear();
    const auto* item = getSelectedFolderItem();

    if (item == nullptr || count < 0 || sources.size() < count || extensions.size() < count)
        return false;

    // Carried through the whole loop because paths given earlier in this call may not exist on
    // disk yet, so a check of the disk alone could repeat one.
    StringArray handedOut;

    for (int i = 0; i < count; ++i)
    {
        String path;
        makeUniqueDestinationPath (*sources.getUnchecked (i), item->getPath(), path, extensions[i], handedOut);
        destinations.add (path);
    }

    return destinations.size() == count;
}
