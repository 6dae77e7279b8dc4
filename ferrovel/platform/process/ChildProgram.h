#pragma once

#include <JuceHeader.h>

#include <sys/types.h>

/** A program started from an argument list (never a shell) that this object owns until it is
    reaped: the application can ask whether it still runs, end it and collect it.

    start() fails at once, with nothing left running, when the program is missing or cannot be
    executed. The destructor ends a child that still runs (SIGKILL) and reaps it, so an owned child
    never outlives its object nor stays a zombie.

    Not thread-safe: one thread uses an object at a time. */
class ChildProgram
{
public:
    /** Starts the program (looked for on PATH unless it holds a "/") with these arguments.
        Null when it could not be started; errorText then says why. */
    static std::unique_ptr<ChildProgram> start (const String& program, const StringArray& arguments,
                                                String* errorText = nullptr);

    ~ChildProgram();

    pid_t getProcessId() const noexcept { return pid; }

    /** True while the child has not exited; reaps it as soon as it has. */
    bool isRunning();

    /** Waits at most this long for the child to exit on its own; true when it has (and is reaped). */
    bool waitForExit (int timeoutMs);

    /** Asks the child to end (SIGTERM), waits at most graceMs, then kills it (SIGKILL) and reaps it.
        Does nothing when it has already exited. */
    void stop (int graceMs);

    /** The exit status once reaped: the exit code, or 128 + the signal that ended it; -1 before. */
    int getExitCode() const noexcept { return exitCode; }

private:
    explicit ChildProgram (pid_t child) : pid (child) {}

    bool reap (bool block);

    pid_t pid;
    bool reaped = false;
    int exitCode = -1;

    JUCE_DECLARE_NON_COPYABLE (ChildProgram)
};
