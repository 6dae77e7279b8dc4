// Saving the processed recording (the Save button, manageFile: a movie or a WAV file), the upload
// limits and the question asked when the mode is left with unsaved settings.

#include "effects/ModeEffect.h"

#include "media/movie/MovaraComponent.h"
#include "platform/files/FileTransfer.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/dialogs/UniqueDestinationPath.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/settings/ErrorLog.h"

namespace ModeEffectSaving
{
// One responder serves the whole process: setSaveDestinationResponder replaces it and
// askSaveDestination hands it on. It is built on first use, so no start-up order matters.
ModeEffect::SaveDestinationResponder& destinationResponder()
{
    static ModeEffect::SaveDestinationResponder responder;
    return responder;
}

/** The movie's sound extracted to the WAV file; false when it cannot be, or when the sound track
    decodes to no samples: a WAV of a header only is no recording, and saving it would report an
    empty result as a success. Nothing is left of a refused extraction. */
bool extractSound (const File& source, const File& wav)
{
    if (! MovaraComponent::extractSoundToWav (source.getFullPathName(), wav))
        return false;

    WavAudioFormat format;
    // The reader takes over the released stream, and the true argument has the format delete it
    // when opening fails, so neither outcome leaks it.
    const std::unique_ptr<AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader != nullptr && reader->lengthInSamples > 0)
        return true;

    writeErrorLog ("ModeEffect::manageFile() : ERROR no sound samples in " + source.getFullPathName());
    wav.deleteFile();
    return false;
}

// confirmSave's answers.
enum SaveAnswer { answerYes = 0, answerNo = 1, answerCancel = 2 };

void showBox (const char* path)
{
    runModalDialog (LocalizeManager::getInstance()->getMessage (path), "", "Ferrovel", okBox, nullptr, false);
}

File temporaryWav()
{
    // The name is free only at this moment: nothing is created under it until the extraction
    // writes there.
    const File folder (getTempFolderPath (false));
    folder.createDirectory();
    return folder.getNonexistentChildFile ("tmpwave", ".wav", true);
}
} // namespace ModeEffectSaving

void ModeEffect::setSaveDestinationResponder (SaveDestinationResponder responder)
{
    ModeEffectSaving::destinationResponder() = std::move (responder);
}

String ModeEffect::soundSaveExtension (const File& source)
{
    // Follows the case of the source's extension: ".mov" gives ".wav", while ".MOV" and also
    // ".Mov" give ".WAV". A name without an extension gets ".wav".
    const auto extension = source.getFileExtension();
    return extension == extension.toLowerCase() ? ".wav" : ".WAV";
}

//==============================================================================
bool ModeEffect::hasUnsavedEffectSettings() const
{
    // Settings count as unsaved when at least one menu is off its first entry and at least one
    // differs from the last save. With all menus at 0 there is no effect to lose, so the answer is
    // false even if the last save used other settings.
    bool anyChosen = false, sameAsSaved = true;
    for (int k = 0; k < menuCount; ++k)
    {
        const int index = menus[k]->getSelectedIndex();
        anyChosen = anyChosen || index != 0;
        sameAsSaved = sameAsSaved && index == savedSelection[k];
    }
    return anyChosen && ! sameAsSaved;
}

void ModeEffect::rememberSavedSelection()
{
    for (int k = 0; k < menuCount; ++k)
        savedSelection[k] = menus[k]->getSelectedIndex();
}

bool ModeEffect::checkUploadLimits (bool skipSizeCheck)
{
    // The 0.01 s margin absorbs small differences in the measured duration: with a limit of 600 s,
    // 600.005 s passes and 600.02 s is refused.
    if (getUploadDurationLimit() < movie->getMovieDuration() - 0.01)
    {
        ModeEffectSaving::showBox ("Other/Dialog/CanYouTubeUploadLimitDuration");
        return false;
    }

    // canChangeMode skips this test when a processed file is about to be saved, because the size
    // that counts is then that of the new file, not of the current one.
    if (! skipSizeCheck && currentFile().getSize() > getUploadSizeLimit())
    {
        ModeEffectSaving::showBox ("Other/Dialog/CanYouTubeUploadLimitSize");
        return false;
    }

    return true;
}

//==============================================================================
ModeEffect::SaveDestination ModeEffect::askSaveDestination (bool toggleShown)
{
    return SaveDestination::ask (ModeEffectSaving::destinationResponder(), isMovieSource, toggleShown);
}

