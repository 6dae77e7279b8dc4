// ModeEdit: the timer, the buttons, the position bar and markers, the volume pop-up and snapshots.

#include "media/edit/ModeEdit.h"

#include "media/edit/EditRange.h"
#include "media/movie/MovaraComponent.h"
#include "shell/dialogs/SaveFileDialog.h"
#include "shell/settings/ApplicationState.h"
#include "shell/settings/ErrorLog.h"

using EditRange::StepButton;

namespace
{
// Height in pixels of the strip above the volume button, used both to place the pop-up and to test
// whether the pointer is still over it.
constexpr int volumePopupHeight = 120;

// Positions are whole units, of which ten make a millisecond, hence the / 10 wherever a marker
// goes to formatTime. The movie takes seconds as a double, so the cast keeps the fraction.
double unitsToSeconds (uint32 units)
{
    return units / (double) EditRange::unitsPerSecond;
}
} // namespace

//==============================================================================
void ModeEdit::timerCallback()
{
    // The movie can stop without a click, so the button takes its state from the movie on each
    // tick. No notification is sent, because this is not a click.
    buttons[play]->setToggleState (movie->isPlaying(), dontSendNotification);

    // A load that fails leaves loadedState at 0, so the next tick tries again.
    if (loadedState == 0)
        loadCurrentFile();

    if (loadedState == 1 && movie->isMovieOpen())
    {
        followPlayback();

        // A duration that differs from the remembered one means the range no longer fits the
        // movie, so the markers go back to the whole length. Code that reloads a movie and wants
        // to keep its markers must update lastDuration itself, or this branch throws them away.
        if (movie->getMovieDuration() != lastDuration)
        {
            resetRange();
            updateMarkerButtons();
            lastDuration = movie->getMovieDuration();
            repaint();
        }
    }

    updateVolumePopup();

    // followPlayback returns early during a drag, so the end of the movie is tested here as well.
    if (playFlag && movie->getPosition() >= movie->getMovieDuration())
        stopAtEndMarker();

    // Upload needs a range longer than one second: 0 to 10000 units gives 1000 and stays disabled,
    // 0 to 10010 gives 1001 and enables it. The markers are unsigned, so jmin makes a start beyond
    // the end count as length 0 instead of wrapping to a huge number.
    getRequestListener().setUploadButtonEnabled ((markers->end - jmin (markers->start, markers->end)) / 10 > 1000);

    // The timer ends itself once nothing is left to follow and the pointer rests. Input handlers
    // call followAgain to start it again.
    if (! hasPlaybackToFollow() && pointerWatch.pointerHasRested())
        stopTimer();
}

bool ModeEdit::hasPlaybackToFollow() const
{
    // A pending load counts as work because the timer is what performs it; stopping early would
    // leave the file unloaded.
    const bool loadToCome = loadedState != 1 || ! movie->isMovieOpen();
    return loadToCome || playFlag || movie->isPlaying() || positionBar->dragging || isVolumePopupShown() || busy;
}

void ModeEdit::followAgain()
{
    // A running timer is left alone, so frequent calls do not keep restarting its interval and
    // delaying the tick.
    if (isVisible() && ! isTimerRunning())
        startTimer (timerIntervalMs);
}

void ModeEdit::loadCurrentFile()
{
    const File file = currentFile();

    if (! movie->loadMovie (file, false))
        return;

    movie->clearMovieOption();
    movie->play();
    movie->stop();
    movie->setPosition (0.0);

    // Remembering the duration here keeps the next tick from taking the fresh load for a changed
    // movie and resetting the range again.
    lastDuration = movie->getMovieDuration();
    resetRange();
    loadedState = 1;
    setControlsEnabled();
    updateMarkerButtons();
    ApplicationState::setPlayerFilePath (file.getFullPathName());

    applyVolume();
    volumePopup->setValue (ApplicationState::getMovieVolume(), sendNotificationAsync);

    // Lower case lets ".MOV" and ".mov" match alike. An extension in neither group leaves
    // hasVideoFlag and the visibility as they were.
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".mp3" || extension == ".wav" || extension == ".m4a")
    {
        hasVideoFlag = false;
        setMarkerTooltips();
        buttons[snapShot]->setEnabled (false);
        movie->setVisible (false);
        movieHost->setVisible (false);
    }
    else if (extension == ".mov")
    {
        hasVideoFlag = true;
        setMarkerTooltips();
        movieHost->setVisible (true);
        movie->setVisible (true);
        buttons[snapShot]->setEnabled (true);
        resized();
    }
}

