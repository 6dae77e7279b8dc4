/*
 * Builds, lays out and paints the edit mode and resets it when it is shown or hidden. Showing
 * clears the bar, markers and times, disables the controls and starts the timer; hiding stores the
 * volume of a loaded file, stops the timer and closes the movie. Three fields steer the rest:
 * loadedState decides whether the controls work, hasVideoFlag chooses between the movie and sound
 * forms of layout and tooltips, and busy makes paint cover the picture area with black. paint also
 * shows and hides the movie, so a change of busy takes effect only with a repaint.
 */
#include "media/edit/ModeEdit.h"

#include "media/edit/EditRange.h"
#include "media/movie/MovaraComponent.h"
#include "platform/fonts/TextFont.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "shell/settings/ApplicationState.h"
#include "shell/settings/ErrorLog.h"

#include <BinaryData.h>

namespace
{
String editMessage (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

Image editPicture (const String& name)
{
    int size = 0;
    // Embedded resources are looked up by identifiers without dots, so edit_sound.png becomes
    // edit_sound_png. An unknown name gives a null image, not an error.
    const auto resource = name.replaceCharacter ('.', '_');
    if (const auto* data = BinaryData::getNamedResource (resource.toRawUTF8(), size))
        return ImageCache::getFromMemory (data, size);
    return {};
}

std::unique_ptr<Drawable> editDrawable (const String& name)
{
    auto drawable = std::make_unique<DrawableImage>();
    drawable->setImage (editPicture (name));
    return drawable;
}

/** Component name and picture stem of each button, in ModeEdit::ButtonId order. */
struct ButtonLook { const char* name; const char* picture; };
// Save has no stem because createButtons picks its picture by language. The other entries need
// one, since it is made into a String there.
constexpr ButtonLook buttonLooks[ModeEdit::buttonCount] = {
    { "SetStart", "edit_setstart" }, { "SetStartL", "edit_setstartl" }, { "SetStartR", "edit_setstartr" },
    { "SetEnd", "edit_setend" }, { "SetEndL", "edit_setendl" }, { "SetEndR", "edit_setendr" },
    { "Play", "edit_play" }, { "NextFrame", "edit_next" }, { "PrevFrame", "edit_prev" },
    { "SnapShot", "edit_snapshot" }, { "Volume", "edit_volume" }, { "Save", nullptr }
};

/** Tooltip keys of the six marker buttons, in ModeEdit::ButtonId order: for movies, for sound files. */
constexpr const char* markerButtonTooltips[][2] = {
    { "Area/Work/Edit/ToolTipSetStart_Video", "Area/Work/Edit/ToolTipSetStart_Sound" },
    { "Area/Work/Edit/ToolTipFineAdjustmentTheStartPoint_Video", "Area/Work/Edit/ToolTipFineAdjustmentTheStartPoint_Sound" },
    { "Area/Work/Edit/ToolTipFineAdjustmentTheStartPoint_Video", "Area/Work/Edit/ToolTipFineAdjustmentTheStartPoint_Sound" },
    { "Area/Work/Edit/ToolTipSetEnd_Video", "Area/Work/Edit/ToolTipSetEnd_Sound" },
    { "Area/Work/Edit/ToolTipFineAdjustmentTheEndPoint_Video", "Area/Work/Edit/ToolTipFineAdjustmentTheEndPoint_Sound" },
    { "Area/Work/Edit/ToolTipFineAdjustmentTheEndPoint_Video", "Area/Work/Edit/ToolTipFineAdjustmentTheEndPoint_Sound" }
};

bool isSoundExtension (const String& lowerExtension)
{
    return lowerExtension == ".mp3" || lowerExtension == ".wav" || lowerExtension == ".m4a";
}

const Colour panelGrey (60, 60, 60);
} // namespace

ModeEdit::ModeEdit()
    : movieHost (std::make_unique<Component>()),
      movie (std::make_unique<MovaraComponent>()),
      soundPicture (editPicture ("edit_sound.png"))
{
    setName ("ModeEdit");

    movieHost->setWantsKeyboardFocus (false);
    movie->setWantsKeyboardFocus (false);
    movieHost->addAndMakeVisible (*movie);
    addAndMakeVisible (*movieHost);

    createButtons();
    createLabels();

    for (auto id : { setStart, setStartL })
        addAndMakeVisible (*buttons[id]);
    addAndMakeVisible (*startLabel);
    for (auto id : { setStartR, setEnd, setEndL })
        addAndMakeVisible (*buttons[id]);
    addAndMakeVisible (*endLabel);
    addAndMakeVisible (*buttons[setEndR]);
    addAndMakeVisible (*totalLabel);
    for (auto id : { play, nextFrame, prevFrame, snapShot, volume })
        addAndMakeVisible (*buttons[id]);

    volumePopup = std::make_unique<PopupSlider>();
    addAndMakeVisible (*volumePopup);
    volumePopup->setVisible (false);
    volumePopup->setSliderStyle (Slider::LinearVertical);
    volumePopup->setTextBoxStyle (Slider::NoTextBox, true, 0, 0);
    volumePopup->setRange (0.0, 1.0, 0.01);
    volumePopup->setColour (Slider::backgroundColourId, panelGrey);
    volumePopup->addListener (this);
    volumePopup->setWantsKeyboardFocus (false);

    addAndMakeVisible (*timeLabel);

    positionBar = std::make_unique<EditSlider> (editPicture ("edit_thumb.png"));
    // 256 is only a start value for the bar and the markers: visibilityChanged sets both to 0 when
    // the mode is shown.
    positionBar->maximum = 256;
    positionBar->value = 0;
    positionBar->listener = this;
    addAndMakeVisible (*positionBar);

    markers = std::make_unique<ABPoints> (this, editPicture ("edit_marker_start.png"), editPicture ("edit_marker_end.png"));
    markers->maximum = 256;
    markers->setRange (0, 256);
    markers->setWantsKeyboardFocus (false);
    addAndMakeVisible (*markers);

    addAndMakeVisible (*buttons[save]);

    buttons[nextFrame]->toFront (false);   // it overlaps Play by one pixel
    setFocusContainerType (FocusContainerType::focusContainer);
}

ModeEdit::~ModeEdit()
{
    // The timer goes first, so that no tick reaches widgets that are being taken down. The
    // progress program, the pop-up and the tooltip are ended next, while all members still exist.
    stopTimer();
    progressPipe = stopProgressProcess (progressPipe);
    hideVolumePopup();
    positionBar->timeToolTip->dismiss();
    movie->setVisible (false);
    movieHost->removeChildComponent (movie.get());
    removeAllChildren();   // the children are owned by the unique pointers
}

void ModeEdit::createButtons()
{
    const bool japanese = LocalizeManager::getInstance()->getLanguage() == "jp";

    for (int id = 0; id < buttonCount; ++id)
    {
        auto& button = buttons[id];
        button = std::make_unique<DrawableButton> (buttonLooks[id].name, DrawableButton::ImageRaw);
        button->setWantsKeyboardFocus (false);
        button->addListener (this);

        const String stem = id == save ? String (japanese ? "edit_save_jp" : "edit_save_en") : String (buttonLooks[id].picture);
        auto normal = editDrawable (stem + "_normal.png");
        auto pressed = editDrawable (stem + "_pressed.png");

        if (id == play)
        {
            // The last three pictures belong to the toggled-on state, so a lit Play stays lit
            // under the mouse and while pressed. setImages copies the drawables, which is why the
            // local pointers may end with each pass.
            auto lit = editDrawable ("edit_play_on.png");
            button->setImages (normal.get(), nullptr, pressed.get(), nullptr, lit.get(), lit.get(), lit.get());
        }
        else if (id == volume)
        {
            auto mute = editDrawable ("edit_mute_normal.png");
            auto muteDown = editDrawable ("edit_mute_pressed.png");
            // Toggled on means muted, so the mute pictures take the second half of the list.
            button->setImages (normal.get(), nullptr, pressed.get(), nullptr, mute.get(), nullptr, muteDown.get());
        }
        else
        {
            button->setImages (normal.get(), nullptr, pressed.get());
        }
    }

    buttons[play]->setClickingTogglesState (true);
    buttons[volume]->setClickingTogglesState (true);
    buttons[volume]->setToggleState (false, dontSendNotification);
    buttons[snapShot]->setTooltip (editMessage ("Area/Work/Edit/ToolTipCamera"));
}

void ModeEdit::createLabels()
{
    auto make = [] (const char* name, const String& text)
    {
        auto label = std::make_unique<Label> (name, text);
        label->setFont (Font ("Arial", 14.0f, Font::plain));
        label->setColour (Label::textColourId, Colours::white);
        label->setWantsKeyboardFocus (false);
        return label;
    };

    startLabel = make ("TxtStart", "00:00:00");
    endLabel = make ("TxtEnd", "00:00:00");
    totalLabel = make ("total", formatTotal (0));
    timeLabel = make ("time", "00:00:00");
}

//==============================================================================
int ModeEdit::snapToHundredth (int value)
{
    return EditRange::snapToHundredth (value);
}

namespace
{
// The format comes from the message texts, so it is checked before it is used. formatHms replaces
// a refused one by its fallback on its own; the check here only adds the log entry.
String formatWithMessage (const char* path, int milliseconds)
{
    const String format = editMessage (path);

    if (! EditRange::formatIsSafe (format))
    {
        // Logged once per text, not on every tick of the timer.
        static String lastRefused;
        if (format != lastRefused)
            writeErrorLog ("ModeEdit::formatTime() : ERROR format of " + String (path) + " \"" + format + "\"");
        lastRefused = format;
    }

    return EditRange::formatHms (format, milliseconds);
}
} // namespace

String ModeEdit::formatTime (int milliseconds)
{
    return formatWithMessage ("Area/Work/Edit/Time", milliseconds);
}

String ModeEdit::formatTotal (int milliseconds)
{
    return formatWithMessage ("Area/Work/Edit/Total", milliseconds);
}

void ModeEdit::windowActivityChanged (bool isActive)
{
    if (! isActive)
        positionBar->timeToolTip->setVisible (false);
}

File ModeEdit::currentFile() const
{
    return ApplicationState::getCurrentFolder().getChildFile (ApplicationState::getCurrentFileName());
}

bool ModeEdit::currentFileIsMovie() const
{
    // Goes by the file the movie component reports, while currentFile goes by ApplicationState, so
    // the two need not agree at every moment.
    return movie->getCurrentMovieFile().getFileExtension().toLowerCase() == ".mov";
}

//==============================================================================
void ModeEdit::resized()
{
    const int w = getWidth(), h = getHeight();
    const int s = markers->startImage.getWidth(), e = markers->endImage.getWidth();

    // The groove that paint draws starts at 137 and is w - 391 wide. The markers component reaches
    // s further left and e further right, so that both pictures can stand outside the groove. With
    // w = 800 and pictures 10 wide, the groove covers 137 to 546 and the markers 127 to 556. These
    // numbers are repeated in paint and have to change together.
    const std::pair<Component*, Rectangle<int>> places[] = {
        { buttons[setStart].get(),  { 28, h - 26, 35, 20 } },
        { buttons[setStartL].get(), { 70, h - 26, 35, 20 } },
        { startLabel.get(),         { 111, h - 26, 57, 20 } },
        { buttons[setStartR].get(), { 171, h - 26, 35, 20 } },
        { totalLabel.get(),         { w / 2 - 93, h - 26, 92, 20 } },
        { buttons[setEndL].get(),   { w - 310, h - 26, 35, 20 } },
        { endLabel.get(),           { w - 269, h - 26, 57, 20 } },
        { buttons[setEndR].get(),   { w - 209, h - 26, 35, 20 } },
        { buttons[setEnd].get(),    { w - 167, h - 26, 35, 20 } },
        { buttons[prevFrame].get(), { 24, h - 73, 35, 20 } },
        { buttons[play].get(),      { 58, h - 73, 35, 20 } },
        { buttons[nextFrame].get(), { 92, h - 73, 35, 20 } },
        { timeLabel.get(),          { w - 249, h - 73, 53, 20 } },
        { buttons[volume].get(),    { w - 192, h - 73, 35, 20 } },
        { buttons[snapShot].get(),  { w - 158, h - 73, 35, 20 } },
        { buttons[save].get(),      { w - 100, h - 73, 86, 28 } },
        { positionBar.get(),        { 133, h - 70, w - 381, 16 } },
        { markers.get(),            { 137 - s, h - 57, w - 391 + s + e, markers->startImage.getHeight() } },
    };

    for (auto& [component, bounds] : places)
        component->setBounds (bounds);

    // The range stays the same; it is set again after setBounds so that the markers are placed for
    // the new width.
    markers->setRange (markers->start, markers->end);

    if (hasVideoFlag)
    {
        // The area ends at 36 + h - 133 = h - 97, which is 2 pixels above the grey panel that
        // paint starts at h - 95. For a sound file the host keeps its old bounds.
        movieHost->setBounds (8, 36, w - 16, h - 133);
        layOutMovie();
    }

    repaint();
}

void ModeEdit::layOutMovie()
{
    int naturalWidth = 0, naturalHeight = 0;
    movie->getMovieNormalSize (naturalWidth, naturalHeight);

    // Without a natural size the movie keeps its bounds, and the divisions below never see a zero.
    if (naturalWidth <= 0 || naturalHeight <= 0)
        return;

    // The smaller ratio fits both sides and keeps the proportions: a 400 x 100 movie in an 800 x
    // 400 host has ratios 2 and 4, so it becomes 800 x 200, centred with bands above and below.
    const double scale = jmin (movieHost->getWidth() / (double) naturalWidth, movieHost->getHeight() / (double) naturalHeight);
    movie->setSize ((int) (naturalWidth * scale), (int) (naturalHeight * scale));
    movie->setCentrePosition (movieHost->getLocalBounds().getCentre());
}

String ModeEdit::getTitleText() const
{
    // Lower case makes .MOV and .mov give the same title. A file that is neither sound nor .mov
    // gets only the two spaces and its name.
    const auto extension = currentFile().getFileExtension().toLowerCase();
    const String kind = isSoundExtension (extension) ? editMessage ("Area/Work/Edit/TitleSound")
                      : extension == ".mov"          ? editMessage ("Area/Work/Edit/Title")
                                                     : String();
    return kind + "  " + ApplicationState::getCurrentFileName();
}

void ModeEdit::paint (Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Taken down on every paint and put up again below only while busy.
    getRequestListener().setBlackComponentVisible (false);

    g.fillAll (Colour (38, 38, 38));
    g.setColour (panelGrey);
    g.fillRoundedRectangle (6.0f, 6.0f, (float) (w - 26), 24.0f, 6.0f);

    g.setColour (Colours::white);
    const auto title = getTitleText();
    g.setFont (fontForText (LocalizeManager::getInstance()->getFont ("Area/Work/Edit"), title));
    g.drawText (title, 24, 6, w - 40, 24, Justification::centredLeft, true);

    g.setColour (panelGrey);
    g.fillRoundedRectangle (6.0f, (float) (h - 95), (float) (w - 12), 89.0f, 6.0f);

    g.setGradientFill (ColourGradient (Colour (86, 86, 86), 137.0f, (float) (h - 70), Colour (39, 39, 39), 137.0f, (float) (h - 58), false));
    g.fillRoundedRectangle (137.0f, (float) (h - 69), (float) (w - 391), 10.0f, 2.0f);

    const int s = markers->startImage.getWidth();
    g.setColour (Colour (180, 0, 0));
    // startX and endX count from the left edge of the markers component, which lies s to the left
    // of the groove. With s = 10, startX = 40 and endX = 150, the start picture covers 167 to 177
    // and the end picture begins at 277, so the red bar starts at 177 and is 100 wide.
    g.fillRoundedRectangle ((float) (137 + markers->startX), (float) (h - 69), (float) (markers->endX - s - markers->startX), 10.0f, 2.0f);

    if (busy)
    {
        // Children are drawn after their parent, so the movie must be hidden for the black area to
        // be seen.
        movie->setVisible (false);
        g.setColour (Colours::black);
        g.fillRect (movieHost->getBounds());
        getRequestListener().repaintArea (WindowArea::functionBar);
        getRequestListener().setBlackComponentVisible (true);
    }
    else if (! hasVideoFlag)
    {
        g.drawImageWithin (soundPicture, 12, 36, w - 24, h - 133, RectanglePlacement::centred);
    }
    else
    {
        movie->setVisible (true);
    }
}

//==============================================================================
void ModeEdit::visibilityChanged()
{
    if (isVisible())
    {
        // Must be 0 before setControlsEnabled runs below, which then disables the player until a
        // file is loaded.
        loadedState = 0;
        resized();
        positionBar->value = 0;
        positionBar->maximum = 0;
        markers->setRange (0, 0);
        markers->maximum = 0;
        timeLabel->setText (formatTime (0), dontSendNotification);
        totalLabel->setText (formatTotal (0), dontSendNotification);
        setControlsEnabled();
        ApplicationState::clearCurrentFileInTempFolder();
        startTimer (timerIntervalMs);
        unsavedChanges = false;
        return;
    }

    // The pop-up's value is the volume only when this showing loaded the file and set it.
    if (loadedState == 1)
        ApplicationState::setMovieVolume ((float) volumePopup->getValue());

    // The timer stops before the movie is closed, so that no tick tries to follow a closed movie.
    // The volume had to be stored above, since loadedState is cleared further down.
    stopTimer();
    hideVolumePopup();
    positionBar->timeToolTip->dismiss();
    movie->stop();
    movie->closeMovie();
    movieHost->setVisible (false);
    // Set without a notification, so that resetting the two buttons does not count as a click.
    buttons[play]->setToggleState (false, dontSendNotification);
    buttons[volume]->setToggleState (false, dontSendNotification);
    // Back to the default, so that the resized call of the next showing sizes the picture area
    // even when the last file was a sound.
    hasVideoFlag = true;
    loadedState = 0;
    playFlag = false;
}

void ModeEdit::setControlsEnabled()
{
    if (loadedState != 0 && loadedState != 1)
        return;

    const bool enable = loadedState == 1;
    Component* const controls[] = {
        movieHost.get(), movie.get(), buttons[setStart].get(), buttons[setStartL].get(), buttons[setStartR].get(),
        startLabel.get(), buttons[setEnd].get(), buttons[setEndL].get(), buttons[setEndR].get(), endLabel.get(),
        totalLabel.get(), timeLabel.get(), buttons[play].get(), buttons[nextFrame].get(), buttons[prevFrame].get(),
        buttons[snapShot].get(), buttons[volume].get(), positionBar.get(), markers.get()
    };

    // A disabled EditSlider ignores presses and draws no thumb, so the bar looks empty until a
    // file is loaded.
    for (auto* c : controls)
        c->setEnabled (enable);
}

//==============================================================================
String ModeEdit::buttonTooltipText (ButtonId id) const
{
    // The table has six rows, so id must lie within setStart to setEndR, as it does in the loops
    // that call this.
    return editMessage (markerButtonTooltips[id][hasVideoFlag ? 0 : 1]);
}

bool ModeEdit::isMarkerButton (Button* button) const
{
    // Relies on ButtonId listing the six marker buttons without gaps from setStart to setEndR. An
    // id inserted among them would also need a row in markerButtonTooltips.
    for (int id = setStart; id <= setEndR; ++id)
        if (buttons[id].get() == button)
            return true;
    return false;
}

void ModeEdit::setMarkerTooltips()
{
    // The texts depend on hasVideoFlag, so they have to be set again after it changes.
    for (int id = setStart; id <= setEndR; ++id)
        buttons[id]->setTooltip (buttonTooltipText ((ButtonId) id));

    markers->startTooltip = editMessage (hasVideoFlag ? "Area/Work/Edit/ToolTipAdjustTheStartPoint_Video"
                                                      : "Area/Work/Edit/ToolTipAdjustTheStartPoint_Sound");
    markers->endTooltip = editMessage (hasVideoFlag ? "Area/Work/Edit/ToolTipAdjustTheEndPoint_Video"
                                                    : "Area/Work/Edit/ToolTipAdjustTheEndPoint_Sound");
}

// A press empties the button's tooltip, so that none appears over a button in use. After the
// release it stays empty while the mouse is still on the button, because neither branch applies;
// the text returns with the state change that finds the mouse gone.
void ModeEdit::buttonStateChanged (Button* button)
{
    if (! isMarkerButton (button))
        return;

    for (int id = setStart; id <= setEndR; ++id)
    {
        if (buttons[id].get() != button)
            continue;

        if (button->isDown())
            button->setTooltip ({});
        else if (! button->isMouseOver())
            button->setTooltip (buttonTooltipText ((ButtonId) id));
    }
}

// Gives back a text that buttonStateChanged cleared and did not restore. A button still under the
// mouse is left alone, so its tooltip does not pop up right after a click.
void ModeEdit::restoreButtonTooltips()
{
    for (int id = setStart; id <= setEndR; ++id)
        if (buttons[id]->getTooltip().isEmpty() && ! buttons[id]->isMouseOver())
            buttons[id]->setTooltip (buttonTooltipText ((ButtonId) id));
}

void ModeEdit::mouseMove (const MouseEvent&)
{
    // A move that arrives here is over the mode itself, so the mouse has left the buttons.
    restoreButtonTooltips();
}
