#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Runs a component modally until it is dismissed, as juce::Component::runModalLoop does, but
    asleep while nothing happens.

    The toolkit's own modal loop on Linux looks for messages every millisecond while the user
    reads a box: a thousand wake-ups a second and a third of a core for a window that waits. This
    loop waits for the next event the way the application's main loop does (the display, posted
    messages and timers wake it), so a waiting box costs nothing. Like the toolkit's loop it enters
    the modal state if the component is not modal yet, returns the value the component was
    dismissed with and ends early, returning 0, once the application has been asked to quit. The
    keyboard is not given back here: a window shown before the loop has taken it already, so the
    caller keeps a KeyboardReturn made before it showed the window. Message thread only. */
namespace ModalLoop
{
int run (juce::Component& component);
}