void ModeEdit::followPlayback()
{
    // During a drag the bar's value belongs to the user; writing the movie's position into it
    // would pull the thumb away.
    if (positionBar->dragging)
        return;

    const double p = movie->getPosition();
    timeLabel->setText (formatTime (EditRange::secondsToMilliseconds (p)), dontSendNotification);
    positionBar->value = (int) EditRange::secondsToUnits (p);

    // The signed 64-bit type keeps the marker arithmetic from wrapping: with the end at 5, end -
    // 10 is -5 and not a huge unsigned value. A marker can be set from here only when more than 10
    // units (1 ms) from the other one.
    const int64 v = positionBar->value;
    buttons[setStart]->setEnabled (v < int64 (markers->end) - 10);
    buttons[setEnd]->setEnabled (v > int64 (markers->start) + 10);

    // The movie stops by itself at the end marker (playRange): found stopped while the play flag
    // is set, the range has reached its end.
    if (playFlag && (v >= markers->end || ! movie->isPlaying()))
        stopAtEndMarker();

    if (currentFileIsMovie())
        buttons[snapShot]->setEnabled (true);

    if (buttons[volume]->getToggleState() != ApplicationState::isMuted())
        buttons[volume]->setToggleState (ApplicationState::isMuted(), dontSendNotification);

    updateFrameButtons();
    repaint();
}

void ModeEdit::stopAtEndMarker()
{
    // Clearing playFlag keeps later ticks from handling the same end again. The movie is then put
    // exactly on the marker, since a tick may notice the end a little late.
    movie->stop();
    playFlag = false;
    timeLabel->setText (formatTime ((int) (markers->end / 10)), dontSendNotification);
    setPosition (markers->end);
}

void ModeEdit::setPosition (uint32 units)
{
    // Moves the movie alone. The bar and the time label are set by the caller or catch up on the
    // next followed tick.
    movie->setPosition (unitsToSeconds (units));
}

void ModeEdit::resetRange()
{
    // Spreads the range over the whole movie: 12.5 s gives a maximum of 125000 units and labels
    // for 12500 ms. The previous markers are lost, so a caller that needs them must copy them
    // first.
    const double d = movie->getMovieDuration();
    const uint32 m = EditRange::secondsToUnits (d);

    positionBar->maximum = (int) m;
    positionBar->value = 0;
    markers->maximum = m;
    markers->setRange (0, m);
    markers->fineStepValue = EditRange::markerStep;
    markers->fineStepPixels = 30;

    const int ms = EditRange::secondsToMilliseconds (d);
    totalLabel->setText (formatTotal (ms), dontSendNotification);
    startLabel->setText (formatTime (0), dontSendNotification);
    endLabel->setText (formatTime (ms), dontSendNotification);
    resized();
}

void ModeEdit::stopAtRangeStart()
{
    // Clearing playFlag with the stop matters: followPlayback reads a stopped movie with the flag
    // still set as the end of the range and would jump to the end marker.
    movie->stop();
    playFlag = false;
    setPosition (markers->start);
}

void ModeEdit::updateMarkerButtons()
{
    const auto enabled = EditRange::markerButtonsEnabled (markers->start, markers->end, markers->maximum);
    buttons[setStartL]->setEnabled (enabled.setStartL);
    buttons[setStartR]->setEnabled (enabled.setStartR);
    buttons[setEndL]->setEnabled (enabled.setEndL);
    buttons[setEndR]->setEnabled (enabled.setEndR);
}

