/*
 * Maps a folder of movies to its thumbnail folder and checks cache folders and file names. The
 * recorder is tried first, then the desktop, then the path relative to the media folder. That
 * relative path can climb with "..", so a result may lie outside the thumbnail root, which
 * isUsableThumbnailCacheFolder() detects.
 */
#include "shell/settings/ThumbnailCacheFolder.h"

#include "shell/recorder/RecorderDetection.h"
#include "shell/settings/AppFolders.h"

File thumbnailCacheFolderFor (const File& folder)
{
    auto* drive = TargetDriveAcquire::getInstance();

    // Matches folders exactly two levels below the drive root: with root /mnt/r, /mnt/r/DCIM/100
    // maps to "100" in the recorder's thumbnail folder.
    if (drive->isConnected()
        && folder.getParentDirectory().getParentDirectory().getFullPathName()
               .equalsIgnoreCase (drive->getDriveRoot().getFullPathName()))
        return File (getThumbnailRecorderFolderPath()).getChildFile (folder.getFileName());

    const auto desktop = File::getSpecialLocation (File::userDesktopDirectory);

    if (folder.getFullPathName() == desktop.getFullPathName())
        return File (getThumbnailFolderPath()).getChildFile (desktop.getFileName());

    return File (getThumbnailMediaFolderPath())
        .getChildFile (folder.getRelativePathFrom (File (getMediaFolderPath())));
}

bool isUsableThumbnailCacheFolder (const File& cacheFolder)
{
    return cacheFolder.isAChildOf (File (getThumbnailFolderPath()));
}

bool isPlainCacheFileName (const String& name)
{
    return name.isNotEmpty() && name != "." && name != ".."
           && ! name.containsAnyOf (String ("/\\") + File::getSeparatorString());
}
