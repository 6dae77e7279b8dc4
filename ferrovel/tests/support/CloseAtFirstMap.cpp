// Compiled apart from the precompiled header: it needs Xlib's declarations.
#include "support/CloseAtFirstMap.h"
#include "support/WindowManagerClose.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <poll.h>

namespace FerrovelTest
{
namespace
{
// The watched windows come and go (the request is sent to a window that may close at once): a
// request about a window that has gone fails, and that must not end the test program as Xlib's
// default handler would.
int ignoreVanishedWindows (Display*, XErrorEvent*)
{
    return 0;
}

constexpr int stopCheckMs = 20;

std::string titleOf (Display* display, Window window)
{
    XTextProperty name {};
    std::string title;

    if (XGetWMName (display, window, &name) != 0 && name.value != nullptr)
    {
        title.assign (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);
    }

    return title;
}
} // namespace

struct CloseAtFirstMap::Watch
{
    std::string title;
    int delayMs = 0;
    std::atomic<bool> stop { false }, seen { false }, sent { false };
    bool watching = false;
    XErrorHandler previousHandler = nullptr;
    std::thread thread;

    /** Sleeps for the delay unless stopped first; false when stopped. */
    bool sleepUnlessStopped (int milliseconds) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (stop)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return ! stop;
    }

    void run (Display* display)
    {
        const int connection = ConnectionNumber (display);

        while (! stop)
        {
            if (XPending (display) == 0)
            {
                pollfd readable { connection, POLLIN, 0 };
                poll (&readable, 1, stopCheckMs);
                continue;
            }

            XEvent event {};
            XNextEvent (display, &event);

            if (event.type != MapNotify || titleOf (display, event.xmap.window) != title)
                continue;

            seen = true;
            if (delayMs > 0 && ! sleepUnlessStopped (delayMs))
                break;
            sendWindowManagerClose (display, event.xmap.window);
            sent = true;
            break;
        }

        XCloseDisplay (display);
    }
};

CloseAtFirstMap::CloseAtFirstMap (const std::string& title, int delayAfterMapMs, const std::string& displayName)
    : watch (std::make_unique<Watch>())
{
    watch->title = title;
    watch->delayMs = delayAfterMapMs;

    Display* display = XOpenDisplay (displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr)
        return;

    watch->previousHandler = XSetErrorHandler (ignoreVanishedWindows);

    // Every top-level window mapped from now on is reported (the screen has no window manager
    // that would reparent them).
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);
    watch->watching = true;
    watch->thread = std::thread ([this, display] { watch->run (display); });
}

CloseAtFirstMap::~CloseAtFirstMap()
{
    watch->stop = true;

    if (watch->thread.joinable())
        watch->thread.join();

    // The toolkit may have put its own handler in place meanwhile: that one stays.
    if (watch->watching)
    {
        const auto current = XSetErrorHandler (watch->previousHandler);
        if (current != ignoreVanishedWindows)
            XSetErrorHandler (current);
    }
}

bool CloseAtFirstMap::isWatching() const
{
    return watch->watching;
}

bool CloseAtFirstMap::hasSent() const
{
    return watch->sent;
}

bool CloseAtFirstMap::hasSeenTheWindow() const
{
    return watch->seen;
}
} // namespace FerrovelTest
