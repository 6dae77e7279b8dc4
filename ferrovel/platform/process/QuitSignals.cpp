#include "platform/process/QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int quitSignals[] = { SIGINT, SIGTERM, SIGHUP };

/** The pipe the handlers write into: [0] read by the event loop, [1] written by the handlers. */
int notePipe[2] = { -1, -1 };

std::function<void()>& listener()
{
    static std::function<void()> onQuitRequest;
    return onQuitRequest;
}

extern "C" void noteQuitSignal (int)
{
    const int savedErrno = errno;
    const char note = 1;
    // A full pipe already holds a request that has not been handled: this one adds nothing.
    [[maybe_unused]] const auto written = ::write (notePipe[1], &note, 1);
    errno = savedErrno;
}

bool makePipe()
{
    if (notePipe[0] >= 0)
        return true;

    return ::pipe2 (notePipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

/** Empties the pipe; true when it held at least one note. */
bool drainNotes()
{
    char notes[64];
    bool any = false;

    for (;;)
    {
        const auto count = ::read (notePipe[0], notes, sizeof (notes));
        if (count > 0)
            any = true;
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return any;
    }
}
} // namespace

void QuitSignals::install()
{
    if (! makePipe())
        return;

    struct sigaction action {};
    action.sa_handler = noteQuitSignal;
    sigemptyset (&action.sa_mask);
    // Interrupted waits start again: the note in the pipe wakes the event loop anyway.
    action.sa_flags = SA_RESTART;

    for (const int number : quitSignals)
        ::sigaction (number, &action, nullptr);
}

void QuitSignals::listen (std::function<void()> onQuitRequest)
{
    JUCE_ASSERT_MESSAGE_THREAD
    install();

    if (notePipe[0] < 0)
        return;

    listener() = std::move (onQuitRequest);
    LinuxEventLoop::registerFdCallback (notePipe[0], [] (int)
    {
        if (drainNotes() && listener())
            listener()();
    });
}

void QuitSignals::stopListening()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (notePipe[0] >= 0)
        LinuxEventLoop::unregisterFdCallback (notePipe[0]);

    listener() = nullptr;
}
