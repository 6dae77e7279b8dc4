/*
 * Decides which folder menu entries are enabled and which thumbnail cache belongs to a folder
 * operation.
 */
#include "media/folders/FolderMenuRules.h"

#include "shell/settings/ThumbnailCacheFolder.h"
#include "shell/modes/ModeType.h"

FolderMenuState folderMenuStateFor (bool hasItem, const String& type, bool onRecorder, int mode)
{
    FolderMenuState state;

    if (! hasItem)
    {
        state.property = true;
        return state;
    }

    state.newFolder = (type == "PC" || type == "Folder") && ! onRecorder && mode == ModeType::thumbnail;
    // A "PC" item can thus get new folders but cannot itself be renamed or deleted.
    state.rename = state.newFolder && type == "Folder";
    state.remove = state.rename;
    state.property = type != "Desktop" && type != "Recorder";
    return state;
}

File folderOperationThumbnailCache (const File& folder)
{
    // The desktop is answered before the general cache rule is asked, so its cache is left alone.
    if (folder == File::getSpecialLocation (File::userDesktopDirectory))
        return {};

    const auto cache = thumbnailCacheFolderFor (folder);
    return isUsableThumbnailCacheFolder (cache) ? cache : File();
}
