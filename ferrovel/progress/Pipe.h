#pragma once

#include <JuceHeader.h>

#include "platform/process/ChildProgram.h"

/** The application's end of the pipe to the progress program: the server end of JUCE's pipe (a pair
    of FIFOs here), with the toolkit's framed messages (header number 0xF2B49E2C, 32-bit length,
    payload) delivered on the message thread. The application sends nothing; the program sends one
    "Connect" once its window is up.

    The pipe also owns the program it waits for and keeps the waiting component's modal loop
    bounded: while that component is modal, the loop ends with 1 once "Connect" has arrived, and
    with 0 (a line in the error log says why) at once when the pipe could not be made or the program
    could not start or has exited, or when the time limit has passed. A loop that ended with 0 means
    the work goes on without the progress window.

    Deleting the pipe disconnects it (the FIFOs go, which tells the program to end), gives the
    program a moment to leave by itself, then ends it and reaps it: no window stays up and no child
    is left behind.

    Message thread only. */
class Pipe : public InterprocessConnection,
             private Timer
{
public:
    explicit Pipe (Component* waitingComponent);
    ~Pipe() override;

    /** The component whose modal loop waits for the program; not owned. */
    Component::SafePointer<Component> waitingComponent;

    void connectionMade() override {}
    void connectionLost() override {}

    /** Ends the waiting component's modal state with 1 when the payload is exactly "Connect",
        optionally followed by one zero byte; other messages are ignored. */
    void messageReceived (const MemoryBlock& message) override;

    /** Starts watching the wait: the program that was started (null when it could not be), or the
        reason why there is nothing to wait for. Called once by startProgressProcess. */
    void beginWait (std::unique_ptr<ChildProgram> program, const String& failure);

    bool hasConnected() const noexcept { return connected; }
    ChildProgram* getProgram() const noexcept { return program.get(); }

    /** The longest wait for "Connect"; the default suits a program starting on a busy machine. */
    static void setConnectTimeLimitMs (int milliseconds);
    static int getConnectTimeLimitMs();

    static bool isConnectMessage (const MemoryBlock& message);

private:
    void timerCallback() override;
    void endWait (int result, const String& reason);
    void endProgram();

    std::unique_ptr<ChildProgram> program;
    String failure;
    uint32 waitStart = 0;
    bool connected = false;
    bool waitEnded = false;

    JUCE_DECLARE_NON_COPYABLE (Pipe)
};
