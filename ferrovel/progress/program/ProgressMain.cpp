// The progress program: a small window that long saves of the application show while its message
// thread is busy. It is started with one argument (see ProgressArguments), connects to the pipe
// the application made in its temporary folder, says "Connect", and quits by itself once the pipe's
// FIFOs are gone or the application has ended.

#include "progress/ProgressArguments.h"
#include "progress/ProgressProcess.h"
#include "progress/program/ProgressClient.h"
#include "progress/program/ProgressProgramWindow.h"
#include "platform/process/QuitSignals.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
constexpr int progressWatchIntervalMs = 50;
constexpr int progressConnectTimeoutMs = 10000;
} // namespace

class ProgressApplication : public JUCEApplication,
                            private Timer
{
public:
    const String getApplicationName() override { return "Progress"; }
    const String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const String&) override
    {
        // A plain kill, the end of the session or Ctrl-C closes the window and the pipe's end as
        // a quit does, rather than ending the process where it stands.
        QuitSignals::listen ([this] { quit(); });

        // The application ending for any reason ends this program too.
        parentAtStart = ::getppid();
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);

        ProgressArguments arguments;
        const bool parsed = arguments.parse (getCommandLineParameterArray().joinIntoString (" "));
        window = std::make_unique<ProgressProgramWindow> (arguments, parsed);

        if (! pipeIsOpen())
        {
            quit();
            return;
        }

        startTimer (progressWatchIntervalMs);
        // Said once the window is up: after the toolkit has handled the window's first messages.
        MessageManager::callAsync ([this]
        {
            if (! client.connectAndAnnounce (getProgressPipePath(), progressConnectTimeoutMs))
                quit();
        });
    }

    void shutdown() override
    {
        stopTimer();
        client.disconnect();
        window = nullptr;
        QuitSignals::stopListening();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const String&) override {}

private:
    bool pipeIsOpen() const { return getProgressPipeInputFifo().exists() && ::getppid() == parentAtStart; }

    void timerCallback() override
    {
        if (! pipeIsOpen())
        {
            stopTimer();
            quit();
        }
    }

    pid_t parentAtStart = 0;
    ProgressClient client;
    std::unique_ptr<ProgressProgramWindow> window;
};

START_JUCE_APPLICATION (ProgressApplication)