void ModeEdit::updateFrameButtons()
{
    const auto enabled = EditRange::frameButtonsEnabled (positionBar->value, positionBar->maximum);
    buttons[prevFrame]->setEnabled (enabled.prevFrame);
    buttons[nextFrame]->setEnabled (enabled.nextFrame);
}

void ModeEdit::applyVolume()
{
    movie->setMovieVolume (ApplicationState::isMuted() ? 0.0f : ApplicationState::getMovieVolume());
}

//==============================================================================
void ModeEdit::buttonClicked (Button* button)
{
    // The timer may have stopped while idle, and the effects of a click are followed by it.
    followAgain();
    if (! checkCurrentFileExists (true))
    {
        // The click does nothing: a toggle the click turned goes back.
        if (button->getClickingTogglesState())
            button->setToggleState (! button->getToggleState(), dontSendNotification);
        return;
    }

    if (button == buttons[play].get())
        playClicked();
    else if (button == buttons[volume].get())
        volumeClicked();
    else if (button == buttons[nextFrame].get() || button == buttons[prevFrame].get())
        stepFrame (button == buttons[nextFrame].get());

    // Called for any button: one that is not a marker step still gets the save, marker and frame
    // buttons refreshed at the end of stepMarkers.
    stepMarkers (button);

    if (button == buttons[setStart].get())
        setStartHere();
    else if (button == buttons[setEnd].get())
        setEndHere();
    else if (button == buttons[snapShot].get())
        takeSnapShot();
    else if (button == buttons[save].get())
        saveRangeClicked();
}

void ModeEdit::playClicked()
{
    // The toggle state is the state the user wants: off means stop.
    if (! buttons[play]->getToggleState())
    {
        movie->stop();
        playFlag = false;
        return;
    }

    const int64 v = positionBar->value;

    // Outside the range, or within 100 units (10 ms) of its end, playback restarts at the start
    // marker. With a range of 20000 to 50000, position 49899 plays on and 49900 goes back to
    // 20000.
    if (v < markers->start || v + 100 >= markers->end)
    {
        timeLabel->setText (formatTime ((int) (markers->start / 10)), dontSendNotification);
        setPosition (markers->start);
    }

    playRange();
    playFlag = true;
}

void ModeEdit::playRange()
{
    movie->playUntil (unitsToSeconds (markers->end));
}

void ModeEdit::playOnToTheEndMarker()
{
    // playUntil was given the old end, so a moved end marker takes effect during playback only
    // when the range is played again.
    if (playFlag && movie->isPlaying())
        playRange();
}

void ModeEdit::volumeClicked()
{
    const bool muted = buttons[volume]->getToggleState();

    // The level must be read before the movie is set to zero, or there would be nothing to restore
    // when the sound comes back.
    if (muted)
    {
        ApplicationState::setMovieVolume (movie->getMovieVolume());
        movie->setMovieVolume (0.0f);
    }
    else
    {
        movie->setMovieVolume (ApplicationState::getMovieVolume());
    }

    ApplicationState::setMuted (muted);
}

void ModeEdit::stepFrame (bool forward)
{
    const double position = movie->getPosition();
    // A step is one second, held inside the movie: back from 0.4 s lands on 0.0, not on -0.6.
    const double p = forward ? jmin (position + 1.0, movie->getMovieDuration()) : jmax (position - 1.0, 0.0);

    movie->setPosition (p);
    timeLabel->setText (formatTime (EditRange::secondsToMilliseconds (p)), dontSendNotification);
    positionBar->value = (int) EditRange::secondsToUnits (p);
    updateFrameButtons();
    repaint();
}

void ModeEdit::showRangeLabels()
{
    startLabel->setText (formatTime ((int) (markers->start / 10)), dontSendNotification);
    endLabel->setText (formatTime ((int) (markers->end / 10)), dontSendNotification);
    totalLabel->setText (formatTotal ((int) ((markers->end - jmin (markers->start, markers->end)) / 10)), dontSendNotification);
}

