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
constexpr int treeWalkIntervalMs = 2;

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

/** The first window below (and including) window whose title is title and which is viewable, or 0. */
Window findViewable (Display* display, Window window, const std::string& title)
{
    XWindowAttributes attributes {};
    if (titleOf (display, window) == title && XGetWindowAttributes (display, window, &attributes) != 0
        && attributes.map_state == IsViewable)
        return window;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;

    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = findViewable (display, children[i], title);

    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

struct CloseAtFirstMap::Watch
{
    std::string title;
    int delayMs = 0;
    Sighting sighting = Sighting::mapNotify;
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
        const Window window = sighting == Sighting::mapNotify ? waitForMapNotify (display) : waitUntilViewable (display);

        if (window != 0)
        {
            seen = true;
            if (delayMs == 0 || sleepUnlessStopped (delayMs))
            {
                sendWindowManagerClose (display, window);
                // Taken by the server before this connection may go (see the class's note).
                XSync (display, False);
                sent = true;
            }
        }

        XCloseDisplay (display);
    }

    /** The first window of the title the server reports mapped; 0 when stopped first. */
    Window waitForMapNotify (Display* display) const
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

            if (event.type == MapNotify && titleOf (display, event.xmap.window) == title)
                return event.xmap.window;
        }
        return 0;
    }

    /** The first window of the title a walk of the tree finds viewable; 0 when stopped first. */
    Window waitUntilViewable (Display* display) const
    {
        while (! stop)
        {
            if (const auto window = findViewable (display, DefaultRootWindow (display), title))
                return window;
            std::this_thread::sleep_for (std::chrono::milliseconds (treeWalkIntervalMs));
        }
        return 0;
    }
};

CloseAtFirstMap::CloseAtFirstMap (const std::string& title, int delayAfterMapMs, const std::string& displayName,
                                  Sighting sighting)
    : watch (std::make_unique<Watch>())
{
    watch->title = title;
    watch->delayMs = delayAfterMapMs;
    watch->sighting = sighting;

    Display* display = XOpenDisplay (displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr)
        return;

    watch->previousHandler = XSetErrorHandler (ignoreVanishedWindows);

    // Every top-level window mapped from now on is reported (the screen has no window manager
    // that would reparent them).
    if (sighting == Sighting::mapNotify)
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

HeldProtocolAtoms::HeldProtocolAtoms (const std::string& displayName)
{
    auto* held = XOpenDisplay (displayName.empty() ? nullptr : displayName.c_str());
    if (held == nullptr)
        return;

    for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE",
                              "WM_CHANGE_STATE" })
        XInternAtom (held, name, False);
    XSync (held, False);
    display = held;
}

HeldProtocolAtoms::~HeldProtocolAtoms()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

bool HeldProtocolAtoms::areHeld() const
{
    return display != nullptr;
}
} // namespace FerrovelTest
