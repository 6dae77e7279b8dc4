/*
 * Plays the application's current file inside the view, with its own controls, and lends the movie
 * to a full-screen window and takes it back. Becoming visible only starts the timer; the tick then
 * loads the file, and later ticks bring the controls in line with the player, rewind at the end
 * and count down the full-screen lock. The timer stops itself when nothing is left to follow, so
 * handlers that start something call followAgain. The playing flag holds whether the movie is
 * meant to play, which can differ from player->isPlaying() while the position bar is dragged.
 * movieShown is false for sound files, which get a picture instead and cannot go full screen.
 */
#include "media/players/ModeEnlargeView.h"

#include "media/edit/PopupSlider.h"
#include "media/movie/MovaraComponent.h"
#include "media/players/FullScreenWnd.h"
#include "media/players/PlayerArt.h"
#include "media/players/PlayerControls.h"
#include "media/players/VolumePopupWindow.h"
#include "platform/display/KeyboardReturn.h"
#include "platform/fonts/TextFont.h"
#include "shell/modes/FileOperationType.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/settings/ErrorLog.h"
#include "shell/widgets/Anime.h"

#include <cmath>

namespace
{
const Colour enlargeBackground = Colour::fromRGB (38, 38, 38);
const Colour enlargePanel = Colour::fromRGB (60, 60, 60);
constexpr int enlargePopupHeight = 120;

bool isEnlargeSoundExtension (const String& lowerExtension)
{
    // Expects the dot and lower case, so callers convert first: "Song.MP3" has to arrive as
    // ".mp3".
    return lowerExtension == ".mp3" || lowerExtension == ".wav" || lowerExtension == ".m4a";
}

/** Where the movie, the sound picture and the load animation lie in a view of that size. */
Rectangle<int> enlargeMovieArea (int w, int h)
{
    // For a view of 640 x 480 this is 634 x 421 at (3, 26), so it ends at y 447, two pixels above
    // the bottom panel that paint draws from h - 31.
    return { 3, 26, w - 6, h - 59 };
}
} // namespace

ModeEnlargeView::ModeEnlargeView()
    : clickCatcher (std::make_unique<MovieClickComponent>()),
      player (std::make_unique<MovaraComponent>()),
      movieHost (std::make_unique<Component>()),
      soundPicture (PlayerArt::picture ("player_sound.png")),
      playTime (std::make_unique<PlayTime>())
{
    setName ("ModeEnlargeView");

    addAndMakeVisible (*movieHost);
    movieHost->addAndMakeVisible (*player);
    // Added after the player, so it lies above it and gets the clicks on the movie.
    movieHost->addAndMakeVisible (*clickCatcher);
    // The host itself lets clicks through, while its children still receive them.
    movieHost->setInterceptsMouseClicks (false, true);
    clickCatcher->setListener (this);

    createButtons();

    for (int i = 0; i < 12; ++i)
        loadFrames[i] = PlayerArt::picture (String::formatted ("player_loading_%02d.png", i).toRawUTF8());
    Array<Image*> frames;
    // The animation is handed pointers to the loadFrames members, not copies of the images.
    for (auto& frame : loadFrames)
        frames.add (&frame);
    loadAnime = std::make_unique<Anime> ("loadWaitAnime", frames);
    loadAnime->setName ("loadWaitAnime");
    loadAnime->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*loadAnime);
}

void ModeEnlargeView::createButtons()
{
    using PlayerArt::picture;
    auto d = [this] (const char* name) { return PlayerArt::drawable (drawables, picture (name)); };

    startButton = PlayerControls::makeStartButton (drawables, this);
    addAndMakeVisible (*startButton);

    muteButton = PlayerControls::makeMuteButton (drawables, this);
    addAndMakeVisible (*muteButton);

    volumePopup = std::make_unique<PopupSlider>();
    volumeWindow = std::make_unique<VolumePopupWindow> (*volumePopup, *this, enlargePanel, this);

    positionBar = std::make_unique<EditSlider> (picture ("player_thumb.png"));
    positionBar->maximum = 1024;
    positionBar->listener = this;
    addAndMakeVisible (*positionBar);
    addAndMakeVisible (*playTime);

    // The full-screen button carries the mute button's name too.
    auto* fullNormal = d ("player_fullscreen_normal.png");
    auto* fullPressed = d ("player_fullscreen_pressed.png");
    fullScreenButton = PlayerArt::makeToggleButton ("muteButton",
        { fullNormal, nullptr, fullPressed, nullptr, nullptr, nullptr, nullptr, nullptr }, this);
    addAndMakeVisible (*fullScreenButton);

    auto* closeNormal = d ("player_close_normal.png");
    auto* closeOver = d ("player_close_over.png");
    auto* closePressed = d ("player_close_pressed.png");
    closeButton = PlayerArt::makeToggleButton ("CloseButton",
        { closeNormal, closeOver, closePressed, nullptr, closeNormal, closeOver, closePressed, nullptr }, this);
    // Makes it a plain push button: a click does not change its toggle state.
    closeButton->setClickingTogglesState (false);
    // Added hidden; timerCallback shows it while the pointer is inside the view.
    addChildComponent (*closeButton);
}