String ModeEffect::destinationFor (const SaveDestination& answer, bool onlySound) const
{
    if (answer.folder == File())
        return {};

    // The name is made from the current folder's file, so that a taken name is found as the
    // folder selection dialog finds it.
    const auto source = currentFile();
    const auto extension = onlySound ? soundSaveExtension (source) : source.getFileExtension();
    // For a sound the extension is swapped before the name is made unique, so "talk.mov" is tested
    // as "talk.wav" and not against movies of that name.
    const auto named = onlySound ? ApplicationState::getCurrentFolder().getChildFile (source.getFileNameWithoutExtension() + extension)
                                 : source;
    String result;
    makeUniqueDestinationPath (named, answer.folder.getFullPathName(), result, extension);
    return result;
}

void ModeEffect::saveClicked()
{
    // An audition may have left a short processed clip in the player. Stopping it loads the
    // recording again, which manageFile needs because it takes the duration from the player.
    if (movie->isPlaying())
        stopAudition (0);
    isBusy = true;
    movie->setVisible (false);
    repaint();

    const auto answer = askSaveDestination (true);

    // The file can disappear while the destination dialog is open, so it is looked up again before
    // anything is read from it.
    if (! checkCurrentFileExists (true))
    {
        clearBusy();
        if (ApplicationState::getCurrentMode() != ModeType::effect)
            getRequestListener().setBlackComponentVisible (false);
        return;
    }

    if (answer.ok)
    {
        // A sound file can only be saved as a sound.
        const bool onlySound = answer.onlySound || ! isMovieSource;
        manageFile (onlySound ? FileOperationType::saveAsSound : FileOperationType::saveAsMovie,
                    destinationFor (answer, onlySound));
    }

    isBusy = false;
    repaint();
}

//==============================================================================
bool ModeEffect::saveMovieWithEffects (const File& source, const File& destination)
{
    // The effects run on a temporary WAV of the whole sound track, which then replaces the track
    // in a copy written to the destination. The source file itself is only read from here.
    const auto wav = ModeEffectSaving::temporaryWav();
    if (! ModeEffectSaving::extractSound (source, wav))
        return false;

    // Unprocessed sound is never saved as the processed recording.
    if (! applyEffectChain (wav.getFullPathName(), false))
        return false;

    // Noted before the replacement, so that a failed save deletes only a file it made itself and
    // leaves one that was already there.
    const bool existedBefore = destination.exists();
    const bool saved = movie->replaceSoundTrack (destination.getFullPathName(), source.getFullPathName(), wav);
    if (! saved && ! existedBefore)
        destination.deleteFile();

    // The replacement left the new movie in the player: the source comes back.
    const bool reloaded = loadAndWaitUntilOpen (currentFile());
    // A source that has vanished cannot be loaded again, and that alone does not turn a finished
    // save into a failure. A source that exists but will not open does.
    return saved && (reloaded || ! currentFile().existsAsFile());
}

bool ModeEffect::saveSoundWithEffects (const File& source, const File& destination)
{
    // Extracted and processed in the temporary folder, then moved into place whole.
    const auto wav = ModeEffectSaving::temporaryWav();
    if (! ModeEffectSaving::extractSound (source, wav))
        return false;

    // Renamed over the destination, or copied beside it first across file systems: the destination
    // never holds a partial file.
    if (! applyEffectChain (wav.getFullPathName(), false) || ! FileTransfer::moveReplacing (wav, destination))
    {
        wav.deleteFile();
        return false;
    }

    // The result is ignored: the destination is already in place, so the save has succeeded
    // whatever the player does.
    loadAndWaitUntilOpen (currentFile());
    return true;
}

int ModeEffect::manageFile (int fileOperationType, const String& destinationPath)
{
    // An unknown type is logged and then leaves as notHandled below; a known type that is not a
    // save leaves the same way without a log entry.
    if (! FileOperationType::isKnown (fileOperationType))
        writeErrorLog ("ModeEffect::manageFile() : ERROR FileOperationType");

    if (fileOperationType != FileOperationType::saveAsMovie && fileOperationType != FileOperationType::saveAsSound)
        return FileOperationType::notHandled;

    // A destination that names no file (no folder was chosen) is a failed save.
    if (! File::isAbsolutePath (destinationPath))
    {
        showSaveError (isMovieSource);
        return FileOperationType::failed;
    }

    // The pace grows with the duration: 120 s gives 16 for a movie (120 / 12 + 6) and 12 for a
    // sound (12.67 cut to an integer). From here on, each return must first end the progress
    // program.
    startProgressProgram (progressPaceFor (fileOperationType, movie->getMovieDuration()));

    const auto source = currentFile();
    const File destination (destinationPath);
    const bool ok = fileOperationType == FileOperationType::saveAsSound ? saveSoundWithEffects (source, destination)
                                                                       : saveMovieWithEffects (source, destination);
    if (! ok)
    {
        endProgressProgram();
        showSaveError (isMovieSource);
        return FileOperationType::failed;
    }

    // isSavingForModeChange is set by canChangeMode; only a save made outside a mode change
    // rewinds the player.
    if (! isSavingForModeChange)
        movie->setPosition (0);
    // Makes hasUnsavedEffectSettings false until a menu changes again. It runs only after success,
    // so a failed save still counts as unsaved.
    rememberSavedSelection();
    setLastSavedFile (destination);
    endProgressProgram();
    return FileOperationType::done;
}

