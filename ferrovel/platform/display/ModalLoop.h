#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Runs a component modally until it is dismissed, as juce::Component::runModalLoop does, but
    asleep while nothing happens, and deaf to nothing.

    The toolkit's own modal loop on Linux looks for messages every millisecond while the user
    reads a box: a thousand wake-ups a second and a third of a core for a window that waits. This
    loop waits for the next event the way the application's main loop does (the display, posted
    messages and timers wake it), so a waiting box costs nothing. Like the toolkit's loop it returns
    the value the component was dismissed with and ends early, returning 0, once the application
    has been asked to quit.

    A component that is not modal yet is made modal here, and that is what shows it (a window is
    then brought to the front without taking the foreground): from its first moment on screen it is
    modal, so whatever dismisses it (a close request above all, which hides the window) ends this
    run, however early it comes. A component dismissed before the run began ends it at once, with
    0 when its value can no longer be known.

    Before each sleep the loop makes sure no window event waits unseen in Xlib's queue (see
    QueuedWindowEvents): showing a window asks the display several questions, and events that
    arrive meanwhile (a close request sent the moment the window is mapped) would otherwise wait
    there while the loop sleeps, for ever if nothing else comes.

    The keyboard is not given back here: a window shown by the loop takes it at once, so the
    caller keeps a KeyboardReturn made before it called. Message thread only. */
namespace ModalLoop
{
int run (juce::Component& component);
}
