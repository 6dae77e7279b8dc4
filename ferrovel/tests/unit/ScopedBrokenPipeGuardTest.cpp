/*
 * Checks that ScopedBrokenPipeGuard turns a write to a closed peer into a plain EPIPE error:
 * SIGPIPE is blocked while the guard lives, and the one raised meanwhile is gone afterwards.
 */
#include "platform/http/ScopedBrokenPipeGuard.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace
{
bool isBrokenPipeBlocked()
{
    sigset_t mask;
    // With no new set given, the call only reads the thread's mask.
    pthread_sigmask (SIG_SETMASK, nullptr, &mask);
    return sigismember (&mask, SIGPIPE) == 1;
}

bool isBrokenPipePending()
{
    sigset_t pending;
    sigpending (&pending);
    return sigismember (&pending, SIGPIPE) == 1;
}

TEST (ScopedBrokenPipeGuard, AWriteToAClosedPeerNeitherKillsNorLeavesTheSignalBehind)
{
    ASSERT_FALSE (isBrokenPipeBlocked());
    int ends[2];
    ASSERT_EQ (0, ::socketpair (AF_UNIX, SOCK_STREAM, 0, ends));
    ::close (ends[1]);

    {
        const ScopedBrokenPipeGuard guard;
        EXPECT_TRUE (isBrokenPipeBlocked());
        // A plain write, as a TLS library makes it: without the guard this ends the process.
        EXPECT_EQ (-1, ::write (ends[0], "x", 1));
        EXPECT_EQ (EPIPE, errno);
        EXPECT_TRUE (isBrokenPipePending());
    }

    EXPECT_FALSE (isBrokenPipeBlocked());
    // The guard has to take the pending signal before unblocking it; otherwise its delivery would
    // end the process.
    EXPECT_FALSE (isBrokenPipePending());
    ::close (ends[0]);
}
} // namespace
