// Saving the edit mode's range: the Save button, manageFile (a movie or its sound), the question
// when the mode is left with unsaved changes, and the upload limits checked on the way out.

#include "media/edit/ModeEdit.h"

#include "media/edit/EditRange.h"
#include "media/movie/MovaraComponent.h"
#include "progress/ProgressArguments.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/dialogs/UniqueDestinationPath.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/settings/ErrorLog.h"

namespace ModeEditSaving
{
ModeEdit::SaveDestinationResponder& destinationResponder()
{
    // Created on first use and shared by all ModeEdit objects. The reference lets
    // setSaveDestinationResponder replace it in place.
    static ModeEdit::SaveDestinationResponder responder;
    return responder;
}

// 10000 units make a second, so 15000 becomes 1.5.
double unitsToSeconds (uint32 units) { return units / 10000.0; }

// confirmSave's answers.
enum SaveAnswer { answerYes = 0, answerNo = 1, answerCancel = 2 };

// The upload mode (3) and the effect mode (4) need the file itself; the thumbnail page (1) also
// stands for a folder change.
bool asksBeforeLeavingFor (int newMode)
{
    // For the remaining modes canChangeMode lets the user go without a question, and
    // unsavedChanges stays set.
    return newMode == ModeType::thumbnail || newMode == ModeType::upload || newMode == ModeType::effect;
}
} // namespace ModeEditSaving

void ModeEdit::setSaveDestinationResponder (SaveDestinationResponder responder)
{
    ModeEditSaving::destinationResponder() = std::move (responder);
}

String ModeEdit::makeSaveProgressArguments (uint32 start, uint32 end, int divisor, Rectangle<int> mainWindow,
                                            const String& typeface)
{
    // Both ends become doubles before the subtraction, so unsigned wrapping cannot occur. The pace
    // is at least 1 for a forward range: 90 s with a divisor of 20 gives 1 + 4 = 5, and 10 s gives
    // 1.
    const double seconds = ModeEditSaving::unitsToSeconds (end) - ModeEditSaving::unitsToSeconds (start);
    const int pace = 1 + (int) (seconds / divisor);
    return ProgressArguments::centredOver (pace, mainWindow, "TrimProcessingMessage", typeface).toText();
}

String ModeEdit::soundSaveExtension (const String& soundKind, const File& source)
{
    const auto sourceExtension = source.getFileExtension();
    const String extension = "." + soundKind;
    // The new extension follows the case of the source's: with sound kind "m4a", ".mov" gives
    // ".m4a" and ".MOV" gives ".M4A". A mixed ".Mov" also counts as upper case.
    return sourceExtension == sourceExtension.toLowerCase() ? extension : extension.toUpperCase();
}

//==============================================================================
void ModeEdit::showHost() { movieHost->setVisible (true); }
void ModeEdit::hideHost() { movieHost->setVisible (false); }

void ModeEdit::endBusy()
{
    followAgain();
    busy = false;
    repaint();
    showHost();
}

void ModeEdit::disableRangeWidgets()
{
    markers->setEnabled (false);
    positionBar->setEnabled (false);
}

void ModeEdit::abandonSave()
{
    // For a source that vanished while a dialog was open: the busy state ends and the range can no
    // longer be edited, as there is no file to cut.
    endBusy();
    disableRangeWidgets();
    leaving = false;
    if (ApplicationState::getCurrentMode() != ModeType::edit)
        getRequestListener().setBlackComponentVisible (false);
}

void ModeEdit::showUploadLimitBox (const char* path)
{
    runModalDialog (LocalizeManager::getInstance()->getMessage (path), "", "Ferrovel", okBox, nullptr, false);
}

bool ModeEdit::checkUploadLimits (bool useRange, bool checkSize)
{
    const int limit = getUploadDurationLimit();

    if (useRange)
    {
        // Unsigned arithmetic, then a signed comparison: the 10 ms let a range of 900.01 s pass.
        const uint32 length = (markers->end - markers->start) / 10 - 10;
        // Marker units over 10 are milliseconds, the limit is in seconds. With a limit of 900, a
        // range of 9000100 units gives 900000 and passes, 9000110 gives 900001 and fails. A range
        // under 10 ms wraps in the unsigned subtraction, and the int32 cast turns it back into a
        // small negative number that passes.
        if ((int64) (int32) length > (int64) limit * 1000)
        {
            showUploadLimitBox ("Other/Dialog/CanYouTubeUploadLimitDuration");
            return false;
        }
    }
    else if (movie->getMovieDuration() - 0.01 > limit)
    {
        showUploadLimitBox ("Other/Dialog/CanYouTubeUploadLimitDuration");
        return false;
    }

    // This measures the source file, not the range; the size of a trimmed file is known only after
    // the export and is tested in canChangeMode.
    if (checkSize && currentFile().getSize() > getUploadSizeLimit())
    {
        showUploadLimitBox ("Other/Dialog/CanYouTubeUploadLimitSize");
        return false;
    }

    return true;
}

