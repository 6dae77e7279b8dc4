#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace FerrovelTest
{
/** Keys and clicks as a user gives them: sent to the X server (its test extension), which hands
    a key to the window that holds the keyboard, as the server sees it, and a click to the window
    under the pointer, as it does with a user's. Each call returns once the server has taken the
    input; the program handles it when its message loop runs. Message thread only; the display
    must be open (a window made). */
namespace XServerInput
{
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

/** Makes the atoms of a window manager's close request, as a window manager running on the
    display would have, on this connection, which stays open for the process's life (the display
    forgets its atoms when its last client leaves). The toolkit takes close requests only when
    they existed as it opened the display: called before it does. Does nothing without a display. */
void holdWindowManagerAtoms();
} // namespace XServerInput
} // namespace FerrovelTest
