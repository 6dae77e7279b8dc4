#pragma once

#include "media/movie/MovaraComponent.h"
#include "media/players/PlayerArt.h"
#include "media/players/PlayerLayout.h"
#include "media/players/VolumePopupWindow.h"
#include "shell/settings/ApplicationState.h"

#include <JuceHeader.h>

/** The controls the full-screen and the enlarged players share: their start and mute buttons, the
    volume they give the movie and how they fit it in its host. Message thread only. */
namespace PlayerControls
{
/** Gives a widget's shown value a new one, repainting the widget only when it changed: a player at
    rest then paints nothing, so the window's repaints stop and the program sleeps between ticks. */
template <typename Value>
inline void showValue (Component& widget, Value& shown, Value value)
{
    if (shown == value)
        return;
    shown = value;
    widget.repaint();
}

/** The start (play/pause) toggle button "StartButton", its pictures kept by drawables. */
inline std::unique_ptr<DrawableButton> makeStartButton (OwnedArray<Drawable>& drawables, Button::Listener* listener)
{
    using PlayerArt::picture;
    auto* normal = PlayerArt::drawable (drawables, picture ("player_start_normal.png"));
    auto* pressed = PlayerArt::drawable (drawables, picture ("player_start_pressed.png"));
    auto* on = PlayerArt::drawable (drawables, picture ("player_start_on.png"));
    return PlayerArt::makeToggleButton ("StartButton",
        { normal, normal, pressed, pressed, on, on, pressed, pressed }, listener);
}

/** The mute toggle button "muteButton", its pictures kept by drawables. */
inline std::unique_ptr<DrawableButton> makeMuteButton (OwnedArray<Drawable>& drawables, Button::Listener* listener)
{
    using PlayerArt::picture;
    auto* normal = PlayerArt::drawable (drawables, picture ("player_mute_normal.png"));
    auto* pressed = PlayerArt::drawable (drawables, picture ("player_mute_pressed.png"));
    auto* on = PlayerArt::drawable (drawables, picture ("player_mute_on.png"));
    auto* onPressed = PlayerArt::drawable (drawables, picture ("player_mute_onpressed.png"));
    return PlayerArt::makeToggleButton ("muteButton",
        { normal, normal, pressed, pressed, on, on, onPressed, onPressed }, listener);
}

/** A click on the start button: plays or stops by its state, which becomes playing. With no movie
    open the button turns back off and playing is left alone. */
inline void startClicked (MovaraComponent& player, Button& startButton, bool& playing)
{
    if (! player.isMovieOpen())
    {
        startButton.setToggleState (false, dontSendNotification);
        return;
    }
    playing = startButton.getToggleState();
    if (playing)
        player.play();
    else
        player.stop();
}

/** Gives the player no volume when muted, else the stored volume. */
inline void applyStoredVolume (MovaraComponent& player, bool muted)
{
    player.setMovieVolume (muted ? 0.0f : ApplicationState::getMovieVolume());
}

/** A click on the mute button: the player falls silent or gets the stored volume back, and the
    muting is stored. Muting keeps the player's volume as the stored one, unless no movie is open
    (the player's volume then reads 0). */
inline void muteClicked (MovaraComponent& player, bool muted)
{
    // With no movie open the player's volume reads 0: the stored volume stays.
    if (muted && player.isMovieOpen())
        ApplicationState::setMovieVolume (player.getMovieVolume());
    applyStoredVolume (player, muted);
    ApplicationState::setMuted (muted);
}

/** The volume the volume popup opens with: the player's, or the stored one with no movie open. */
inline float volumeToShow (const MovaraComponent& player)
{
    // With no movie open the player's volume reads 0; the stored volume is the one to show.
    return player.isMovieOpen() ? player.getMovieVolume() : ApplicationState::getMovieVolume();
}

/** Places the volume pop-up at area (relative to host) on the screen. */
inline void placeVolumePopup (const Component& host, Component& popup, Rectangle<int> area)
{
    popup.setBounds (area + host.getScreenPosition());
    popup.repaint();
}

/** Keeps the volume pop-up in step with the pointer: it opens (with the volume to show, notified as
    given) and is placed at area while the pointer is over the unmuted mute button, stays while the
    pointer is in its column from area's top down to holdBottom, and closes otherwise or when muted. */
inline void updateVolumePopup (const Component& host, const Button& muteButton, VolumePopupWindow& window, Component& popup,
                               const MovaraComponent& player, Rectangle<int> area, int holdBottom, NotificationType notification)
{
    if (muteButton.getToggleState())
    {
        window.close();
        return;
    }

    if (muteButton.isMouseOver())
    {
        if (! window.isShown())
            window.open (volumeToShow (player), notification);
        placeVolumePopup (host, popup, area);
        return;
    }

    if (! VolumePopupWindow::holdsMouse (host.getMouseXYRelative(), area.getX(), area.getY(), area.getRight(), holdBottom))
        window.close();
}

/** The volume slider moved: the player takes the volume and it is stored. */
inline void volumeChanged (MovaraComponent& player, float volume)
{
    player.setMovieVolume (volume);
    ApplicationState::setMovieVolume (volume);
}

/** Fits the player and the click catcher over it to the movie's natural size in host (see
    PlayerLayout::fitMovie); a movie without a picture size leaves them where they are. */
inline void layOutMovie (MovaraComponent& player, Component& clickCatcher, const Component& host)
{
    int naturalWidth = 0, naturalHeight = 0;
    player.getMovieNormalSize (naturalWidth, naturalHeight);
    const auto fitted = PlayerLayout::fitMovie (naturalWidth, naturalHeight, host.getWidth(), host.getHeight());
    if (fitted.isEmpty())
        return;
    player.setBounds (fitted);
    clickCatcher.setBounds (fitted);
}
} // namespace PlayerControls
