// Compiled apart from the precompiled header: it needs the X11 declarations, whose macros (None,
// Bool ...) GoogleTest's headers must not see.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/XServerInput.h"
#include "support/WindowManagerClose.h"

#include "platform/display/QueuedWindowEvents.h"

#include <X11/extensions/XTest.h>

using juce::CharacterFunctions;
using juce::Component;
using juce::Desktop;
using juce::MessageManager;
using juce::String;
using FerrovelTest::XServerInput::runLoopUntil;

namespace
{
// Generous on a loaded machine: what a click or a key brings about comes in well under a second
// on an idle one.
constexpr int takeLimitMs = 30000;
constexpr int stateLimitMs = 30000;
// A user clicks again at a user's pace: apart by more than the double-click time, so that the
// clicks are not taken as one double click.
constexpr int againAfterMs = 600;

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
    the input, as they have when a user sees the window and acts; and every event the server has
    sent the program so far has arrived, read into Xlib's queue by this round trip. */
void letTheProgramCatchUp()
{
    if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* programsDisplay = system->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync (programsDisplay, False);
        }
}

/** Hands the input just sent over to the program: once the server has it (this connection's
    round trip), the events it sent the program for it have arrived (the program's round trip), and
    the wake-up has the message loop handle them at its next turn. */
void handOver()
{
    XSync (display(), False);
    letTheProgramCatchUp();
    QueuedWindowEvents::wakeIfWaiting();
}

/** Runs the message loop until the program has handled every window event handed over to it. */
void handleWhatWasHandedOver()
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) takeLimitMs;
    while (QueuedWindowEvents::areWaiting() && juce::Time::getMillisecondCounter() < end)
    {
        QueuedWindowEvents::wakeIfWaiting();
        MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

void sendKey (KeyCode code, bool down)
{
    XTestFakeKeyEvent (display(), code, down ? True : False, CurrentTime);
}

/** The presses and releases that reached a component or one of its children. */
struct ClickProbe : public juce::MouseListener
{
    explicit ClickProbe (Component& c) : component (&c) { c.addMouseListener (this, true); }
    ~ClickProbe() override
    {
        if (component != nullptr)
            component->removeMouseListener (this);
    }

    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }

    /** A click reached it: once it has the press, a second click would be a click of its own. */
    bool wasReached() const { return presses > 0; }

    Component::SafePointer<Component> component;
    int presses = 0, releases = 0;
};

/** The keys that reached a component (it holds the keyboard or they travel through it). */
struct KeyProbe : public juce::KeyListener
{
    explicit KeyProbe (Component& c) : component (&c) { c.addKeyListener (this); }
    ~KeyProbe() override
    {
        if (component != nullptr)
            component->removeKeyListener (this);
    }

    bool keyPressed (const juce::KeyPress&, Component*) override { ++keys; return false; }

    Component::SafePointer<Component> component;
    int keys = 0;
};

String describe (const Component* component)
{
    if (component == nullptr)
        return "nothing of this program";
    const auto name = component->getName().isNotEmpty() ? component->getName() : String (typeid (*component).name());
    auto* top = component->getTopLevelComponent();
    return "\"" + name + "\"" + (top != nullptr && top != component ? " in the window \"" + top->getName() + "\"" : String());
}

String underThePointer()
{
    return describe (Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
}

String holdingTheKeyboard()
{
    return describe (Component::getCurrentlyFocusedComponent());
}

::testing::AssertionResult waitForState (const String& what, const std::function<bool()>& state, const String& stateName)
{
    if (runLoopUntil (state, stateLimitMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ", but " << stateName << " did not come in " << stateLimitMs
                                         << " ms; the pointer is over " << underThePointer() << ", the keyboard on "
                                         << holdingTheKeyboard();
}
} // namespace

namespace FerrovelTest::XServerInput
{
bool runLoopUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        QueuedWindowEvents::wakeIfWaiting();
        MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pressKey (unsigned long keySymbol)
{
    const auto code = XKeysymToKeycode (display(), (KeySym) keySymbol);
    jassert (code != 0);
    letTheProgramCatchUp();
    sendKey (code, true);
    sendKey (code, false);
    handOver();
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
    handOver();
}

void click (juce::Component& component, int button)
{
    moveTo (Desktop::getInstance().getDisplays().logicalToPhysical (component.getScreenBounds().getCentre()));
    XTestFakeButtonEvent (display(), (unsigned int) button, True, CurrentTime);
    XTestFakeButtonEvent (display(), (unsigned int) button, False, CurrentTime);
    handOver();
}

void requestClose (juce::Component& window)
{
    auto* peer = window.getPeer();
    jassert (peer != nullptr);
    letTheProgramCatchUp();

    sendWindowManagerClose (display(), (::Window) peer->getNativeHandle());
    handOver();
}

::testing::AssertionResult clickUntilTaken (juce::Component& component, int button)
{
    const auto name = describe (&component);
    ClickProbe probe (component);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) takeLimitMs;
    int clicks = 0;
    String wentTo = "nowhere";

    while (probe.component != nullptr && juce::Time::getMillisecondCounter() < end)
    {
        if (! probe.component->isShowing())
        {
            runLoopUntil ([&probe] { return probe.component == nullptr || probe.component->isShowing(); }, againAfterMs);
            continue;
        }

        click (*probe.component, button);
        ++clicks;
        handleWhatWasHandedOver();
        wentTo = underThePointer();

        // Not taken: a user looks, and clicks again.
        if (probe.wasReached() || runLoopUntil ([&probe] { return probe.wasReached(); }, againAfterMs))
            return ::testing::AssertionSuccess();
    }

    return ::testing::AssertionFailure() << "no click reached " << name << " in " << clicks << " clicks ("
                                         << probe.presses << " presses, " << probe.releases << " releases seen)"
                                         << (probe.component == nullptr ? ", and it has gone" : "")
                                         << "; the last went to " << wentTo;
}

::testing::AssertionResult clickUntil (juce::Component& component, const std::function<bool()>& state, const juce::String& stateName)
{
    const auto name = describe (&component);
    if (auto taken = clickUntilTaken (component); ! taken)
        return taken;
    return waitForState ("a click reached " + name, state, stateName);
}

::testing::AssertionResult pressKeyUntilTaken (unsigned long keySymbol, juce::Component& receiver)
{
    const auto name = describe (&receiver);
    KeyProbe probe (receiver);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) takeLimitMs;
    int presses = 0;

    while (probe.component != nullptr && juce::Time::getMillisecondCounter() < end)
    {
        pressKey (keySymbol);
        ++presses;
        handleWhatWasHandedOver();

        // Not taken: a user looks, and presses it again.
        if (probe.keys > 0 || runLoopUntil ([&probe] { return probe.keys > 0; }, againAfterMs))
            return ::testing::AssertionSuccess();
    }

    return ::testing::AssertionFailure() << "no key reached " << name << " in " << presses << " presses"
                                         << (probe.component == nullptr ? ", and it has gone" : "")
                                         << "; the keyboard is on " << holdingTheKeyboard();
}

::testing::AssertionResult pressKeyUntil (unsigned long keySymbol, juce::Component& receiver,
                                          const std::function<bool()>& state, const juce::String& stateName)
{
    const auto name = describe (&receiver);
    if (auto taken = pressKeyUntilTaken (keySymbol, receiver); ! taken)
        return taken;
    return waitForState ("a key reached " + name, state, stateName);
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
