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
    that is the first on its display to speak the protocol.

    The window is seen either through the server's report of its map, or as test tools and
    automation see it: by walking the window tree from the root every 2 ms until a window of the
    title is viewable (no report waited for; the request may come before the program has read its
    own map's events). Either way the connection is kept until the server has taken the request:
    an X server that finds a client's connection hung up closes it without reading the requests
    still waiting in it, so a request sent just before the hang-up is lost on the way, and no
    program could see it. */
class CloseAtFirstMap
{
public:
    /** How the window is seen to be on screen. */
    enum class Sighting
    {
        mapNotify,       // the server's MapNotify, through the root's SubstructureNotify
        viewableInTree   // the first window of the title met walking the tree whose map state is IsViewable
    };

    explicit CloseAtFirstMap (const std::string& title, int delayAfterMapMs = 0, const std::string& displayName = {},
                              Sighting sighting = Sighting::mapNotify);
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

/** A client that makes the atoms a window manager would have made (WM_PROTOCOLS, WM_DELETE_WINDOW,
    WM_TAKE_FOCUS, _NET_WM_PING, WM_STATE, WM_CHANGE_STATE) and stays connected while it lives, as a
    window manager or an earlier client does on a real desktop: Xvfb forgets its atoms whenever its
    last client leaves. The atoms exist once the constructor returns. The display is the one named
    (":N"), else the environment's. */
class HeldProtocolAtoms
{
public:
    explicit HeldProtocolAtoms (const std::string& displayName = {});
    ~HeldProtocolAtoms();

    /** False when the display could not be opened. */
    bool areHeld() const;

private:
    void* display = nullptr;

    HeldProtocolAtoms (const HeldProtocolAtoms&) = delete;
    HeldProtocolAtoms& operator= (const HeldProtocolAtoms&) = delete;
};
} // namespace FerrovelTest
