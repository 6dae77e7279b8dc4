#pragma once

#include <csignal>
#include <string>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace FerrovelTest
{
/** A virtual X server (Xvfb) of the test's own, fresh: no client has made anything on it yet, not
    even the atoms of the window manager's protocols (WM_PROTOCOLS, WM_DELETE_WINDOW), as on a display
    where no window manager runs and the first client to speak a protocol makes its atoms as it
    speaks. The constructor returns once the server takes connections (it names its display only
    then); the destructor ends it. Any thread. */
class PrivateXServer
{
public:
    PrivateXServer()
    {
        for (int display = firstDisplay; display < firstDisplay + displayTries; ++display)
            if (! startOn (display))
                break;
    }

    ~PrivateXServer()
    {
        if (started)
        {
            ::kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    /** ":N" once the server takes connections; empty when it could not be started. */
    const std::string& getName() const { return name; }

private:
    // A safety net only: the server names its display as soon as it is ready.
    static constexpr int startLimitMs = 60000;

    // Far from the displays others take: the toolkit connects to ":0" when DISPLAY is not set (the
    // non-windowed tests beside this one), and xvfb-run counts up from ":99". A server left to pick
    // the first free number would take ":0", and those tests would lose their display when it ends.
    static constexpr int firstDisplay = 600;
    static constexpr int displayTries = 100;

    /** Starts the server on display; started and named once it takes connections. A display some
        other server holds makes this one end at once, without a name: true then, to try the next. */
    bool startOn (int display)
    {
        int ready[2];
        if (::pipe (ready) != 0)
            return false;

        // The server writes its display number to this descriptor once it accepts connections.
        const auto displayName = ":" + std::to_string (display);
        const auto readyDescriptor = std::to_string (ready[1]);
        const char* arguments[] = { "Xvfb", displayName.c_str(), "-displayfd", readyDescriptor.c_str(), "-nolisten",
                                    "tcp", "-screen", "0", "1600x1200x24", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, ready[0]);
        const bool spawned = posix_spawnp (&pid, arguments[0], &actions, nullptr, const_cast<char**> (arguments),
                                           environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        ::close (ready[1]);

        if (spawned)
        {
            name = readDisplayName (ready[0]);
            started = ! name.empty();

            if (! started)
            {
                ::kill (pid, SIGTERM);
                waitpid (pid, nullptr, 0);
            }
        }
        ::close (ready[0]);
        return spawned && ! started;
    }

    static std::string readDisplayName (int descriptor)
    {
        std::string number;
        char c = 0;
        pollfd readable { descriptor, POLLIN, 0 };

        while (poll (&readable, 1, startLimitMs) == 1 && ::read (descriptor, &c, 1) == 1 && c != '\n')
            number += c;

        return c == '\n' && ! number.empty() ? ":" + number : std::string();
    }

    pid_t pid = 0;
    bool started = false;
    std::string name;
};
} // namespace FerrovelTest
