#pragma once

#include <X11/Xlib.h>

namespace FerrovelTest
{
/** Sends the window, from this connection, the close request a window manager sends when the user
    clicks the frame's close box or presses Alt+F4 (WM_DELETE_WINDOW through WM_PROTOCOLS). */
inline void sendWindowManagerClose (::Display* display, ::Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}
} // namespace FerrovelTest
