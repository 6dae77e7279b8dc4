#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives the keyboard back, once a window that took it has gone (a message box, the full-screen
    player), to the component that had it before.

    Made before the window shows (showing it takes the keyboard at once, before the window system
    has told the window below that it lost it, so that window would not know what to give it back
    to). giveBack(), called once that window has left the screen, makes the window of that
    component the active one again (its title drawn active, the window system's keyboard on it)
    and gives the component the keyboard, as when the window was left. Nothing is done when the
    component has gone from the screen, is blocked by another modal component, when its window
    has been minimised, when nothing of the program had the keyboard, or when the program is no
    longer the one the user works in (the user went to another program while the window waited):
    no window is pulled to the front then.
    Message thread only. */
class KeyboardReturn
{
public:
    KeyboardReturn();

    void giveBack();

private:
    juce::WeakReference<juce::Component> hadKeyboard;

    JUCE_DECLARE_NON_COPYABLE (KeyboardReturn)
};
