/*
 * Plays one movie above a strip of controls, starting from a playback state it is given and
 * handing the current one back. setState stores the state and hides the player; the component's
 * timer loads the movie once the component is visible, and a second timer shows the player when
 * the frame at the stored position has been drawn. The first timer also keeps the controls current
 * and rewinds a finished movie. The playing flag outlives the stop made by dragging the position
 * bar, so that releasing the bar can resume playback.
 */
#include "media/players/FullScreenComponent.h"

#include "media/edit/PopupSlider.h"
#include "media/movie/MovaraComponent.h"
#include "media/players/PlayerArt.h"
#include "media/players/PlayerControls.h"
#include "media/players/VolumePopupWindow.h"
#include "shell/settings/ApplicationState.h"
#include "shell/settings/ErrorLog.h"

#include <cmath>

namespace
{
const Colour fullScreenBackground = Colour::fromRGB (38, 38, 38);
constexpr int fullScreenStrip = 20;     // the controls' strip at the bottom
constexpr int fullScreenPopupHeight = 120;
} // namespace

/** Looks often, for a short while, whether the resumed picture has been drawn. */
class FullScreenComponent::PictureWait : public Timer
{
public:
    explicit PictureWait (FullScreenComponent& c) : owner (c) {}
    // The time is added before the owner looks, so its limit on the wait includes the tick just
    // passed.
    void timerCallback() override { waitedMs += getTimerInterval(); owner.showPlayerWhenPictured(); }
    int waitedMs = 0;

private:
    FullScreenComponent& owner;
};

FullScreenComponent::FullScreenComponent()
    : player (std::make_unique<MovaraComponent>()),
      movieHost (std::make_unique<Component>()),
      clickCatcher (std::make_unique<MovieClickComponent>()),
      volumePopup (std::make_unique<PopupSlider>()),
      pictureWait (std::make_unique<PictureWait> (*this))
{
    setName ("FullScreenComponent");
    setWantsKeyboardFocus (true);

    addAndMakeVisible (*movieHost);
    movieHost->addAndMakeVisible (*player);
    // Added after the player and so in front of it, to receive the clicks on the picture. The host
    // itself takes no clicks but lets its children have them.
    movieHost->addAndMakeVisible (*clickCatcher);
    clickCatcher->setListener (this);
    movieHost->setInterceptsMouseClicks (false, true);

    using PlayerArt::picture;
    auto d = [this] (const char* name) { return PlayerArt::drawable (drawables, picture (name)); };

    auto* endNormal = d ("player_endfullscreen_normal.png");
    auto* endPressed = d ("player_endfullscreen_pressed.png");
    endButton = PlayerArt::makeToggleButton ("EndFullScreenButton",
        { endNormal, endNormal, endPressed, endPressed, endNormal, endNormal, endPressed, endPressed }, this);
    endButton->setToggleState (true, dontSendNotification);
    addAndMakeVisible (*endButton);

    muteButton = PlayerControls::makeMuteButton (drawables, this);
    addAndMakeVisible (*muteButton);

    startButton = PlayerControls::makeStartButton (drawables, this);
    addAndMakeVisible (*startButton);

    volumeWindow = std::make_unique<VolumePopupWindow> (*volumePopup, *this, fullScreenBackground, this);

    positionBar = std::make_unique<SliderEx> (String(), picture ("player_thumb.png"));
    // barValueFor and sliderExValueChanged calculate with the same 1024 steps; all three must
    // change together.
    positionBar->maximum = 1024;
    positionBar->listener = this;
    addAndMakeVisible (*positionBar);

    startTimer (timerMs);
}

FullScreenComponent::~FullScreenComponent()
{
    // Both timers stop first, so that no tick reaches a player or window already being taken down.
    stopTimer();
    pictureWait->stopTimer();
    volumeWindow->close();
    player->closeMovie();
    movieHost->removeAllChildren();
    removeAllChildren();   // the children are owned by the unique pointers
    // Released here, while the slider and the component it was built with still exist.
    volumeWindow.reset();
}

bool FullScreenComponent::isVolumePopupShown() const
{
    return volumeWindow->isShown();
}

// Converts a position to steps of the bar: 30 s of 120 s give 0.25 * 1024 = 256.
int FullScreenComponent::barValueFor (double position, double duration)
{
    // A duration of 0 (or a broken one) has no played part: never convert a NaN to an integer.
    const double v = std::trunc (position / duration * 1024.0);
    if (! (duration > 0.0) || ! std::isfinite (v))
        return 0;
    // Limited before the cast, because converting a double outside the range of int is undefined.
    return (int) jlimit (-1.0e9, 1.0e9, v);
}

