#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>

namespace FerrovelTest
{
/** Keys, clicks and close requests as a user gives them: sent to the X server (its test extension),
    which hands a key to the window that holds the keyboard, as the server sees it, and a click to
    the window under the pointer, as it does with a user's.

    Each call returns once the program has been handed the input: the server has it, and the
    events it sent the program for it have arrived, woken up for. The program handles them as soon
    as its message loop runs, when the loop leaves no event waiting unseen in Xlib's queue (see
    QueuedWindowEvents; a question to the display, a repaint, takes in what has arrived): ModalLoop
    and the tests' waits (MovieTest::waitFor and the ...Until calls) do. The input goes where the
    server sends it: to a window that is not ready for it yet, a click is lost as a user's would be;
    the ...Until calls act again then, as a user does.

    Message thread only; the display must be open (a window made). */
namespace XServerInput
{
/** Runs the message loop until the condition holds (true) or limitMs have passed (false), leaving
    no window event waiting unseen in Xlib's queue, as the application's own loop does. */
bool runLoopUntil (const std::function<bool()>& condition, int limitMs);

/** Presses and releases the key of the X key symbol (XK_Left, XK_Return, XK_a, ...). */
void pressKey (unsigned long keySymbol);

/** Types the letters and digits of text, one key each. */
void type (const juce::String& lettersAndDigits);

/** Moves the pointer to the screen position (physical pixels, as the display has them). */
void moveTo (juce::Point<int> screenPosition);

/** Moves the pointer to the middle of the component and clicks it with the button (1 left, 3 right). */
void click (juce::Component& component, int button = 1);

/** Sends the window the close request of a window manager (its frame's close box, Alt+F4). */
void requestClose (juce::Component& window);

/** Clicks the component, and again while no click has reached it (a click that comes before its
    window can take it goes to whatever the server finds under the pointer), until one has: its
    press was handled by it or a child. Runs the message loop meanwhile; the
    component may be gone once the click has done its work. Fails, saying where the clicks went,
    when none has reached it within a generous bound. */
::testing::AssertionResult clickUntilTaken (juce::Component& component, int button = 1);

/** clickUntilTaken, then waits (running the message loop) for the state the click must bring
    about; fails, saying what was seen, when it has not come within a generous bound. */
::testing::AssertionResult clickUntil (juce::Component& component, const std::function<bool()>& state,
                                       const juce::String& stateName);

/** Presses the key, and again while the key has not reached the receiver (the window of the
    component that holds the keyboard, as the program sees it, was not yet the one the server
    gives keys to), until it has: a key listener of the receiver saw it. The receiver is the
    component that holds the keyboard or one the key travels through before it is used. */
::testing::AssertionResult pressKeyUntilTaken (unsigned long keySymbol, juce::Component& receiver);

/** pressKeyUntilTaken, then waits for the state as clickUntil does. */
::testing::AssertionResult pressKeyUntil (unsigned long keySymbol, juce::Component& receiver,
                                          const std::function<bool()>& state, const juce::String& stateName);

/** Makes the atoms of a window manager's close request, as a window manager running on the
    display would have, on this connection, which stays open for the process's life (the display
    forgets its atoms when its last client leaves). The toolkit makes them too as it opens the
    display; called before it does. Does nothing without a display. */
void holdWindowManagerAtoms();
} // namespace XServerInput
} // namespace FerrovelTest
