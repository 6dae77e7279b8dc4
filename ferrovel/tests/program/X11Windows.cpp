#include "X11Windows.h"
#include "support/WindowManagerClose.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace X11Windows
{
namespace
{
Display* display = nullptr;
XErrorHandler previousErrorHandler = nullptr;

// Windows come and go while the test looks at them (the splash closes, a program quits between
// listing a window and asking for its attributes): a request about a window that has gone fails,
// and that must not end the test program as Xlib's default handler would.
int ignoreVanishedWindows (Display*, XErrorEvent*)
{
    return 0;
}
}

bool openDisplay()
{
    if (display == nullptr)
    {
        display = XOpenDisplay (nullptr);

        if (display != nullptr)
            previousErrorHandler = XSetErrorHandler (ignoreVanishedWindows);
    }

    // A window manager would have made these (the program makes them too as it opens the display).
    if (display != nullptr)
    {
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XSync (display, False);
    }

    return display != nullptr;
}

void closeDisplay()
{
    if (display != nullptr)
    {
        XCloseDisplay (display);
        XSetErrorHandler (previousErrorHandler);
    }
    display = nullptr;
}

std::vector<Found> find (const std::string& title, int minimumWidth, int minimumHeight)
{
    std::vector<Found> found;
    Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, root, &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        XTextProperty name {};

        if (XGetWindowAttributes (display, children[i], &attributes) != 0
            && attributes.map_state == IsViewable
            && XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            const std::string text (reinterpret_cast<const char*> (name.value), name.nitems);

            if (text == title && attributes.width >= minimumWidth && attributes.height >= minimumHeight)
                found.push_back ({ children[i], attributes.width, attributes.height, attributes.x, attributes.y });
            XFree (name.value);
        }
    }

    if (children != nullptr)
        XFree (children);
    return found;
}

void requestClose (unsigned long window)
{
    FerrovelTest::sendWindowManagerClose (display, window);
}

bool isShown (unsigned long window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}
} // namespace X11Windows
