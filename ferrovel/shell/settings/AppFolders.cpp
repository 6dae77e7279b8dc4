/*
 * Each path is built afresh at every call from one of three roots: the user's documents folder,
 * the folder of the running executable, or the private temporary root. The recorder path alone
 * starts from the drive root that TargetDriveAcquire found at its last scan, so it can change
 * between calls. The helpers work on File values, and the public functions turn the result into
 * text.
 */
#include "shell/settings/AppFolders.h"

#include "shell/settings/PrivateFolder.h"
#include "shell/recorder/TargetDriveAcquire.h"

namespace
{
File userDataFolder()
{
    return File::getSpecialLocation (File::userDocumentsDirectory).getChildFile ("JEXA Ferrovel");
}

File thumbnailFolder()
{
    return userDataFolder().getChildFile ("Thumbnail");
}

File applicationFolder()
{
    return File::getSpecialLocation (File::currentExecutableFile).getParentDirectory();
}
} // namespace

String getUserDataFolderPath()           { return userDataFolder().getFullPathName(); }
String getSettingFolderPath()            { return userDataFolder().getChildFile ("Setting").getFullPathName(); }
String getMediaFolderPath()              { return userDataFolder().getChildFile ("Media").getFullPathName(); }
String getThumbnailFolderPath()          { return thumbnailFolder().getFullPathName(); }
String getThumbnailMediaFolderPath()     { return thumbnailFolder().getChildFile ("Media").getFullPathName(); }
String getThumbnailRecorderFolderPath()  { return thumbnailFolder().getChildFile ("RECORDER").getFullPathName(); }
String getApplicationFolderPath()        { return applicationFolder().getFullPathName(); }

String getLanguageDataFilePath()
{
    return applicationFolder().getChildFile ("Localize").getChildFile ("language_data.xml").getFullPathName();
}

String getResourcesFolderPath()
{
    return applicationFolder().getChildFile ("resources").getFullPathName();
}

String getRecorderDcimPath()
{
    auto* recorder = TargetDriveAcquire::getInstance();

    // An empty drive root would still give a non-empty text once "DCIM" is appended, so the
    // missing recorder has to be caught before that.
    if (! recorder->isConnected())
        return {};

    return recorder->getDriveRoot().getChildFile ("DCIM").getFullPathName();
}

String getTempFolderPath (bool clear)
{
    const auto folder = getPrivateTempRoot().getChildFile ("Ferrovel");

    if (clear)
    {
        // createPrivateFolder accepts a folder that already exists, so it is this deletion before
        // it that empties the folder.
        folder.deleteRecursively();
        createPrivateFolder (folder);
    }

    return folder.getFullPathName();
}