ModeEnlargeView::~ModeEnlargeView()
{
    // Ticks and animation end first, since timerCallback uses nearly all the members taken down
    // below. volumeWindow is still needed for close(), so it is released last.
    stopTimer();
    loadAnime->stop();
    leaveKioskMode();
    fullScreenWnd.reset();
    volumeWindow->close();
    positionBar->timeToolTip->dismiss();
    player->closeMovie();
    movieHost->removeAllChildren();
    removeAllChildren();   // the children are owned by the unique pointers
    volumeWindow.reset();
}

void ModeEnlargeView::leaveKioskMode()
{
    // Kiosk mode must end before its window goes (quitting while in full screen).
    auto& desktop = Desktop::getInstance();
    // Kiosk mode is ended only if this view's window holds it, so another component's kiosk mode
    // stays untouched.
    if (fullScreenWnd != nullptr && desktop.getKioskModeComponent() == fullScreenWnd.get())
        desktop.setKioskModeComponent (nullptr);
}

//==============================================================================
void ModeEnlargeView::windowActivityChanged (bool isActive)
{
    if (! isActive)
        positionBar->timeToolTip->setVisible (false);
}

void ModeEnlargeView::stopPlayback()
{
    player->stop();
}

int ModeEnlargeView::manageFile (int, const String&)
{
    return FileOperationType::notHandled;
}

bool ModeEnlargeView::canChangeMode (int newMode)
{
    // The connection is checked only when switching to upload; for other modes the left side
    // already decides.
    return newMode != ModeType::upload || checkInternetConnection();
}

File ModeEnlargeView::currentFile() const
{
    const String& name = ApplicationState::getCurrentFileName();
    if (ApplicationState::isCurrentFileInTempFolder())
        return File (getTempFolderPath()).getChildFile (name);
    return ApplicationState::getCurrentFolder().getChildFile (name);
}

bool ModeEnlargeView::isVolumePopupShown() const
{
    return volumeWindow->isShown();
}

double ModeEnlargeView::seekPosition (double duration, int value)
{
    // Turns a bar value of 0 to 1024 into seconds, cut to hundredths plus half a hundredth. With a
    // duration of 10 s and value 333, 3.2519 becomes 3.25 and the result is 3.255.
    return std::trunc (duration * value / 1024.0 * 100.0) / 100.0 + 0.005;
}

String ModeEnlargeView::tooltipText (double duration, int value)
{
    const double seconds = std::trunc (duration * value / 1024.0);
    // A NaN or infinite time shows as zero, and the limit of 2.0e9 keeps the cast within the range
    // of int. A duration of 7450 s at value 512 gives 3725 s, shown as 01:02:05.
    const int s = std::isfinite (seconds) ? (int) jlimit (0.0, 2.0e9, seconds) : 0;
    return String::formatted ("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
}

//==============================================================================
void ModeEnlargeView::visibilityChanged()
{
    if (isVisible())
    {
        // Showing the view again allows another try at a file that could not be opened before.
        loadFailed = false;
        startTimer (loadTimerMs);

        const String name = ApplicationState::getCurrentFileName();
        const String extension = name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false).toLowerCase() : String();
        // Sound files have no full-screen view. Extensions other than the sound ones and .mov
        // leave the button as it was.
        if (isEnlargeSoundExtension (extension))
            fullScreenButton->setEnabled (false);
        else if (extension == ".mov")
            fullScreenButton->setEnabled (true);

        if (player->isMovieOpen())
            player->play();

        loadAnime->setVisible (true);
        loadAnime->start (animeIntervalMs);
        return;
    }

    // Hiding gives up the movie, so the next showing loads the current file afresh. The player is
    // made visible and movieShown set again, so that a sound file's hidden player does not carry
    // over to the next file.
    stopTimer();
    loadAnime->stop();
    volumeWindow->close();
    positionBar->timeToolTip->setVisible (false);
    player->closeMovie();
    muteButton->setToggleState (false, dontSendNotification);
    player->setVisible (true);
    movieShown = true;
}

