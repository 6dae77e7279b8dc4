/*
 * Carries out a left-button drag over a short-lived X connection opened per call, with every
 * pointer movement flushed and followed by a pause.
 */
#include "X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace X11Pointer
{
namespace
{
constexpr int dragSteps = 12;
// Apart enough that the program takes each step as a movement of its own.
constexpr auto stepPause = std::chrono::milliseconds (30);

void moveTo (Display* display, int x, int y)
{
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    // Without this the motion could wait in Xlib's buffer through the pause and reach the server
    // bunched with later ones.
    XFlush (display);
    std::this_thread::sleep_for (stepPause);
}
} // namespace

bool dragAndDrop (int fromX, int fromY, int toX, int toY)
{
    Display* display = XOpenDisplay (nullptr);
    int event = 0, error = 0, major = 0, minor = 0;

    if (display == nullptr || ! XTestQueryExtension (display, &event, &error, &major, &minor))
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return false;
    }

    moveTo (display, fromX, fromY);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    // Sends the buffered press and pauses before the pointer leaves the start.
    moveTo (display, fromX, fromY);

    // Multiplying before dividing keeps short drags moving: 0 to 100 gives 8, 16, 25 and ends
    // exactly on 100.
    for (int step = 1; step <= dragSteps; ++step)
        moveTo (display, fromX + (toX - fromX) * step / dragSteps, fromY + (toY - fromY) * step / dragSteps);

    moveTo (display, toX, toY);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
    XCloseDisplay (display);
    return true;
}
} // namespace X11Pointer
