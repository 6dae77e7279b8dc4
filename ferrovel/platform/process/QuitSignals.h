#pragma once

#include <JuceHeader.h>

#include <functional>

/** SIGINT (Ctrl-C), SIGTERM (a plain kill, a service manager) and SIGHUP (the end of the terminal or
    desktop session) as a request to quit the application the way its close button does, instead of
    the system's default of ending the process at once (status 130, 143 or 129, nothing saved and
    the temporaries of a copy left behind).

    The handlers only note the signal, in a pipe; the toolkit's event loop watches that pipe and calls
    the listener on the message thread. The event loop also runs under every modal box and progress
    window, so a signal is seen there too, whichever thread it was delivered to. Signals noted before
    listen is called are delivered when it is. */
namespace QuitSignals
{
/** Installs the handlers. Call early, before the toolkit starts, and again from listen (the toolkit
    puts its own SIGINT handler in place when it starts). Any thread; idempotent. */
void install();

/** Calls onQuitRequest on the message thread once for every burst of signals from now on (and for
    those noted already). The toolkit's message manager must exist. Message thread. */
void listen (std::function<void()> onQuitRequest);

/** Stops calling the listener; signals from now on are noted and ignored. Message thread. */
void stopListening();
} // namespace QuitSignals