//==============================================================================
bool ModeEffect::endLeaving (bool result, bool hideDimmer)
{
    // Shared exit of canChangeMode once the busy state is set: it clears both flags and passes the
    // result through, so a return can reset and answer in one step.
    if (hideDimmer)
        getRequestListener().setBlackComponentVisible (false);
    isBusy = false;
    repaint();
    isSavingForModeChange = false;
    return result;
}

bool ModeEffect::canChangeMode (int newMode)
{
    using namespace ModeEffectSaving;

    // Without the file only upload and edit are refused, with a message; other modes may be
    // entered.
    if (! checkCurrentFileExists (false))
    {
        if (newMode != ModeType::upload && newMode != ModeType::edit)
            return true;
        showBox ("Other/Dialog/ErrFileDoesNotExist");
        stopAuditionIfPlaying();
        return false;
    }

    if (newMode == ModeType::upload && ! checkInternetConnection())
        return false;

    if (! hasUnsavedEffectSettings())
        return newMode == ModeType::upload ? checkUploadLimits (false) : true;

    // Only these three modes ask about unsaved settings; a change to another mode goes ahead
    // without a question.
    if (newMode != ModeType::thumbnail && newMode != ModeType::upload && newMode != ModeType::edit)
        return true;

    if (movie->isPlaying())
        stopAudition (0);
    isSavingForModeChange = true;
    isBusy = true;
    repaint();

    // The file is looked up again after each dialog in this method, since it can vanish while the
    // user is deciding.
    const int answer = confirmSave();
    if (! checkCurrentFileExists (true))
    {
        abandonBusyState();
        return false;
    }

    // Declining the save means the unprocessed file goes on, so for an upload both its duration
    // and its size are tested.
    if (answer == answerNo)
        return endLeaving (newMode == ModeType::upload ? checkUploadLimits (false) : true, true);
    if (answer != answerYes)
        return endLeaving (false, false);

    // The duration can be tested before saving, but the size cannot: the processed file does not
    // exist yet. It is measured after the save below.
    if (newMode == ModeType::upload && ! checkUploadLimits (true))
        return endLeaving (false, false);

    // Taken before manageFile records the new file as the last saved one, so that undoSave can put
    // the earlier record back.
    const auto previous = ApplicationState::getLastSavedFolder().getChildFile (ApplicationState::getLastSavedFileName());
    // An upload hides the sound-only toggle, and onlySound below also ignores its value in that
    // case, so a movie is uploaded as a movie.
    const auto destination = askSaveDestination (newMode != ModeType::upload);
    if (! checkCurrentFileExists (true))
    {
        abandonBusyState();
        return false;
    }
    if (! destination.ok)
        return endLeaving (false, false);

    const bool onlySound = (destination.onlySound && newMode != ModeType::upload) || ! isMovieSource;
    const int saved = manageFile (onlySound ? FileOperationType::saveAsSound : FileOperationType::saveAsMovie,
                                  destinationFor (destination, onlySound));
    if (saved != FileOperationType::done)
        return endLeaving (false, false);

    // Upload and edit continue with the saved file, so it becomes the selection; thumbnail mode
    // leaves the selection as it is.
    auto selectSaved = [newMode]
    {
        if (newMode != ModeType::thumbnail)
        {
            selectLastSavedFile();
            ApplicationState::setSelectFolderInTree (true);
        }
    };

    // A sound has no picture to take a thumbnail from, so it leaves before the frame is saved.
    if (! isMovieSource)
    {
        selectSaved();
        return endLeaving (true, true);
    }

    // Read after manageFile, when the last saved folder and name already point to the new file.
    const auto savedFile = ApplicationState::getLastSavedFolder().getChildFile (ApplicationState::getLastSavedFileName());
    auto undoSave = [&]
    {
        savedFile.deleteFile();
        setLastSavedFile (previous);
    };

    if (newMode == ModeType::upload && savedFile.getSize() > getUploadSizeLimit())
    {
        undoSave();
        showBox ("Other/Dialog/CanYouTubeUploadLimitSize");
        return endLeaving (false, false);
    }

    // The thumbnail belongs to the save: if it cannot be written, the saved movie is removed too
    // and the mode does not change.
    if (! movie->saveFrameAsJpeg (getLastSavedThumbnailFile().getFullPathName(), false, 0.5f, true, 0))
    {
        undoSave();
        showSaveError (isMovieSource);
        return endLeaving (false, false);
    }

    selectSaved();
    return endLeaving (true, true);
}
