#include "app/WindowStartPosition.h"

namespace WindowStartPosition
{
std::optional<Point<int>> savedCorner (int savedX, int savedY)
{
    if (savedX > 0 && savedY > 0)
        return Point<int> (savedX, savedY);

    return std::nullopt;
}

Point<int> centredCorner (Rectangle<int> centredBounds)
{
    // The window keeps the x of its centred place: a saved x is 0 or less on this path.
    return { centredBounds.getX(), jmax (20, centredBounds.getY()) };
}
} // namespace WindowStartPosition