void FullScreenComponent::setState (FullScreenState newState)
{
    state = newState;
    // Gives the new state's file an attempt of its own, even if the one before could not be
    // opened.
    loadFailed = false;

    const bool muted = ApplicationState::isMuted();
    muteButton->setToggleState (muted, dontSendNotification);
    if (muted)
    {
        player->setMovieVolume (0.0f);
        volumePopup->setValue (0.0, dontSendNotification);
    }
    else
    {
        // Only the slider is set here; the player gets the stored volume in loadMovie.
        volumePopup->setValue (ApplicationState::getMovieVolume(), dontSendNotification);
    }

    positionBar->value = barValueFor (state.position, state.duration);
    startTimer (timerMs);
    pictureWait->stopTimer();
    player->setVisible (false);
    positionBar->repaint();
    playing = state.playing;
}

FullScreenState FullScreenComponent::getState()
{
    // Without a movie (it could not be opened) the state handed in is handed back.
    if (! player->isMovieOpen())
        return state;
    state.playing = player->isPlaying();
    state.position = player->getPosition();
    state.duration = player->getMovieDuration();
    state.movieFile = player->getCurrentMovieFile();
    return state;
}

void FullScreenComponent::stopMovie()
{
    player->stop();
}

void FullScreenComponent::closeMovie()
{
    player->closeMovie();
}

//==============================================================================
void FullScreenComponent::timerCallback()
{
    if (endLocked)
    {
        // A stopped timer reports an interval of 0; timerMs then stands in, so that the lock still
        // runs out when this is called directly.
        endLockMs += getTimerInterval() > 0 ? getTimerInterval() : timerMs;
        if (endLockMs > endLockSpanMs)
        {
            endLockMs = 0;
            endLocked = false;
        }
    }

    startButton->setToggleState (player->isPlaying(), dontSendNotification);
    updateVolumePopup();

    const double duration = player->getMovieDuration();
    // Without a known duration the bar keeps the value setState gave it from the stored state.
    if (duration > 0.0)
    {
        PlayerControls::showValue (*positionBar, positionBar->value, barValueFor (player->getPosition(), duration));
    }

    // loadFailed keeps a file that cannot be opened from being tried again, and logged again, at
    // every tick.
    if (isVisible() && ! player->isMovieOpen() && ! loadFailed)
        loadMovie();

    if (player->isMovieOpen() && player->getPosition() >= player->getMovieDuration())
    {
        player->setPosition (0.0);
        player->stop();
        // Cleared so that releasing the bar after the end does not start the movie again.
        playing = false;
    }
}

void FullScreenComponent::loadMovie()
{
    // No tick may begin a second load while this one runs. Both ways out start the timer again.
    stopTimer();

    // The runtime's control is made only while the player shows: the first load shows it early.
    if (! player->isControlCreated())
        player->setVisible (true);

    // Loading is synchronous: false is the failure, there is nothing to wait for.
    if (! player->loadMovie (state.movieFile, false))
    {
        loadFailed = true;
        player->closeMovie();
        player->setVisible (false);
        writeErrorLog ("FullScreenComponent::timerCallback() : ERROR cannot open " + state.movieFile.getFullPathName());
        startTimer (timerMs);
        return;
    }

    player->clearMovieOption();
    layOutMovie();
    player->setPosition (state.position);
    // Hidden until the picture at the position is drawn: the load has drawn the first frame.
    player->setVisible (false);
    // Comes before play, so that a muted movie does not start with sound.
    PlayerControls::applyStoredVolume (*player, muteButton->getToggleState());
    if (state.playing)
        player->play();
    startTimer (timerMs);
    pictureWait->waitedMs = 0;
    pictureWait->startTimer (pictureCheckMs);
    // Looks once at the start: a picture already drawn is shown without waiting for a tick, and
    // the timer just started is stopped again.
    showPlayerWhenPictured();
}

bool FullScreenComponent::isPictureAtPosition() const
{
    int width = 0, height = 0;
    player->getMovieNormalSize (width, height);
    const auto* view = player->getControlView();
    if (view == nullptr || width <= 0 || height <= 0)
        return true;   // sound alone: no picture to wait for

    // The frame holding the position starts at most one frame before it.
    const double rate = player->getFrameRate();
    // An unknown frame rate is treated as 10 frames a second, which allows the shown frame to be
    // up to 0.1 s early.
    const double frame = rate > 0.0 ? 1.0 / rate : 0.1;
    const double shown = view->getShownFrameTime();
    // At 25 frames a second and position 10.0, a frame from 9.959 on will do. Later frames count
    // too, as the movie may already be playing; a negative time does not.
    return shown >= 0.0 && shown >= state.position - frame - 0.001;
}