//==============================================================================
ModeEdit::SaveDestination ModeEdit::askSaveDestination (bool toggleShown)
{
    return SaveDestination::ask (ModeEditSaving::destinationResponder(), hasVideoFlag, toggleShown);
}

String ModeEdit::destinationFor (const SaveDestination& answer, bool onlySound)
{
    // The empty result is not an absolute path, which manageFile treats as a failed save.
    if (answer.folder == File())
        return {};

    const auto source = currentFile();
    String result;

    if (! onlySound)
    {
        makeUniqueDestinationPath (source, answer.folder.getFullPathName(), result, source.getFileExtension());
        return result;
    }

    const auto extension = soundSaveExtension (movie->getSoundExtension (source.getFullPathName()), source);
    // This file need not exist. It only supplies the base name, with the sound's extension, from
    // which the unique destination is made.
    const auto name = ApplicationState::getCurrentFolder().getChildFile (source.getFileNameWithoutExtension() + extension);
    makeUniqueDestinationPath (name, answer.folder.getFullPathName(), result, extension);
    return result;
}

void ModeEdit::saveRangeClicked()
{
    // Stopping first clears playFlag, so the timer does not act on the end of the range while the
    // dialog or the export is running.
    if (movie->isPlaying())
        stopAtRangeStart();

    hideHost();
    busy = true;
    repaint();

    const auto answer = askSaveDestination (true);

    // The source can disappear while the dialog is open, so its existence is tested again after
    // the answer and before any export.
    if (! checkCurrentFileExists (true))
    {
        endBusy();
        disableRangeWidgets();
        if (ApplicationState::getCurrentMode() != ModeType::edit)
            getRequestListener().setBlackComponentVisible (false);
        return;
    }

    if (answer.ok)
    {
        const bool onlySound = answer.onlySound;
        // The result needs no handling here, since manageFile shows the error and reloads the
        // source itself.
        manageFile (onlySound ? FileOperationType::saveAsSound : FileOperationType::saveAsMovie,
                    destinationFor (answer, onlySound));
    }

    showHost();
    busy = false;
    repaint();
}

//==============================================================================
void ModeEdit::waitForProgressProgram (int divisor)
{
    // Has to run before an export, and endProgressProgram must follow on both its success and its
    // failure path, or the progress program is left running.
    auto& requests = getRequestListener();
    const Rectangle<int> mainWindow (requests.getMainWindowScreenX(), requests.getMainWindowScreenY(),
                                     requests.getMainWindowWidth(), requests.getMainWindowHeight());
    const auto typeface = LocalizeManager::getInstance()->getFont ("Main").getTypefaceName();

    progressPipe = startProgressProcess (makeSaveProgressArguments (markers->start, markers->end, divisor,
                                                                    mainWindow, typeface),
                                         this);
    // Ends once the program has connected, or at once (or after a time limit) when it will not.
    runModalLoop();
}

void ModeEdit::endProgressProgram()
{
    progressPipe = stopProgressProcess (progressPipe);
}

void ModeEdit::reloadSource (bool keepRange)
{
    // The range comes from manageFile's saved copies, because by now resetRange may have
    // overwritten the markers.
    const auto start = savedStart, end = savedEnd;

    movie->loadMovie (currentFile(), false);
    // Must match the loaded movie, or the timer sees a changed duration and resets the range that
    // is restored below.
    lastDuration = movie->getMovieDuration();
    resetRange();
    setPosition (0);
    applyVolume();

    if (keepRange)
    {
        markers->setRange (start, end);
        showRangeLabels();
        updateMarkerButtons();
        // The restored range has still not been saved, so leaving the mode must ask again.
        unsavedChanges = true;
    }
    else
    {
        unsavedChanges = false;
    }
}

