#ifndef ORELITH_GEOMETRY_BOX3D_H
#define ORELITH_GEOMETRY_BOX3D_H

#include "geometry/int-rect.h"

#include <Orelith/TNTransform3D.h>

namespace TN {

// An axis-aligned box. Empty when min z exceeds max z; in x or y it has no extent when its min lies
// above its max.
struct Box3D {
    float min_x, min_y, min_z, max_x, max_y, max_z;

    bool is_empty() const { return min_z > max_z; }

    void translate(float dx, float dy, float dz);
    // Becomes the bounding box of its eight corners mapped through t and projected (divided by w).
    void apply_transform(const TNTransform3D &t);
    // Grows `other` to take in this box (other becomes a copy when it is empty); nothing when this is
    // empty.
    void unite(Box3D &other) const;
    // Shrinks this box to its overlap with other, unless this is empty.
    void intersect(const Box3D &other);
    // The x and y extent; DRRectNull when there is none.
    DRRect get_rect() const;
    IntRect get_int_rect() const;
};

} // namespace TN

#endif
