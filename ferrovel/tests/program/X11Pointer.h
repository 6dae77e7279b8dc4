#pragma once

// The real pointer of the virtual display, moved and pressed from outside the program as a user's
// mouse would (the X test extension), kept apart from the toolkit's headers like X11Windows.

namespace X11Pointer
{
/** Presses the left button at (fromX, fromY) on the screen, moves in small steps to (toX, toY)
    and releases it there: a drag and drop. False when the display has no test extension. */
bool dragAndDrop (int fromX, int fromY, int toX, int toY);
} // namespace X11Pointer
