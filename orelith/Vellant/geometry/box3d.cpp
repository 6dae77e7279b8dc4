/*
 * Moves, maps and combines boxes kept as float minima and maxima, and passes their x and y extent
 * on as rectangles. Emptiness is judged by z alone in unite and intersect, while get_rect looks at
 * x and y alone.
 */
#include "geometry/box3d.h"
#include "geometry/bounding-box.h"

#include <algorithm>
#include <cmath>

void TN::Box3D::translate(float dx, float dy, float dz)
{
    min_x += dx;
    max_x += dx;
    min_y += dy;
    max_y += dy;
    min_z += dz;
    max_z += dz;
}

void TN::Box3D::apply_transform(const TNTransform3D &t)
{
    float low[3], high[3];
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner choose minimum or maximum per axis: corner 5 (binary 101) takes
        // max_x, min_y and max_z.
        TNPoint p = {corner & 1 ? max_x : min_x, corner & 2 ? max_y : min_y, corner & 4 ? max_z : min_z, 1};
        TNPointApplyTransform_(&p, &t);
        // A corner with w of 0 or less has no finite projection, so its nonzero coordinates go to
        // infinity with their own sign.
        const float f = p.w > 0 ? 1 / p.w : float(HUGE_VAL);
        const float mapped[3] = {p.x * f, p.y * f, p.z * f};
        for (int axis = 0; axis < 3; ++axis) {
            if (corner == 0)
                low[axis] = high[axis] = mapped[axis];
            else
                extend_range(mapped[axis], low[axis], high[axis]);
        }
    }
    *this = Box3D{low[0], low[1], low[2], high[0], high[1], high[2]};
}

void TN::Box3D::unite(Box3D &other) const
{
    if (is_empty())
        return;
    if (other.is_empty()) {
        other = *this;
        return;
    }
    other.min_x = std::min(other.min_x, min_x);
    other.min_y = std::min(other.min_y, min_y);
    other.min_z = std::min(other.min_z, min_z);
    other.max_x = std::max(other.max_x, max_x);
    other.max_y = std::max(other.max_y, max_y);
    other.max_z = std::max(other.max_z, max_z);
}

void TN::Box3D::intersect(const Box3D &other)
{
    if (is_empty())
        return;
    // Disjoint boxes need no test: z ranges 0 to 1 and 2 to 3 give minimum 2 and maximum 1, which
    // is_empty reports.
    min_x = std::max(min_x, other.min_x);
    min_y = std::max(min_y, other.min_y);
    min_z = std::max(min_z, other.min_z);
    max_x = std::min(max_x, other.max_x);
    max_y = std::min(max_y, other.max_y);
    max_z = std::min(max_z, other.max_z);
}

DRRect TN::Box3D::get_rect() const
{
    if (min_x > max_x || min_y > max_y)
        return DRRectNull;
    return DRRect{{min_x, min_y}, {max_x - min_x, max_y - min_y}};
}

TN::IntRect TN::Box3D::get_int_rect() const
{
    IntRect rect;
    rect.set_enclosing(get_rect());
    return rect;
}