void ModeEdit::stepMarkers (Button* button)
{
    static const std::pair<ButtonId, StepButton> steps[] = {
        { setStartL, StepButton::setStartL }, { setStartR, StepButton::setStartR },
        { setEndL, StepButton::setEndL }, { setEndR, StepButton::setEndR }
    };

    // Stays at other when the button is none of the four marker steps.
    StepButton step = StepButton::other;
    for (auto& [id, kind] : steps)
        if (buttons[id].get() == button)
            step = kind;

    // Copies taken before setRange, because the comparisons below need the old values after the
    // markers have changed.
    const uint32 s = markers->start, e = markers->end;
    const auto stepped = EditRange::stepMarkers (step, s, e, markers->maximum);

    if (stepped.start != s || stepped.end != e)
    {
        markers->setRange (stepped.start, stepped.end);

        // The labels and the position follow what the markers took.
        const uint32 moved = stepped.start != s ? markers->start : markers->end;
        timeLabel->setText (formatTime ((int) (moved / 10)), dontSendNotification);
        positionBar->value = (int) moved;
        setPosition (moved);
        // Moving the start leaves the stopping point as it was, so only a changed end is passed on
        // to the running movie.
        if (markers->end != e)
            playOnToTheEndMarker();
        showRangeLabels();
        unsavedChanges = unsavedChanges || markers->start != s || markers->end != e;
        repaint();
    }

    // Equal markers enclose nothing that could be saved.
    buttons[save]->setEnabled (markers->start != markers->end);
    updateMarkerButtons();
    updateFrameButtons();
}

void ModeEdit::setStartHere()
{
    const uint32 p = EditRange::secondsToUnits (movie->getPosition());

    // A start at or beyond the end marker would turn the range round, so the click is ignored.
    if (p >= markers->end)
        return;

    const uint32 before = markers->start;
    markers->setRange (p, markers->end);

    // A refused pair (within the minimum gap of the end) changes nothing.
    if (markers->start != before)
    {
        showRangeLabels();
        unsavedChanges = true;
    }

    updateMarkerButtons();
    updateFrameButtons();
    repaint();
}

void ModeEdit::setEndHere()
{
    const uint32 p = EditRange::secondsToUnits (movie->getPosition());

    if (p <= markers->start)
        return;

    const uint32 before = markers->end;
    markers->setRange (markers->start, p);

    if (markers->end != before)
    {
        // The end may move during playback; the running movie has to learn its new stopping point.
        playOnToTheEndMarker();
        showRangeLabels();
        unsavedChanges = true;
    }

    updateMarkerButtons();
    updateFrameButtons();
    repaint();
}

void ModeEdit::takeSnapShot()
{
    // Playback stops before the dialog opens, so the frame written is the one on screen at the
    // click. Cancelling leaves the movie stopped.
    movie->stop();
    playFlag = false;

    const File proposed = File::getSpecialLocation (File::userDocumentsDirectory)
                              .getNonexistentChildFile ("FerrovelCaptureFile", ".jpg", true);
    String chosen;

    if (! showSaveFileDialog (chosen, proposed.getFullPathName(), "jpg", this))
        return;

    if (! movie->saveFrameAsJpeg (chosen, true, 0.5f, true, 0))
        writeErrorLog ("ModeEdit::takeSnapShot() : ERROR could not write " + chosen);
}

//==============================================================================
void ModeEdit::editSliderValueChanged (EditSlider*)
{
    followAgain();
    const int v = snapToHundredth (positionBar->value);
    timeLabel->setText (formatTime (v / 10), dontSendNotification);
    movie->setPosition (v / (double) EditRange::unitsPerSecond);

    // playFlag stays set on purpose of the drag logic: editSliderReleased reads it to resume
    // playback. The stopped movie is not mistaken for a finished range meanwhile, because
    // followPlayback does nothing while the bar is dragged.
    if (movie->isPlaying())
        movie->stop();

    if (currentFileIsMovie())
        buttons[snapShot]->setEnabled (true);

    updateFrameButtons();
    repaint();
}

void ModeEdit::getEditSliderTooltip (EditSlider*, int value, String& text)
{
    text = EditRange::barTooltipText (value);
}

