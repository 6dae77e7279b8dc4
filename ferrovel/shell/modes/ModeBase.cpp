#include "shell/modes/ModeBase.h"
#include "shell/settings/ThumbnailCacheFolder.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/recorder/RecorderDetection.h"
#include "shell/dialogs/SaveConfirmDialog.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/settings/UploadLimits.h"

namespace
{
String modeBaseMessage (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

VideoServiceCheck::Starter& videoServiceCheck()
{
    static VideoServiceCheck::Starter startCheck;
    return startCheck;
}
} // namespace

RequestListener& ModeBase::getRequestListener() const
{
    // Stands in for the main component while a mode has no listener yet.
    static UnsetRequestListener unset;
    return requestListener != nullptr ? *requestListener : unset;
}

bool ModeBase::canChangeMode (int)
{
    return true;
}

int ModeBase::confirmSave()
{
    SaveConfirmDialog dialog;
    return dialog.showDialog();
}

void ModeBase::showSaveError (bool isMovie)
{
    runModalDialog (modeBaseMessage (isMovie ? "Other/Dialog/ErrSave_movie" : "Other/Dialog/ErrSave_audio"),
                    "", "Ferrovel", okBox, nullptr, false);
}

void ModeBase::selectLastSavedFile()
{
    ApplicationState::setCurrentFolder (ApplicationState::getLastSavedFolder());
    ApplicationState::setCurrentFileName (ApplicationState::getLastSavedFileName());
}

void ModeBase::setLastSavedFile (const File& file)
{
    ApplicationState::setLastSavedFolder (file.getParentDirectory());
    ApplicationState::setLastSavedFileName (file.getFileName());
}

bool ModeBase::checkInternetConnection()
{
    const auto outcome = VideoServiceCheck::waitForAnswer (videoServiceCheck());

    if (outcome == VideoServiceCheck::Outcome::noAnswer)
        runModalDialog (modeBaseMessage ("Other/Dialog/ErrConnectInternet"), "", "ERROR", okBox, nullptr, false);

    return outcome == VideoServiceCheck::Outcome::answered;
}

void ModeBase::setVideoServiceCheck (VideoServiceCheck::Starter startCheck)
{
    videoServiceCheck() = std::move (startCheck);
}

int ModeBase::getUploadDurationLimit()
{
    return UploadLimits::maxDurationSeconds;
}

int64 ModeBase::getUploadSizeLimit()
{
    return UploadLimits::maxFileSize;
}

File ModeBase::getLastSavedThumbnailFile()
{
    // Named as the thumbnail cache names the picture of a movie, so the cache finds it; the folder
    // is made here because a saved folder may never have been shown on the thumbnail page.
    const auto cacheFolder = thumbnailCacheFolderFor (ApplicationState::getLastSavedFolder());

    // A folder outside the media folder maps outside the cache: nothing is made there.
    if (isUsableThumbnailCacheFolder (cacheFolder))
        cacheFolder.createDirectory();

    return cacheFolder.getChildFile (ApplicationState::getLastSavedFileName()).withFileExtension ("jpg");
}

bool ModeBase::checkCurrentFileExists (bool showMessage)
{
    const auto& name = ApplicationState::getCurrentFileName();

    if (name.isNotEmpty() && ApplicationState::getCurrentFolder().getChildFile (name).existsAsFile())
        return true;

    if (showMessage)
        runModalDialog (modeBaseMessage ("Other/Dialog/ErrFileDoesNotExist"), "", "Ferrovel", okBox, nullptr, false);

    return false;
}