void ModeEnlargeView::timerCallback()
{
    if (fullScreenLocked)
    {
        // getTimerInterval() is 0 when the timer is not running, as when this method is called
        // directly; playTimerMs then stands in, so the lock still runs out.
        fullScreenLockMs += getTimerInterval() > 0 ? getTimerInterval() : playTimerMs;
        if (fullScreenLockMs > lockSpanMs)
        {
            fullScreenLockMs = 0;
            fullScreenLocked = false;
        }
    }

    startButton->setToggleState (player->isPlaying(), dontSendNotification);
    updateVolumePopup();

    double duration = player->getMovieDuration();
    // Without a duration there is nothing to divide by, and the bar keeps its value. At 25 s of
    // 100 s the bar value is 256.
    if (duration > 0.0)
    {
        PlayerControls::showValue (*positionBar, positionBar->value, (int) std::trunc (player->getPosition() / duration * 1024.0));
    }

    // loadFailed keeps a file that cannot be opened from being tried again at each tick.
    if (isVisible() && ! player->isMovieOpen() && ! loadFailed)
        loadCurrentFile();

    // Read again, because the load just above may have opened a movie.
    duration = player->getMovieDuration();
    // Repainted when the text it shows changes (whole seconds), not at every tick.
    const double position = player->getPosition();
    // Compared before setCurrentTime, which replaces the old time the comparison needs.
    if (PlayTime::format (position) != PlayTime::format (playTime->getCurrentTime()))
        playTime->repaint();
    playTime->setCurrentTime (position);
    if (duration != knownDuration)
    {
        playTime->setTotalTime (duration);
        knownDuration = duration;
        repaint();
    }

    // At the end the movie goes back to its start and stops. Clearing playing keeps the next tick
    // from doing this again and lets the timer come to rest.
    if (playing && player->getPosition() >= duration)
    {
        player->setPosition (0.0);
        player->stop();
        playing = false;
    }

    // The pointer is polled here rather than tracked by mouse events, so the close button appears
    // and goes only on a tick.
    const bool mouseInside = getLocalBounds().contains (getMouseXYRelative());
    if (closeButton->isVisible() != mouseInside)
    {
        closeButton->setVisible (mouseInside);
        repaint();
    }

    // The pointer must have rested as well, because the close button's visibility depends on these
    // ticks.
    if (! hasPlaybackToFollow() && pointerWatch.pointerHasRested())
        stopTimer();
}

bool ModeEnlargeView::hasPlaybackToFollow() const
{
    // A load counts as something to follow because the tick itself carries it out; a failed one
    // does not, or the timer would never rest. The lock and the volume pop-up are listed for the
    // same reason: both are updated on the tick.
    const bool loadToCome = isVisible() && ! player->isMovieOpen() && ! loadFailed;
    return playing || player->isPlaying() || fullScreenLocked || isVolumePopupShown() || loadToCome;
}

void ModeEnlargeView::followAgain()
{
    // A timer already running is left alone, so its current interval is kept, such as loadTimerMs
    // before the load.
    if (isVisible() && ! isTimerRunning())
        startTimer (playTimerMs);
}

void ModeEnlargeView::loadCurrentFile()
{
    // Both ways out, success and failLoad, start the timer again at playTimerMs, which replaces
    // loadTimerMs.
    stopTimer();
    const File file = currentFile();

    // Loading is synchronous: false is the failure, there is nothing to wait for.
    if (! player->loadMovie (file, false))
    {
        failLoad (file);
        return;
    }

    player->play();
    player->stop();
    player->setPosition (0.0);
    knownDuration = player->getMovieDuration();
    playTime->setTotalTime (knownDuration);
    player->clearMovieOption();
    layOutMovie();

    // Stored only after a successful load, so a file that cannot be opened never becomes the
    // player's file path.
    ApplicationState::setPlayerFilePath (file.getFullPathName());
    player->setPosition (0.0);

    const bool muted = ApplicationState::isMuted();
    // Mute and volume are applied before the play() at the end, so the movie does not start at
    // another volume.
    PlayerControls::applyStoredVolume (*player, muted);
    muteButton->setToggleState (muted, dontSendNotification);

    const String extension = file.getFileExtension().toLowerCase();
    if (isEnlargeSoundExtension (extension))
    {
        // With movieShown false, layOutMovie shrinks the player to one pixel, paint draws the
        // sound picture and enterFullScreen refuses.
        player->setVisible (false);
        movieShown = false;
    }
    else if (extension == ".mov")
    {
        player->setVisible (true);
        movieShown = true;
    }
    // Lays everything out again, now that movieShown has its value for this file.
    resized();

    loadAnime->stop();
    loadAnime->setVisible (false);
    repaint();
    startTimer (playTimerMs);
    player->play();
    playing = true;
}

