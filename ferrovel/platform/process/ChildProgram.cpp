#include "platform/process/ChildProgram.h"

#include "platform/process/ProgramSpawn.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

std::unique_ptr<ChildProgram> ChildProgram::start (const String& program, const StringArray& arguments,
                                                   String* errorText)
{
    const auto child = ProgramSpawn::start (program, arguments, {}, errorText);
    if (child <= 0)
        return nullptr;
    return std::unique_ptr<ChildProgram> (new ChildProgram (child));
}

ChildProgram::~ChildProgram()
{
    stop (0);
}

bool ChildProgram::reap (bool block)
{
    if (reaped)
        return true;

    int status = 0;
    pid_t result;
    do
        result = ::waitpid (pid, &status, block ? 0 : WNOHANG);
    while (result < 0 && errno == EINTR);

    if (result == 0)
        return false;

    // Reaped now, or (ECHILD) by nobody we can ask any more: either way it is gone.
    reaped = true;
    if (result == pid)
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    return true;
}

bool ChildProgram::isRunning()
{
    return ! reap (false);
}

bool ChildProgram::waitForExit (int timeoutMs)
{
    // The child tells us nothing when it exits but through SIGCHLD, which belongs to the whole
    // program; polling in short steps keeps the wait bounded without touching signal handling.
    const auto end = Time::getMillisecondCounter() + (uint32) jmax (0, timeoutMs);
    for (;;)
    {
        if (reap (false))
            return true;
        if (Time::getMillisecondCounter() >= end)
            return false;
        Thread::sleep (5);
    }
}

void ChildProgram::stop (int graceMs)
{
    if (reap (false))
        return;

    if (graceMs > 0)
    {
        ::kill (pid, SIGTERM);
        if (waitForExit (graceMs))
            return;
    }

    ::kill (pid, SIGKILL);
    reap (true);
}
