// Compiled apart from the precompiled header: it needs the X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/XServerInput.h"

#include <X11/extensions/XTest.h>

using juce::CharacterFunctions;
using juce::Desktop;

namespace
{
/** A connection of its own, as another program's input would come; null without a display. */
Display* connection()
{
    static Display* held = XOpenDisplay (nullptr);
    return held;
}

Display* display()
{
    jassert (connection() != nullptr);
    return connection();
}

/** The program's own requests (a window mapped, the keyboard asked for) reach the server before
    the input, as they have when a user sees the window and acts. */
void letTheProgramCatchUp()
{
    if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* programsDisplay = system->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync (programsDisplay, False);
        }
}

void sendKey (KeyCode code, bool down)
{
    XTestFakeKeyEvent (display(), code, down ? True : False, CurrentTime);
}
} // namespace

namespace FerrovelTest::XServerInput
{
void pressKey (unsigned long keySymbol)
{
    const auto code = XKeysymToKeycode (display(), (KeySym) keySymbol);
    jassert (code != 0);
    letTheProgramCatchUp();
    sendKey (code, true);
    sendKey (code, false);
    XSync (display(), False);
}

void type (const juce::String& lettersAndDigits)
{
    for (auto c : lettersAndDigits)
        pressKey ((unsigned long) CharacterFunctions::toLowerCase (c));   // the key symbols of a-z and 0-9 are their codes
}

void moveTo (juce::Point<int> screenPosition)
{
    letTheProgramCatchUp();
    XTestFakeMotionEvent (display(), -1, screenPosition.x, screenPosition.y, CurrentTime);
    XSync (display(), False);
}

void click (juce::Component& component, int button)
{
    moveTo (Desktop::getInstance().getDisplays().logicalToPhysical (component.getScreenBounds().getCentre()));
    XTestFakeButtonEvent (display(), (unsigned int) button, True, CurrentTime);
    XTestFakeButtonEvent (display(), (unsigned int) button, False, CurrentTime);
    XSync (display(), False);
}

void requestClose (juce::Component& window)
{
    auto* peer = window.getPeer();
    jassert (peer != nullptr);
    letTheProgramCatchUp();

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) peer->getNativeHandle();
    event.xclient.message_type = XInternAtom (display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display(), "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display(), event.xclient.window, False, NoEventMask, &event);
    XSync (display(), False);
}

void holdWindowManagerAtoms()
{
    if (connection() == nullptr)
        return;

    XInternAtom (connection(), "WM_PROTOCOLS", False);
    XInternAtom (connection(), "WM_DELETE_WINDOW", False);
    XSync (connection(), False);
}
} // namespace FerrovelTest::XServerInput
