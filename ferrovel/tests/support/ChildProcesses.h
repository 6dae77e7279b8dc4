#pragma once

#include <JuceHeader.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace FerrovelTest
{
/** The process ids of this program's children (running or not yet reaped) whose command name is one
    of names, read from /proc. Children the toolkit or system libraries may start are not counted
    unless named. */
inline Array<int> childProcessesNamed (const StringArray& names)
{
    Array<int> found;
    const auto self = (int) ::getpid();

    for (const auto& entry : RangedDirectoryIterator (File ("/proc"), false, "*", File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // "pid (comm) state ppid ...": the name may hold blanks, so the fields after it are found
        // from its closing bracket.
        const auto open = stat.indexOfChar ('('), close = stat.lastIndexOfChar (')');
        if (open < 0 || close < open)
            continue;

        const auto fields = StringArray::fromTokens (stat.substring (close + 1), " ", "");
        if (fields.size() >= 2 && fields[1].getIntValue() == self && names.contains (stat.substring (open + 1, close)))
            found.add (stat.getIntValue());
    }

    return found;
}

/** For a forked child that writes one byte on a pipe once it is held part-way through its work:
    waits for that byte on heldReadEnd (and closes it), ends the child with signal and reaps it.
    True when the child was held (it did not end on its own first) and died by that signal. */
inline bool killChildOnceHeld (pid_t child, int heldReadEnd, int signal)
{
    char held = 0;
    const bool wasHeld = ::read (heldReadEnd, &held, 1) == 1;
    ::close (heldReadEnd);
    ::kill (child, signal);
    int status = 0;
    return ::waitpid (child, &status, 0) == child && wasHeld && WIFSIGNALED (status) && WTERMSIG (status) == signal;
}
} // namespace FerrovelTest
