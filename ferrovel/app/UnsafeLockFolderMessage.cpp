/*
 * Both public functions go through showNaming, which looks up the message by its path, adds the
 * full path name of the folder or file on a line of its own and runs the modal box.
 */
#include "app/UnsafeLockFolderMessage.h"

#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"

namespace
{
void showNaming (const String& messagePath, const File& file)
{
    const auto text = LocalizeManager::getInstance()->getMessage (messagePath) + "\n" + file.getFullPathName();
    runModalDialog (text, "", "Ferrovel", okBox, nullptr, true);
}
} // namespace

void UnsafeLockFolderMessage::show (const File& lockFolder)
{
    showNaming ("Other/Dialog/ErrInstanceLockFolder", lockFolder);
}

void UnsafeLockFolderMessage::showLockFile (const File& lockFile)
{
    showNaming ("Other/Dialog/ErrInstanceLockFile", lockFile);
}
