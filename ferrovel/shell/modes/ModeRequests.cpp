/*
 * Carries out requests to change the current folder, file or mode: it asks the visible mode where
 * needed, stores the new value in ApplicationState and then tells the areas. Storing comes before
 * telling because an area may read the state again when told, as the function bar does. The three
 * areas must be set before a request arrives, since they are used without a null test.
 */
#include "shell/modes/ModeRequests.h"
#include "shell/settings/ApplicationState.h"
#include "shell/settings/ErrorLog.h"
#include "shell/modes/ModeType.h"

ModeRequests::ModeRequests (Areas areasToTell)
    : areas (std::move (areasToTell))
{
}

// With no canChangeMode callback set, leaving is always allowed.
bool ModeRequests::mayLeaveVisibleMode (int newMode) const
{
    return ! areas.canChangeMode || areas.canChangeMode (newMode);
}

void ModeRequests::announceMode()
{
    areas.folderCtl->currentModeChanged();
    areas.work->currentModeChanged();
    areas.funcButton->currentModeChanged();
}

// Returns false with the state untouched when the visible mode refuses. Otherwise the program ends
// on the thumbnail page with no current file.
bool ModeRequests::changeCurrentFolder (const File& folder)
{
    // Leaving the effect or edit mode may lose unsaved work: that mode is asked first.
    const int mode = ApplicationState::getCurrentMode();

    if ((mode == ModeType::effect || mode == ModeType::edit) && ! mayLeaveVisibleMode (ModeType::thumbnail))
        return false;

    // The name is cleared before the folder changes, so the old file name is never paired with the
    // new folder.
    ApplicationState::setCurrentFileName ({});
    ApplicationState::setCurrentFolder (folder);
    ApplicationState::setCurrentMode (ModeType::thumbnail);

    // The folder tree asked for the change: it is not told.
    areas.work->currentFolderChanged();
    areas.funcButton->currentFileChanged();
    return true;
}

void ModeRequests::changeCurrentFile (const String& fileName)
{
    // Only the function bar shows what the current file is.
    ApplicationState::setCurrentFileName (fileName);
    areas.funcButton->currentFileChanged();
}

void ModeRequests::fromModeThumbnail (int mode)
{
    if (! mayLeaveVisibleMode (mode))
        return;

    ApplicationState::setCurrentMode (mode);

    if (ModeType::isAreaMode (mode))
        announceMode();
    else
        writeErrorLog ("MainComponent::requestChangeCurrentMode_fromModeThumbnail() : ERROR ModeType");
}

// Unlike fromModeThumbnail, this does not ask the visible mode before changing.
void ModeRequests::fromModeEnlargeView (int mode)
{
    ApplicationState::setCurrentMode (mode);

    if (ModeType::isAreaMode (mode))
        announceMode();
    else
        writeErrorLog ("MainComponent::requestChangeCurrentMode_fromModeEnlargeView() : ERROR ModeType");
}

void ModeRequests::fromModeUpload (int mode)
{
    ApplicationState::setCurrentMode (mode);

    if (ModeType::isAreaModeOrUploadPage (mode))
        announceMode();
    else
        writeErrorLog ("MainComponent::requestChangeCurrentMode_fromModeUpload() : ERROR ModeType");
}

void ModeRequests::fromAreaFuncButton (int mode)
{
    // Asking for the mode already current ends here, before the user can be asked anything and
    // without a notice to the areas.
    if (mode == ApplicationState::getCurrentMode() || ! mayLeaveVisibleMode (mode))
        return;

    ApplicationState::setCurrentMode (mode);

    switch (mode)
    {
        case ModeType::thumbnail:
        case ModeType::enlargeView:
            announceMode();
            break;

        // These modes tell the areas in the same order as announceMode, but the folder tree also
        // gets a folder notice before the work area changes mode.
        case ModeType::upload:
        case ModeType::effect:
        case ModeType::edit:
            areas.folderCtl->currentModeChanged();
            areas.folderCtl->currentFolderChanged();
            areas.work->currentModeChanged();
            areas.funcButton->currentModeChanged();
            break;

        default:
            writeErrorLog ("MainComponent::requestChangeCurrentMode_fromAreaFuncButton() : ERROR ModeType");
            break;
    }
}
