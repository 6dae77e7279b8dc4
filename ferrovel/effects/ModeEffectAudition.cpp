// The effect mode's audition: the first min(30 s, duration) of the recording in a loop, processed by
// the chosen Reverb and Mastering (without normalisation), and the progress program around its
// preparation.

#include "effects/ModeEffect.h"

#include "effects/EffectChain.h"
#include "media/movie/MovaraComponent.h"
#include "progress/ProgressArguments.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/settings/ErrorLog.h"

namespace ModeEffectAuditioning
{
constexpr double loopEndMargin = 0.03;   // seconds before the loop's end at which it starts again

File temporaryFile (const char* prefix, const char* suffix)
{
    const File folder (getTempFolderPath (false));
    folder.createDirectory();
    return folder.getNonexistentChildFile (prefix, suffix, true);
}
} // namespace ModeEffectAuditioning

bool ModeEffect::applyEffectChain (const String& wavPath, bool skipNormalize)
{
    EffectChain::Selection selection;
    selection.reverb = menus[reverbMenu]->getSelectedIndex();
    selection.mastering = menus[masteringMenu]->getSelectedIndex();
    selection.normalize = menus[normalizeMenu]->getSelectedIndex();
    selection.soundBitsPerSample = soundBitsPerSample;
    return EffectChain (File (getResourcesFolderPath())).run (wavPath, skipNormalize, selection);
}

bool ModeEffect::isAuditionEffectSelected() const
{
    return menus[reverbMenu]->getSelectedIndex() != 0 || menus[masteringMenu]->getSelectedIndex() != 0;
}

bool ModeEffect::shouldRestartAudition (double position, double length)
{
    return position >= length - ModeEffectAuditioning::loopEndMargin;
}

bool ModeEffect::loadAndWaitUntilOpen (const File& file)
{
    // The movie component opens synchronously: it reports open (or the failure) when the load
    // returns, so nothing is polled and a failed load never waits.
    return movie->loadMovie (file, false) && movie->isMovieOpen();
}

//==============================================================================
int ModeEffect::progressPaceFor (int fileOperationType, double durationSeconds)
{
    switch (fileOperationType)
    {
        case FileOperationType::saveAsMovie: return (int) (durationSeconds / 12.0 + 6.0);
        case FileOperationType::saveAsSound: return (int) (durationSeconds / 18.0 + 6.0);
        default: return auditionPace;
    }
}

String ModeEffect::makeProgressArguments (int pace, Rectangle<int> mainWindow, const String& typeface)
{
    return ProgressArguments::centredOver (pace, mainWindow, "EffectProcessingMessage", typeface).toText();
}

void ModeEffect::startProgressProgram (int pace)
{
    auto& requests = getRequestListener();
    const Rectangle<int> mainWindow (requests.getMainWindowScreenX(), requests.getMainWindowScreenY(),
                                     requests.getMainWindowWidth(), requests.getMainWindowHeight());
    const auto typeface = LocalizeManager::getInstance()->getFont ("Main").getTypefaceName();

    progressPipe = startProgressProcess (makeProgressArguments (pace, mainWindow, typeface), this);
    // Ends once the program has connected, or at once (or after a time limit) when it will not.
    runModalLoop();
}

void ModeEffect::endProgressProgram()
{
    progressPipe = stopProgressProcess (progressPipe);
}

//==============================================================================
void ModeEffect::playAudition()
{
    movie->setMovieVolume (ApplicationState::getMovieVolume());
    movie->setPosition (0);
    movie->play();
    startTimer (auditionTimerMs);
    isAuditioning = true;
    getRequestListener().repaintArea (WindowArea::mainWindow);
}

bool ModeEffect::prepareProcessedAudition()
{
    using ModeEffectAuditioning::temporaryFile;
    const auto source = currentFile();
    const bool isMovie = source.getFileExtension().equalsIgnoreCase (".mov");

    const auto clip = temporaryFile ("tmpmovie", ".mov");
    if (! movie->exportRange (clip.getFullPathName(), true, 0.0, auditionLength))
    {
        clip.deleteFile();
        return false;
    }

    const auto wav = temporaryFile ("tmpwave", ".wav");
    if (! MovaraComponent::extractSoundToWav (clip.getFullPathName(), wav))
        return false;

    // Unprocessed sound is never played as the processed audition (the error log says why).
    if (! applyEffectChain (wav.getFullPathName(), true))
        return false;

    if (! isMovie)
        return loadAndWaitUntilOpen (wav);

    // A movie that could not be made is a failed audition, never the source played in its place.
    const auto effect = temporaryFile ("efxmovie", ".mov");
    return movie->replaceSoundTrack (effect.getFullPathName(), clip.getFullPathName(), wav)
           && loadAndWaitUntilOpen (effect);
}

void ModeEffect::startAudition()
{
    auditionLength = jmin (maxAuditionSeconds, movie->getMovieDuration());

    if (! isAuditionEffectSelected())
    {
        playAudition();
        return;
    }

    isBusy = true;
    movie->setVisible (false);
    repaint();
    startProgressProgram (auditionPace);

    const bool ok = prepareProcessedAudition();

    endProgressProgram();
    isBusy = false;
    repaint();

    if (ok)
    {
        playAudition();
        return;
    }

    // Nothing plays and the user is told; the export cut the player's movie down to the clip, so
    // the recording comes back whole.
    writeErrorLog ("ModeEffect::startAudition() : ERROR the audition could not be prepared");
    auditionButton->setToggleState (false, dontSendNotification);
    if (checkCurrentFileExists (false))
        loadAndWaitUntilOpen (currentFile());
    showSaveError (isMovieSource);
}

void ModeEffect::timerCallback()
{
    if (isAuditioning && shouldRestartAudition (movie->getPosition(), auditionLength))
    {
        movie->setPosition (0);
        movie->play();
    }
}

void ModeEffect::stopAudition (double position)
{
    auditionButton->setToggleState (false, dontSendNotification);
    isAuditioning = false;
    movie->stop();
    stopTimer();

    if (checkCurrentFileExists (false))
    {
        loadAndWaitUntilOpen (currentFile());
        movie->setPosition ((float) position);
    }
}

void ModeEffect::stopAuditionIfPlaying()
{
    if (movie->isPlaying())
        stopAudition (0);
}
