#pragma once

#include <JuceHeader.h>

class PopupSlider;

/** Runs a player's volume pop-up (a PopupSlider the player owns) as a window of its own on the
    desktop while it shows, and as a hidden child of its owner while it is closed. The pop-up
    counts as shown exactly while it is opaque.

    The window never keeps the keyboard focus: it is override-redirect and deaf to keys, a click
    does not focus the slider, and since the windowing layer hands the focus to any window that is
    pressed, a press gives it straight back to the owner's window. So using the pop-up over the
    full-screen window does not make that window inactive (which would end full screen).
    Message thread only; the slider and the owner outlive this object. */
class VolumePopupWindow : private MouseListener
{
public:
    /** Makes the slider a vertical 0..1 volume slider in steps of 0.01 without a text box (the
        box size 30 x 12 is recorded), listened to by listener, added hidden to owner. */
    VolumePopupWindow (PopupSlider& popup, Component& owner, Colour background, Slider::Listener* listener);
    ~VolumePopupWindow() override;

    bool isShown() const;

    /** Puts the pop-up on the desktop with the value (notified as given), unless it shows
        already; the caller sets its bounds. */
    void open (double value, NotificationType notification);

    /** Takes it off the desktop and back into the owner, hidden; nothing when it is closed. */
    void close();

    /** Whether p (relative to the owner) lies in the area (left, top) to (right, bottom), ends
        included. */
    static bool holdsMouse (Point<int> p, int left, int top, int right, int bottom);

private:
    void mouseDown (const MouseEvent&) override;

    PopupSlider& popup;
    Component& owner;

    JUCE_DECLARE_NON_COPYABLE (VolumePopupWindow)
};