void ModeEnlargeView::failLoad (const File& file)
{
    // Blocks further tries until visibilityChanged clears it at the next showing. The timer is
    // started all the same, so the controls are still updated until the tick finds nothing to
    // follow.
    loadFailed = true;
    player->closeMovie();
    loadAnime->stop();
    loadAnime->setVisible (false);
    playing = false;
    writeErrorLog ("ModeEnlargeView::timerCallback() : ERROR cannot open " + file.getFullPathName());
    repaint();
    startTimer (playTimerMs);
}

void ModeEnlargeView::updateVolumePopup()
{
    PlayerControls::updateVolumePopup (*this, *muteButton, *volumeWindow, *volumePopup, *player, volumePopupArea(),
                                       getHeight() - 26, sendNotificationAsync);
}

Rectangle<int> ModeEnlargeView::volumePopupArea() const
{
    // Has the mute button's x and width; its bottom is at h - 146 + 120 = h - 26, the button's top
    // edge.
    return { getWidth() - 82, getHeight() - 146, 35, enlargePopupHeight };
}

void ModeEnlargeView::placeVolumePopup()
{
    PlayerControls::placeVolumePopup (*this, *volumePopup, volumePopupArea());
}

//==============================================================================
void ModeEnlargeView::buttonClicked (Button* button)
{
    // Buttons are told apart by pointer, since two of them share a name.
    if (button == startButton.get())
    {
        PlayerControls::startClicked (*player, *startButton, playing);
        // The timer may have stopped itself while the movie was paused.
        followAgain();
    }
    else if (button == muteButton.get())
    {
        PlayerControls::muteClicked (*player, muteButton->getToggleState());
    }
    else if (button == fullScreenButton.get())
    {
        enterFullScreen();
    }
    else if (button == closeButton.get())
    {
        // The overlay deletes this view: nothing may touch it after the call.
        if (closePlayComponent != nullptr)
            closePlayComponent();
    }
}

void ModeEnlargeView::editSliderValueChanged (EditSlider* slider)
{
    if (! player->isMovieOpen())
        return;
    // Seeks and then holds the movie while the bar is moved. playing is left as it is, so
    // editSliderReleased knows whether to go on playing.
    player->setPosition (seekPosition (player->getMovieDuration(), slider->value));
    if (player->isPlaying())
        player->stop();
}

void ModeEnlargeView::getEditSliderTooltip (EditSlider*, int value, String& text)
{
    text = tooltipText (player->getMovieDuration(), value);
}

void ModeEnlargeView::editSliderReleased (EditSlider*)
{
    if (playing && player->isMovieOpen())
        player->play();
    followAgain();
}

void ModeEnlargeView::sliderValueChanged (Slider* slider)
{
    PlayerControls::volumeChanged (*player, (float) slider->getValue());
}

void ModeEnlargeView::movieClicked (MovieClickComponent*)
{
    // The button's enabled state serves as the rule for clicks too, so a click does nothing for
    // sound files.
    if (fullScreenButton->isEnabled())
        enterFullScreen();
}

//==============================================================================
void ModeEnlargeView::enterFullScreen()
{
    // Refused while the lock from the last entry still runs, without a movie, and for sound files.
    if (fullScreenLocked || ! player->isMovieOpen() || ! movieShown)
        return;

    fullScreenLocked = true;
    fullScreenLockMs = 0;

    FullScreenState state;
    state.movieFile = player->getCurrentMovieFile();
    state.position = player->getPosition();
    state.duration = player->getMovieDuration();
    // Read before the stop below, otherwise full screen would always begin paused.
    state.playing = player->isPlaying();
    player->stop();

    // Before the full-screen window shows: showing it takes the keyboard at once.
    keyboardReturn = std::make_unique<KeyboardReturn>();
    // The window is built at the first entry and reused afterwards; the listener therefore needs
    // setting only once.
    if (fullScreenWnd != nullptr)
    {
        fullScreenWnd->setVisible (true);
    }
    else
    {
        fullScreenWnd = std::make_unique<FullScreenWnd>();
        fullScreenWnd->setOpaque (true);
        fullScreenWnd->setVisible (true);
        fullScreenWnd->setListener (this);
    }

    fullScreenWnd->start (state);
    // The false asks for the system's menus and bars to be hidden.
    Desktop::getInstance().setKioskModeComponent (fullScreenWnd.get(), false);
    followAgain();   // the lock counts down on the tick
}

