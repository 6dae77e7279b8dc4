#pragma once

#include <juce_events/juce_events.h>

/** Makes sure no window event waits unseen in Xlib's own queue.

    The toolkit handles the display's events when its connection becomes readable. But every Xlib
    call that waits for an answer (asking for the focus, the pointer, a window's attributes, which
    the toolkit does from its timers) reads whatever else has arrived too, and keeps those events in
    Xlib's queue or in the queue of the transport beneath it, where nothing looks at them until the
    next byte comes in. A close request of the
    user that arrives just then (typically while the program starts, as the splash goes and the
    focus moves) waits for another event that may never come: the close is lost.

    While it lives, this looks at both queues often (the look sends nothing) and, when events
    wait there, sends the program a harmless event of its own, whose arrival makes the toolkit read
    and handle everything queued. Message thread only; does nothing without an X display. */
class QueuedWindowEvents : private juce::Timer
{
public:
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

    /** Whether events the toolkit has not handled yet wait in Xlib's or its transport's queue. */
    static bool areWaiting();

    /** Sends the wake-up event when events wait; true when it did. */
    static bool wakeIfWaiting();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEvents)
};
