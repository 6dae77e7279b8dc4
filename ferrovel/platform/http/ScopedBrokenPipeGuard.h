#pragma once

#include <csignal>

/** While it lives, a write on this thread to a connection the peer has closed cannot kill the
    process with SIGPIPE: the signal is blocked for the thread, and one raised meanwhile is taken
    off the thread's pending set before the old signal mask comes back. A SIGPIPE that was already
    pending before is left alone. */
class ScopedBrokenPipeGuard
{
public:
    ScopedBrokenPipeGuard() noexcept;
    ~ScopedBrokenPipeGuard();

    ScopedBrokenPipeGuard (const ScopedBrokenPipeGuard&) = delete;
    ScopedBrokenPipeGuard& operator= (const ScopedBrokenPipeGuard&) = delete;

private:
    sigset_t oldMask;
    bool wasPending = false, active = false;
};
