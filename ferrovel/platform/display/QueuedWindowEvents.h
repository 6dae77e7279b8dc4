#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Makes sure no window event waits unseen in Xlib's own queue.

    The toolkit handles the display's events when its connection becomes readable. But every Xlib
    call that waits for an answer (asking for the focus, the pointer, a window's attributes, which
    the toolkit does from its timers) reads whatever else has arrived too, and keeps those events in
    Xlib's queue or in the queue of the transport beneath it, where nothing looks at them until the
    next byte comes in. A close request of the
    user that arrives just then (typically while the program starts, as the splash goes and the
    focus moves) waits for another event that may never come: the close is lost.

    While it lives, this looks at both queues every 50 ms (the look sends nothing) and, when events
    wait there, sends the program a harmless event of its own, whose arrival makes the toolkit read
    and handle everything queued. Message thread only; does nothing without an X display.

    The looks ride on the display refresh the toolkit runs for every window anyway, so that an
    idle program is not woken for them on top of it: while windows exist, a look happens at the
    first refresh 50 ms after the previous one, and a timer only checks once a second that a
    followed window still lives. A window's refresh runs while it has something to paint and for
    3 s after its last paint; once the followed windows' refreshes have stopped, that check stops
    too, until the next refresh (nothing moves, and no tick of the program asks anything of the
    display that could leave events behind). Without windows the looks run on the 50 ms timer. */
class QueuedWindowEvents : private juce::Timer,
                           private juce::ComponentPeer::VBlankListener
{
public:
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

    /** Whether events the toolkit has not handled yet wait in Xlib's or its transport's queue. */
    static bool areWaiting();

    /** Sends the wake-up event when events wait; true when it did. */
    static bool wakeIfWaiting();

    /** For the idle checks: the wake-ups of this object's own timer, and the looks made so far. */
    int getTimerWakeUps() const { return timerWakeUps; }
    int getLooks() const { return looks; }

private:
    void timerCallback() override;
    void onVBlank() override;

    /** Follows the refresh of every window not followed yet and forgets those that are gone;
        the timer looks on its own while no window is followed. */
    void followWindows();
    void forgetWindows();

    std::vector<juce::ComponentPeer*> followed;
    juce::uint32 lastLookMs = 0;
    int timerWakeUps = 0, looks = 0;

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEvents)
};
