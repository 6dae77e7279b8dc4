#pragma once

// The virtual display as a test sees it from outside the program, kept apart from the toolkit's
// headers (whose names clash with Xlib's).

#include <string>
#include <vector>

namespace X11Windows
{
struct Found
{
    unsigned long window;
    int width, height;
    int x, y;  // top-left corner on the screen
};

bool openDisplay();
void closeDisplay();

/** The shown top-level windows with this title and at least this size. */
std::vector<Found> find (const std::string& title, int minimumWidth, int minimumHeight);

/** What a window manager sends when the user clicks the window's close box. */
void requestClose (unsigned long window);

/** Whether the window still exists and is shown. */
bool isShown (unsigned long window);
} // namespace X11Windows