bool ModeEdit::saveRangeAsMovie (const File& destination)
{
    // Read before the modal loop and the export, so the range exported is the one in force when
    // the save began.
    const double start = ModeEditSaving::unitsToSeconds (markers->start);
    const double end = ModeEditSaving::unitsToSeconds (markers->end);

    waitForProgressProgram (movieSaveDivisor);

    const int width = movie->getWidth(), height = movie->getHeight();
    int naturalWidth = 0, naturalHeight = 0;
    movie->getMovieNormalSize (naturalWidth, naturalHeight);
    // The export runs with the movie at its natural size, and the on-screen size comes back
    // whether it succeeds or not.
    movie->setSize (naturalWidth, naturalHeight);

    // Has to be asked before the export creates the file; afterwards an older file could not be
    // told from a partial one.
    const bool existedBefore = destination.exists();
    const bool ok = movie->exportRange (destination.getFullPathName(), false, start, end);
    movie->setSize (width, height);
    endProgressProgram();

    if (! ok)
    {
        // Only what this save wrote goes: a file that was there before stays.
        if (! existedBefore)
            destination.deleteFile();
        return false;
    }

    // The player now holds just the exported range, so the markers are spread over that shorter
    // movie.
    resetRange();
    return true;
}

int ModeEdit::saveRangeAsSound (const File& destination)
{
    const double start = ModeEditSaving::unitsToSeconds (markers->start);
    const double end = ModeEditSaving::unitsToSeconds (markers->end);
    const auto source = currentFile();

    waitForProgressProgram (soundSaveDivisor);

    // Sound is saved in two steps: the range goes into a temporary movie of the source's type,
    // then the sound track of that movie goes to the destination.
    const File tempFolder (getTempFolderPath (false));
    tempFolder.createDirectory();
    const auto temporaryMovie = tempFolder.getNonexistentChildFile ("tmpmovie", source.getFileExtension(), true);
    const bool existedBefore = destination.exists();

    if (! movie->exportRange (temporaryMovie.getFullPathName(), true, start, end))
    {
        endProgressProgram();
        // The destination has not been touched at this point, so the temporary movie is all there
        // is to remove.
        temporaryMovie.deleteFile();
        return FileOperationType::failed;
    }

    const bool ok = movie->saveSoundTrack (temporaryMovie.getFullPathName(), destination);
    endProgressProgram();

    if (! ok)
    {
        temporaryMovie.deleteFile();
        if (! existedBefore)
            destination.deleteFile();
        return FileOperationType::failed;
    }

    return FileOperationType::done;
}

int ModeEdit::manageFile (int fileOperationType, const String& destinationPath)
{
    if (! FileOperationType::isKnown (fileOperationType))
    {
        writeErrorLog ("ModeEdit::manageFile() : ERROR FileOperationType");
        return FileOperationType::notHandled;
    }

    // A known operation that is not a save is answered with notHandled and no log entry, leaving
    // it to the caller.
    if (fileOperationType != FileOperationType::saveAsMovie && fileOperationType != FileOperationType::saveAsSound)
        return FileOperationType::notHandled;

    // Copied before any export, because a successful movie save resets the markers. reloadSource
    // and the undo in canChangeMode depend on these values.
    savedStart = markers->start;
    savedEnd = markers->end;

    // A destination that names no file (no folder was chosen) is a failed save.
    const bool usable = File::isAbsolutePath (destinationPath);
    const File destination = usable ? File (destinationPath) : File();

    const bool ok = usable && (fileOperationType == FileOperationType::saveAsMovie
                                   ? saveRangeAsMovie (destination)
                                   : saveRangeAsSound (destination) == FileOperationType::done);

    if (! ok)
    {
        // The export cut the player's movie down: the user's source and range come back.
        if (usable)
            reloadSource (true);
        showSaveError (hasVideoFlag);
        return FileOperationType::failed;
    }

    // When the mode is being left, the player keeps the saved range: canChangeMode takes the
    // thumbnail frame from it and reloads the source only to undo the save.
    if (! leaving)
        reloadSource (false);

    setLastSavedFile (destination);
    return FileOperationType::done;
}

