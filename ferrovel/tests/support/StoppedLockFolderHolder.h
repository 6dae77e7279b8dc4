#pragma once

#include "app/UserInstanceLock.h"
#include "platform/files/LockFolderTurn.h"

#include <JuceHeader.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace FerrovelTest
{
/** A process of this user stopped (SIGSTOP) while it holds the turn in the user's lock folder, as a
    start stopped part-way would be. Before it stops it may make a file in that folder, as a start
    stopped between making its lock file and renaming it would have. Once continued it gives the turn
    back and starts as a copy does (UserInstanceLock), holding what that gave it until this object goes.
    The process is this one forked: the toolkit's state it inherits is only read. */
class StoppedLockFolderHolder
{
public:
    /** Forks the holder and waits until it has stopped (or ended, having found no turn). */
    explicit StoppedLockFolderHolder (const String& fileBeingMade = {})
    {
        if (::pipe2 (report, O_CLOEXEC) != 0)
            return;

        pid = ::fork();

        if (pid == 0)
            runHolder (fileBeingMade);

        ::close (report[1]);
        int status = 0;
        stopped = pid > 0 && ::waitpid (pid, &status, WUNTRACED) == pid && WIFSTOPPED (status);
    }

    ~StoppedLockFolderHolder()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        ::close (report[0]);
    }

    /** Whether the holder is stopped while it holds the turn. */
    bool isStopped() const { return stopped; }

    /** Continues the holder and waits, up to a generous bound, for its start: true when that took
        the lock as the first copy of the user. */
    bool continueAndStart()
    {
        if (! stopped)
            return false;

        ::kill (pid, SIGCONT);
        pollfd answer { report[0], POLLIN, 0 };
        char first = 0;
        return ::poll (&answer, 1, answerLimitMs) == 1 && ::read (report[0], &first, 1) == 1 && first == 'F';
    }

private:
    static constexpr int answerLimitMs = 60000;

    [[noreturn]] void runHolder (const String& fileBeingMade)
    {
        ::close (report[0]);
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        const auto folder = UserInstanceLock::getLockFolder();
        const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        {
            const LockFolderTurn turn (descriptor);

            if (turn.getState() != LockFolderTurn::State::held)
                ::_exit (2);

            if (fileBeingMade.isNotEmpty())
                ::close (::openat (descriptor, fileBeingMade.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));

            ::raise (SIGSTOP);
        }

        ::close (descriptor);
        const UserInstanceLock lock;
        const char first = lock.isFirstInstance() ? 'F' : 'N';
        [[maybe_unused]] const auto written = ::write (report[1], &first, 1);

        for (;;)
            ::pause();
    }

    int report[2] { -1, -1 };
    pid_t pid = -1;
    bool stopped = false;
};
} // namespace FerrovelTest
