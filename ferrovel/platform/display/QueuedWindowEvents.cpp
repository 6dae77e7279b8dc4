// Compiled apart from the precompiled header: it needs the toolkit's X11 declarations, whose
// names (Window, Font, Time ...) clash with the toolkit's own when both are used unqualified.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/display/QueuedWindowEvents.h"

#include <algorithm>

namespace juce
{
// The toolkit's hidden window of its own: events sent to it wake the toolkit's reader and are
// then dropped.
extern ::Window juce_messageWindowHandle;
}

namespace
{
constexpr int lookIntervalMs = 50;
constexpr int windowCheckIntervalMs = 1000;   // while windows' refreshes carry the looks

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
    forgetWindows();
}

void QueuedWindowEvents::forgetWindows()
{
    for (auto* peer : followed)
        if (juce::ComponentPeer::isValidPeer (peer))
            peer->removeVBlankListener (this);
    followed.clear();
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
    ++timerWakeUps;
    const bool refreshesCame = juce::Time::getMillisecondCounter() - lastLookMs <= (juce::uint32) windowCheckIntervalMs;
    const auto wereFollowed = followed;

    // Refreshes that stopped coming (a window replaced by another at the same address) are
    // followed afresh.
    if (! refreshesCame)
        forgetWindows();
    followWindows();

    if (followed.empty())
    {
        ++looks;
        wakeIfWaiting();
        return;
    }

    // The followed windows have had nothing to paint for a while: nothing moves, and the check
    // sleeps until their next refresh, unless a window came that has not refreshed yet.
    const bool newWindow = std::any_of (followed.begin(), followed.end(), [&wereFollowed] (auto* peer)
        { return std::find (wereFollowed.begin(), wereFollowed.end(), peer) == wereFollowed.end(); });
    if (! refreshesCame && ! newWindow)
        stopTimer();
}

void QueuedWindowEvents::onVBlank()
{
    if (! isTimerRunning())
        startTimer (windowCheckIntervalMs);

    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastLookMs < (juce::uint32) lookIntervalMs)
        return;
    lastLookMs = now;
    followWindows();
    ++looks;
    wakeIfWaiting();
}

void QueuedWindowEvents::followWindows()
{
    // A window's refresh ends with the window: one that is gone is only forgotten.
    followed.erase (std::remove_if (followed.begin(), followed.end(),
                                    [] (auto* peer) { return ! juce::ComponentPeer::isValidPeer (peer); }),
                    followed.end());

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        if (std::find (followed.begin(), followed.end(), peer) == followed.end())
        {
            peer->addVBlankListener (this);
            followed.push_back (peer);
        }
    }

    const int interval = followed.empty() ? lookIntervalMs : windowCheckIntervalMs;
    if (isTimerRunning() && getTimerInterval() != interval)
        startTimer (interval);
}
