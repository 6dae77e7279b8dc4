#pragma once

// Kept apart from the toolkit's headers (whose names clash with Xlib's): plain standard types only.

#include <memory>
#include <string>

namespace FerrovelTest
{
/** A window manager's close request (WM_DELETE_WINDOW, as the frame's close box sends it) to the
    first top-level window of a title, sent the moment the X server reports that window mapped, or
    a given delay after that: as early as any user or window manager could close it, whatever the
    program is doing then.

    It watches the screen from a thread and an X connection of its own, so it acts while the
    program, or this test's own message thread, is busy or inside a modal loop. The constructor
    returns once it watches (no window mapped after it is missed); it sends one request, to one
    window, and stops watching; the destructor stops it. A window that has gone meanwhile is
    passed over. Any thread; the display is the one named (":N"), else the environment's.

    The request's atoms (WM_PROTOCOLS, WM_DELETE_WINDOW) are made as it is sent, as a client does
    that is the first on its display to speak the protocol. */
class CloseAtFirstMap
{
public:
    explicit CloseAtFirstMap (const std::string& title, int delayAfterMapMs = 0, const std::string& displayName = {});
    ~CloseAtFirstMap();

    /** False when the display could not be opened (then nothing is watched). */
    bool isWatching() const;

    /** True once a window of the title has been seen mapped (the request follows, after the delay). */
    bool hasSeenTheWindow() const;

    /** True once the request has been sent. */
    bool hasSent() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch;
};
} // namespace FerrovelTest