//==============================================================================
bool ModeEdit::canChangeMode (int newMode)
{
    using namespace ModeEditSaving;

    // With the file gone there is nothing to save. Upload and effect need it and are refused;
    // other modes may be entered.
    if (! checkCurrentFileExists (false))
    {
        if (newMode == ModeType::upload || newMode == ModeType::effect)
        {
            runModalDialog (LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrFileDoesNotExist"), "",
                            "Ferrovel", okBox, nullptr, false);
            return false;
        }
        return true;
    }

    // The movie is hidden for the dialogs that may follow, so a path that refuses the change has
    // to show it again.
    hideHost();

    if (newMode == ModeType::upload && ! checkInternetConnection())
    {
        showHost();
        return false;
    }

    if (! unsavedChanges)
    {
        // Without changes the source itself would be uploaded, so its full duration counts and not
        // the markers.
        if (newMode == ModeType::upload && ! checkUploadLimits (false, false))
        {
            showHost();
            return false;
        }
        return true;
    }

    if (! asksBeforeLeavingFor (newMode))
        return true;

    if (movie->isPlaying())
        stopAtRangeStart();

    // Set before the question and read by manageFile, which then leaves the saved range in the
    // player. Each return below has to clear it.
    leaving = true;
    busy = true;
    repaint();

    const int answer = confirmSave();

    if (! checkCurrentFileExists (true))
    {
        abandonSave();
        return false;
    }

    if (answer == answerNo)
    {
        bool result = true;
        // Answering no discards the range, so upload is judged by the whole source again.
        if (newMode == ModeType::upload && ! checkUploadLimits (false, false))
        {
            showHost();
            result = false;
        }
        busy = false;
        getRequestListener().setBlackComponentVisible (false);
        leaving = false;
        return result;
    }

    // Restores the screen and returns false, so a refusal can be written as return giveUp().
    auto giveUp = [this]
    {
        busy = false;
        repaint();
        leaving = false;
        showHost();
        return false;
    };

    if (answer != answerYes)
        return giveUp();

    // Tested before asking for a destination, to spare the user a long export that could not be
    // uploaded.
    if (newMode == ModeType::upload && ! checkUploadLimits (true, true))
        return giveUp();

    leaving = true;
    // Taken before manageFile records the new file, so that undoSave can put the earlier one back.
    const auto previous = ApplicationState::getLastSavedFolder().getChildFile (ApplicationState::getLastSavedFileName());
    const auto destination = askSaveDestination (newMode != ModeType::upload);
    // Upload is offered no sound toggle, and a sound-only answer is overridden too, so it gets a
    // movie save.
    const bool onlySound = destination.onlySound && newMode != ModeType::upload;

    if (! checkCurrentFileExists (true))
    {
        abandonSave();
        return false;
    }

    if (! destination.ok)
        return giveUp();

    const int r = manageFile (onlySound ? FileOperationType::saveAsSound : FileOperationType::saveAsMovie,
                              destinationFor (destination, onlySound));

    auto undoSave = [&] (const File& saved)
    {
        saved.deleteFile();
        setLastSavedFile (previous);
        // The player holds the saved range: the user's source and range come back.
        reloadSource (true);
    };

    if (r != FileOperationType::done)
    {
        // manageFile has already reported the failure and restored the source, so undoSave is not
        // needed.
        movie->setControllerType (0);
        return giveUp();
    }

    // A source without video has no frame for a thumbnail, so the change finishes here.
    if (! hasVideoFlag)
    {
        if (newMode != ModeType::thumbnail)
        {
            selectLastSavedFile();
            ApplicationState::setSelectFolderInTree (true);
        }
        busy = false;
        getRequestListener().setBlackComponentVisible (false);
        repaint();
        leaving = false;
        return true;
    }

    const auto saved = ApplicationState::getLastSavedFolder().getChildFile (ApplicationState::getLastSavedFileName());

    // The real size is known only now. Over the limit, the new file is removed and the user
    // returns to the unsaved range.
    if (newMode == ModeType::upload && saved.getSize() > getUploadSizeLimit())
    {
        undoSave (saved);
        showUploadLimitBox ("Other/Dialog/CanYouTubeUploadLimitSize");
        movie->setControllerType (0);
        return giveUp();
    }

    // The frame comes from the player, which still holds the saved range. A save without its
    // thumbnail counts as failed and is undone completely.
    if (! movie->saveFrameAsJpeg (getLastSavedThumbnailFile().getFullPathName(), false, 0.5f, true, 0))
    {
        undoSave (saved);
        showSaveError (hasVideoFlag);
        movie->setControllerType (0);
        return giveUp();
    }

    // Selecting the saved file lets the next mode start with it; the thumbnail page keeps its own
    // selection, since it may stand for a folder change.
    if (newMode != ModeType::thumbnail)
    {
        selectLastSavedFile();
        ApplicationState::setSelectFolderInTree (true);
    }
    unsavedChanges = false;
    busy = false;
    getRequestListener().setBlackComponentVisible (false);
    leaving = false;
    return true;
}
