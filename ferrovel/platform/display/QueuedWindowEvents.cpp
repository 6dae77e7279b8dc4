// Compiled apart from the precompiled header: it needs the toolkit's X11 declarations, whose
// names (Window, Font, Time ...) clash with the toolkit's own when both are used unqualified.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/display/QueuedWindowEvents.h"

namespace juce
{
// The toolkit's hidden window of its own: events sent to it wake the toolkit's reader and are
// then dropped.
extern ::Window juce_messageWindowHandle;
}

namespace
{
constexpr int lookIntervalMs = 50;

::Display* displayOrNull()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

QueuedWindowEvents::QueuedWindowEvents()
{
    startTimer (lookIntervalMs);
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    stopTimer();
}

bool QueuedWindowEvents::areWaiting()
{
    auto* display = displayOrNull();

    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // Xlib's own count (QueuedAlready) misses the events its transport has already read from the
    // connection but not handed over yet, which a wait for an answer leaves behind: this count
    // takes them over too, reading only what has arrived, without sending or waiting.
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAfterReading) > 0;
}

bool QueuedWindowEvents::wakeIfWaiting()
{
    if (! areWaiting() || juce::juce_messageWindowHandle == 0)
        return false;

    auto* display = displayOrNull();
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = display;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.message_type = XA_INTEGER;
    wake.xclient.format = 32;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();
    x->xSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    x->xFlush (display);
    return true;
}

void QueuedWindowEvents::timerCallback()
{
    wakeIfWaiting();
}