void FullScreenComponent::showPlayerWhenPictured()
{
    if (! player->isMovieOpen())
    {
        pictureWait->stopTimer();
        return;
    }

    // The wait has a limit: once waitedMs reaches pictureWaitBoundMs the player is shown whatever
    // it has drawn.
    if (! isPictureAtPosition() && pictureWait->waitedMs < pictureWaitBoundMs)
        return;

    pictureWait->stopTimer();
    player->setVisible (true);
}

bool FullScreenComponent::isWaitingForPicture() const
{
    return pictureWait->isTimerRunning();
}

void FullScreenComponent::updateVolumePopup()
{
    const int w = getWidth(), h = getHeight();
    // The popup stands on the strip, over the mute button: its top at h - 140 plus its height of
    // 120 is h - 20, where the strip begins.
    PlayerControls::updateVolumePopup (*this, *muteButton, *volumeWindow, *volumePopup, *player,
                                       { w - 71, h - 140, 35, fullScreenPopupHeight }, h - fullScreenStrip, dontSendNotification);
}

//==============================================================================
void FullScreenComponent::buttonClicked (Button* button)
{
    if (button == startButton.get())
    {
        PlayerControls::startClicked (*player, *startButton, playing);
    }
    else if (button == endButton.get())
    {
        if (listener != nullptr)
            listener->fullScreenEndRequested();
    }
    else if (button == muteButton.get())
    {
        PlayerControls::muteClicked (*player, muteButton->getToggleState());
    }
}

void FullScreenComponent::sliderExValueChanged (SliderEx* slider)
{
    if (! player->isMovieOpen())
        return;
    // The reverse of barValueFor: value 256 in a movie of 120 s goes to 30 s.
    player->setPosition (player->getMovieDuration() / 1024.0 * slider->value);
    // Stops the movie while the bar is dragged but leaves the playing flag alone, which
    // sliderExReleased reads to decide whether to go on.
    if (player->isPlaying())
        player->stop();
}

void FullScreenComponent::sliderExReleased (SliderEx*)
{
    if (playing && player->isMovieOpen())
        player->play();
}

void FullScreenComponent::sliderValueChanged (Slider* slider)
{
    PlayerControls::volumeChanged (*player, (float) slider->getValue());
}

void FullScreenComponent::movieClicked (MovieClickComponent*)
{
    if (listener != nullptr)
        listener->fullScreenEndRequested();
}

//==============================================================================
void FullScreenComponent::layOutMovie()
{
    PlayerControls::layOutMovie (*player, *clickCatcher, *movieHost);
}

void FullScreenComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // These bounds run from 36 to w - 78 and enclose the track that paint draws from 39 to w - 85;
    // move the two together.
    positionBar->setBounds (36, h - 15, w - 114, 12);
    startButton->setBounds (0, h - fullScreenStrip, 35, fullScreenStrip);
    endButton->setBounds (w - 35, h - fullScreenStrip, 35, fullScreenStrip);
    muteButton->setBounds (w - 71, h - fullScreenStrip, 35, fullScreenStrip);
    movieHost->setBounds (0, 0, w, h - fullScreenStrip);
    // Follows the host's new bounds, since the movie is laid out within the host.
    layOutMovie();
    if (isVolumePopupShown())
    {
        // The popup has a window of its own, so the rectangle used in updateVolumePopup is
        // repeated here in screen coordinates.
        const auto origin = getScreenPosition();
        volumePopup->setBounds (origin.x + w - 71, origin.y + h - 140, 35, fullScreenPopupHeight);
    }
}

void FullScreenComponent::paint (Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (fullScreenBackground);

    g.setGradientFill (ColourGradient (Colour::fromRGB (39, 39, 39), 39.0f, (float) (h - 12),
                                       Colour::fromRGB (86, 86, 86), 39.0f, (float) (h - 8), false));
    g.fillRoundedRectangle (39.0f, (float) (h - 12), (float) (w - 124), 7.0f, 2.0f);

    // The played part in pixels: on a track of 900, 30 s of 120 s fill 225. Until the player knows
    // a duration the stored state is drawn, so the red part does not vanish during loading.
    double played = 0.0;
    const double duration = player->getMovieDuration();
    if (duration > 0.0)
        played = (w - 124) / duration * player->getPosition();
    else if (state.duration > 0.0)
        played = (w - 124) / state.duration * state.position;
    if (played > 0.0 && std::isfinite (played))
    {
        g.setColour (Colour::fromRGB (255, 0, 0));
        g.fillRoundedRectangle (39.0f, (float) (h - 12), (float) played, 7.0f, 2.0f);
    }
}
