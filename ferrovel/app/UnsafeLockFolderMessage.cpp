#include "app/UnsafeLockFolderMessage.h"

#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"

void UnsafeLockFolderMessage::show (const File& lockFolder)
{
    const auto text = LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrInstanceLockFolder") + "\n"
                      + lockFolder.getFullPathName();
    runModalDialog (text, "", "Ferrovel", okBox, nullptr, true);
}
