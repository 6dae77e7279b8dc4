/*
 * Blocks SIGPIPE for the calling thread between constructor and destructor, so both must run on
 * the same thread.
 */
#include "platform/http/ScopedBrokenPipeGuard.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace
{
sigset_t brokenPipeOnly()
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGPIPE);
    return set;
}

bool isBrokenPipePending()
{
    sigset_t pending;
    sigemptyset (&pending);
    return sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1;
}
} // namespace

ScopedBrokenPipeGuard::ScopedBrokenPipeGuard() noexcept
{
    wasPending = isBrokenPipePending();
    const auto set = brokenPipeOnly();
    active = pthread_sigmask (SIG_BLOCK, &set, &oldMask) == 0;
}

ScopedBrokenPipeGuard::~ScopedBrokenPipeGuard()
{
    if (! active)
        return;

    // Only a signal that appeared during the guard is consumed, and before the old mask returns,
    // since unblocking would deliver it. The zero time-out keeps sigtimedwait from blocking.
    if (! wasPending && isBrokenPipePending())
    {
        const auto set = brokenPipeOnly();
        const timespec noWait { 0, 0 };
        while (sigtimedwait (&set, nullptr, &noWait) < 0 && errno == EINTR) {}
    }
    pthread_sigmask (SIG_SETMASK, &oldMask, nullptr);
}
