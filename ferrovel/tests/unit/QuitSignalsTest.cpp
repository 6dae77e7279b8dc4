#include "platform/process/QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{
/** Runs the message loop until the condition holds or a generous limit has passed. */
bool dispatchUntil (const std::function<bool()>& condition)
{
    const auto end = Time::getMillisecondCounter() + 60000u;
    while (! condition())
    {
        if (Time::getMillisecondCounter() > end)
            return false;
        MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** Listens for as long as it lives; afterwards the signals have their system defaults again, so that
    the rest of the test program ends on them as usual. */
struct ScopedListening
{
    explicit ScopedListening (std::function<void()> onRequest) { QuitSignals::listen (std::move (onRequest)); }

    ~ScopedListening()
    {
        QuitSignals::stopListening();
        for (const int number : { SIGINT, SIGTERM, SIGHUP })
            std::signal (number, SIG_DFL);
    }
};

// Each signal, sent from another thread as a kill or a session's end would come, reaches the
// listener on the message thread through the event loop, and the process goes on.
TEST (QuitSignals, EachEndSignalBecomesOneQuitRequestOnTheMessageThread)
{
    int requests = 0;
    bool onMessageThread = true;
    const ScopedListening listening ([&] {
        ++requests;
        onMessageThread = onMessageThread && MessageManager::getInstance()->isThisTheMessageThread();
    });

    int expected = 0;
    for (const int number : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (number);
        std::thread ([number] { ::kill (::getpid(), number); }).join();
        ++expected;
        ASSERT_TRUE (dispatchUntil ([&] { return requests == expected; }));
    }

    MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (expected, requests);
    EXPECT_TRUE (onMessageThread);
}

// A signal that comes after the handlers are in place but before anyone listens (the start of the
// program, before its first window) is not lost: it is handed over once listening begins.
TEST (QuitSignals, ASignalBeforeListeningIsHandedOverWhenListeningBegins)
{
    QuitSignals::install();
    ::kill (::getpid(), SIGTERM);

    int requests = 0;
    const ScopedListening listening ([&] { ++requests; });
    EXPECT_TRUE (dispatchUntil ([&] { return requests == 1; }));
}
} // namespace
