/*
 * Tests a point against the plain rectangle first, then against the four rounded corners.
 */
#include "geometry/color.h"

bool TN::rounded_rect_contains_point(const DRRect &rect, DRPoint point, float radius)
{
    const float x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    const float px = point.x, py = point.y;
    // Left and top edges count as inside, right and bottom do not. Written as a negated
    // conjunction so that NaN fails too.
    if (!(x + w > x && y + h > y && px >= x && px < x + w && py >= y && py < y + h))
        return false;
    if (radius <= 0)
        return true;
    // Outside only within a corner square and beyond the corner's circle; the circle itself is inside.
    const float l = x + radius - px, r = px - (x + w - radius);
    // With a 10 by 10 rectangle at the origin and radius 4, point (1, 1) has l = t = 3, and 18 >
    // 16 puts it outside.
    const float t = y + radius - py, b = py - (y + h - radius);
    const float r2 = radius * radius;
    if (l > 0 && t > 0 && l * l + t * t > r2)
        return false;
    if (r > 0 && t > 0 && r * r + t * t > r2)
        return false;
    if (r > 0 && b > 0 && r * r + b * b > r2)
        return false;
    if (l > 0 && b > 0 && l * l + b * b > r2)
        return false;
    return true;
}