void ModeEnlargeView::fullScreenEnded (FullScreenState state)
{
    leaveKioskMode();
    // Only hidden, never deleted here: this call comes from inside the window's
    // fullScreenEndRequested, which goes on to close its movie afterwards.
    fullScreenWnd->setVisible (false);
    toFront (false);
    // The main window active again, its title drawn active, the keyboard where it was.
    if (keyboardReturn != nullptr)
        keyboardReturn->giveBack();
    keyboardReturn.reset();

    // Mute and volume are taken from the stored settings again, as they may have changed since
    // this player was set up.
    const bool muted = ApplicationState::isMuted();
    muteButton->setToggleState (muted, dontSendNotification);
    PlayerControls::applyStoredVolume (*player, muted);
    // The position is set before playing resumes, so the movie goes on from where full screen left
    // it.
    player->setPosition (state.position);
    if (state.playing)
        player->play();
    else
        player->stop();
    playing = state.playing;
    followAgain();
}

//==============================================================================
void ModeEnlargeView::layOutMovie()
{
    if (! movieShown)
    {
        // A sound file's player is hidden, so it needs no real size, and the click catcher is not
        // laid out.
        player->setBounds (0, 0, 1, 1);
        return;
    }
    PlayerControls::layOutMovie (*player, *clickCatcher, *movieHost);
}

void ModeEnlargeView::resized()
{
    const int w = getWidth(), h = getHeight();
    // At a width of 640 the bar spans 52 to 430, the time 433 to 558, the mute button 558 to 593
    // and the full-screen button 593 to 628. The track in paint (56 to 424) lies inside the bar's
    // span, so the two have to be changed together.
    positionBar->setBounds (52, h - 22, w - 262, 12);
    startButton->setBounds (12, h - 26, 35, 20);
    fullScreenButton->setBounds (w - 47, h - 26, 35, 20);
    muteButton->setBounds (w - 82, h - 26, 35, 20);
    closeButton->setBounds (w - 30, 6, 14, 14);
    playTime->setBounds (w - 207, h - 26, 125, 20);
    if (isVolumePopupShown())
        placeVolumePopup();
    // The host gets its bounds before layOutMovie, which lays the movie out within it.
    movieHost->setBounds (enlargeMovieArea (w, h));
    layOutMovie();
    loadAnime->setBounds (enlargeMovieArea (w, h));
}

void ModeEnlargeView::paint (Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (enlargeBackground);

    g.setColour (enlargePanel);
    g.fillRoundedRectangle (6.0f, 3.0f, (float) (w - 12), 20.0f, 6.0f);
    g.fillRoundedRectangle (6.0f, (float) (h - 31), (float) (w - 12), 28.0f, 6.0f);

    g.setGradientFill (ColourGradient (Colour::fromRGB (39, 39, 39), 56.0f, (float) (h - 21),
                                       Colour::fromRGB (86, 86, 86), 52.0f, (float) (h - 11), false));
    g.fillRoundedRectangle (56.0f, (float) (h - 21), (float) (w - 272), 10.0f, 2.0f);

    const double duration = player->getMovieDuration();
    if (duration > 0.0)
    {
        // The played part is the track width times the share played: at a width of 672 the track
        // is 400 pixels, so 25 s of 100 s fill 100 pixels. Zero or non-finite results draw
        // nothing.
        const double played = (w - 272) / duration * player->getPosition();
        if (played > 0.0 && std::isfinite (played))
        {
            g.setColour (Colour::fromRGB (180, 0, 0));
            g.fillRoundedRectangle (56.0f, (float) (h - 21), (float) played, 10.0f, 2.0f);
        }
    }

    // The same rectangle as enlargeMovieArea, so a change to one has to be made in the other.
    if (! movieShown)
        g.drawImageWithin (soundPicture, 3, 26, w - 6, h - 59, RectanglePlacement::centred);

    g.setColour (Colours::white);
    const auto title = player->getCurrentMovieFile().getFileName();
    g.setFont (fontForText (Font ("Arial", 14.0f, Font::bold), title));
    // The text box runs from y 5 to 21, inside the top panel's 3 to 23; a long name is squeezed or
    // shortened to stay on one line.
    g.drawFittedText (title, 14, 5, w - 32, 16,
                      Justification::centredLeft, 1);
}
