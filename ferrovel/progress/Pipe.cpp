#include "progress/Pipe.h"

#include "shell/settings/ErrorLog.h"

#include <atomic>

namespace
{
// How often the wait is checked while the waiting component is modal.
constexpr int pipeWaitCheckIntervalMs = 20;
// How long a program whose pipe has gone may take to leave by itself before it is ended.
constexpr int pipeProgramLeaveGraceMs = 1000;
constexpr int pipeProgramTerminateGraceMs = 500;

std::atomic<int> pipeConnectTimeLimitMs { 20000 };
} // namespace

Pipe::Pipe (Component* component)
    : InterprocessConnection (true, 0xf2b49e2c), waitingComponent (component)
{
}

Pipe::~Pipe()
{
    stopTimer();
    disconnect();
    endProgram();
}

void Pipe::setConnectTimeLimitMs (int milliseconds) { pipeConnectTimeLimitMs = jmax (0, milliseconds); }
int Pipe::getConnectTimeLimitMs() { return pipeConnectTimeLimitMs; }

bool Pipe::isConnectMessage (const MemoryBlock& message)
{
    static constexpr char connectText[] = "Connect";
    const auto textLength = sizeof (connectText) - 1;
    const auto size = message.getSize();

    if (size != textLength && size != textLength + 1)
        return false;
    if (std::memcmp (message.getData(), connectText, textLength) != 0)
        return false;
    return size == textLength || static_cast<const char*> (message.getData())[textLength] == 0;
}

void Pipe::messageReceived (const MemoryBlock& message)
{
    if (! isConnectMessage (message))
        return;

    connected = true;
    if (! waitEnded && waitingComponent != nullptr && waitingComponent->isCurrentlyModal (false))
        endWait (1, {});
}

void Pipe::beginWait (std::unique_ptr<ChildProgram> startedProgram, const String& reason)
{
    program = std::move (startedProgram);
    failure = reason;
    waitStart = Time::getMillisecondCounter();
    startTimer (pipeWaitCheckIntervalMs);
}

void Pipe::timerCallback()
{
    if (waitEnded || waitingComponent == nullptr)
    {
        stopTimer();
        return;
    }

    // Checked only while the loop runs: ending a modal state that has not begun does nothing.
    if (! waitingComponent->isCurrentlyModal (false))
        return;

    if (connected)
        endWait (1, {});
    else if (failure.isNotEmpty())
        endWait (0, failure);
    else if (program == nullptr || ! program->isRunning())
        endWait (0, "the progress program ended before it connected");
    else if (Time::getMillisecondCounter() - waitStart >= (uint32) getConnectTimeLimitMs())
        endWait (0, "the progress program did not connect within "
                        + String (getConnectTimeLimitMs()) + " ms");
}

void Pipe::endWait (int result, const String& reason)
{
    waitEnded = true;
    stopTimer();

    if (reason.isNotEmpty())
        writeErrorLog ("startProgressProcess() : " + reason + "; the work goes on without the progress window");

    if (waitingComponent != nullptr)
        waitingComponent->exitModalState (result);
}

void Pipe::endProgram()
{
    if (program == nullptr)
        return;

    // The FIFOs are gone now; the program notices that and leaves by itself.
    if (! program->waitForExit (pipeProgramLeaveGraceMs))
        program->stop (pipeProgramTerminateGraceMs);
    program.reset();
}