void ModeEdit::editSliderReleased (EditSlider*)
{
    followAgain();
    // The flag tells whether playback was under way before the drag; without it the movie stays
    // where it was dropped.
    if (! playFlag)
        return;

    // Dropped before the range, playback resumes from the start marker. The bar may be
    // signed-compared here because it is widened first.
    if (int64 (positionBar->value) < markers->start)
        setPosition (markers->start);

    playRange();
}

void ModeEdit::abPointsChanged (ABPoints*, bool startMarker)
{
    followAgain();
    // Unlike a drag of the bar, moving a marker ends playback for good: the flag is cleared, so
    // release does not resume it.
    if (movie->isPlaying())
    {
        playFlag = false;
        movie->stop();
    }

    buttons[save]->setEnabled (markers->start != markers->end);

    // The marker that moved also moves the movie and the bar, which shows the user the frame at
    // the new cut.
    const uint32 p = startMarker ? markers->start : markers->end;
    const String text = formatTime ((int) (p / 10));
    timeLabel->setText (text, dontSendNotification);
    positionBar->value = (int) p;
    setPosition (p);
    (startMarker ? startLabel : endLabel)->setText (text, dontSendNotification);
    totalLabel->setText (formatTotal ((int) ((markers->end - jmin (markers->start, markers->end)) / 10)), dontSendNotification);
    updateMarkerButtons();
    updateFrameButtons();
    unsavedChanges = true;
    repaint();
}

void ModeEdit::sliderValueChanged (Slider* slider)
{
    followAgain();
    if (slider != volumePopup.get())
        return;

    const auto v = (float) volumePopup->getValue();

    // Muted stays muted: the pop-up's value is kept for when the sound comes back on.
    if (! ApplicationState::isMuted())
        movie->setMovieVolume (v);

    ApplicationState::setMovieVolume (v);
}

//==============================================================================
void ModeEdit::updateVolumePopup()
{
    const auto& button = *buttons[volume];

    // The toggle on means muted, and a muted movie offers no pop-up.
    if (button.getToggleState())
    {
        if (isVolumePopupShown())
            hideVolumePopup();
        return;
    }

    if (button.isMouseOver() && checkCurrentFileExists (false))
    {
        if (! isVolumePopupShown())
            showVolumePopup();

        // On the desktop the pop-up is placed in screen coordinates. With this component at y 300
        // and the button at y 500 inside it, the top is 300 + 500 - 120 = 680 and the bottom, 800,
        // touches the button.
        const auto origin = getScreenPosition();
        volumePopup->setBounds (origin.x + button.getX(), origin.y + button.getY() - volumePopupHeight,
                                button.getWidth(), volumePopupHeight);
        volumePopup->repaint();
        return;
    }

    // Going up from the button to the slider leaves the button, so the strip above it also keeps
    // the pop-up open. For a button at y 500 that is y 380 to 500, in this component's
    // coordinates.
    const auto mouse = getMouseXYRelative();
    const bool inside = button.getX() <= mouse.x && mouse.x <= button.getRight()
                        && button.getY() - volumePopupHeight <= mouse.y && mouse.y <= button.getY();

    if (! inside && isVolumePopupShown())
        hideVolumePopup();
}

void ModeEdit::showVolumePopup()
{
    // hideVolumePopup takes opacity as the sign that the pop-up is up, so it is set here and
    // cleared there.
    volumePopup->setOpaque (true);
    volumePopup->setVisible (true);
    volumePopup->toFront (false);
    volumePopup->addToDesktop (0);
    volumePopup->setValue (movie->getMovieVolume(), sendNotification);
}

void ModeEdit::hideVolumePopup()
{
    if (volumePopup == nullptr || ! volumePopup->isOpaque())
        return;

    volumePopup->setVisible (false);
    volumePopup->removeFromDesktop();
    volumePopup->setOpaque (false);
    // addToDesktop took the pop-up away from its parent. It returns as a child, and
    // addChildComponent leaves it invisible.
    addChildComponent (*volumePopup);
}
