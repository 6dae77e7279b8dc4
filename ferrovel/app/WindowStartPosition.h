#pragma once

#include <JuceHeader.h>

/** Where the main window opens. A saved top-left corner is used as it is when both coordinates are
    above 0 (it is not compared with the screens); otherwise the window is centred on the main
    monitor and pushed down to y = 20 when centring would put its top higher. */
namespace WindowStartPosition
{
/** The saved corner to use, or nothing when the window is to be centred. */
std::optional<Point<int>> savedCorner (int savedX, int savedY);

/** The top-left corner of a centred window, kept at y >= 20 at its own x. */
Point<int> centredCorner (Rectangle<int> centredBounds);
} // namespace WindowStartPosition
