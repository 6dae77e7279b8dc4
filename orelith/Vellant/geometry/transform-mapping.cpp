// The exported mapping of 2-D points and rectangles through a 3-D transform.
#include "geometry/bounding-box.h"
#include "geometry/projection.h"

#include <Orelith/TNGeometry.h>

#include <cmath>

namespace {

// The point is taken as the row vector (x, y, 0, 1), so the third row drops out and the fourth
// holds the translation. x and y are copied first because p is overwritten while both are still
// needed.
void map_point(DRPoint *p, const TNTransform3D *t)
{
    const float x = p->x, y = p->y;
    const float f = TN::projection_factor(x * t->m14 + y * t->m24 + t->m44);
    p->x = f * (x * t->m11 + y * t->m21 + t->m41);
    p->y = f * (x * t->m12 + y * t->m22 + t->m42);
}

void map_point(DRPoint *p, float z, const TNTransform3D *t)
{
    const float x = p->x, y = p->y;
    const float f = TN::projection_factor(x * t->m14 + y * t->m24 + z * t->m34 + t->m44);
    p->x = f * (x * t->m11 + y * t->m21 + z * t->m31 + t->m41);
    p->y = f * (x * t->m12 + y * t->m22 + z * t->m32 + t->m42);
}

// Maps the four corners in place through the given function and takes the box around them. A
// quarter turn with m12 = 1, m21 = -1 and a projection factor of 1 takes the rectangle at (0, 0)
// of size 2 x 1 to origin (-1, 0), size 1 x 2.
void map_rect(DRRect *r, const TNTransform3D *t, void (*map)(DRPoint *, const TNTransform3D *))
{
    // Neither has corners that could be mapped meaningfully, so both stay as they are.
    if (DRRectIsNull(*r) || DRRectIsInfinite(*r))
        return;
    const float x = r->origin.x, y = r->origin.y, w = r->size.width, h = r->size.height;
    DRPoint corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    for (DRPoint &corner : corners)
        map(&corner, t);
    float min_x = corners[0].x, max_x = min_x, min_y = corners[0].y, max_y = min_y;
    for (int i = 1; i < 4; ++i) {
        TN::extend_range(corners[i].x, min_x, max_x);
        TN::extend_range(corners[i].y, min_y, max_y);
    }
    const float width = max_x - min_x, height = max_y - min_y;
    // The sum is infinite or NaN when either side is, so one test covers both.
    if (!std::isfinite(width + height)) {
        *r = DRRectInfinite;
        return;
    }
    *r = DRRect{{min_x, min_y}, {width, height}};
}

} // namespace

void TN_DRPointApplyTransform_(DRPoint *p, const TNTransform3D *t)
{
    map_point(p, t);
}

DRPoint TN_DRPointApplyTransform(DRPoint p, TNTransform3D t)
{
    TN_DRPointApplyTransform_(&p, &t);
    return p;
}

void TN_DRPointUnapplyInverseTransform_(DRPoint *p, const TNTransform3D *t)
{
    // The z whose image lies in the plane z' = 0. An edge-on transform (m33 = 0) has no such z: the
    // point becomes NaN, and a rectangle of such points the infinite rectangle.
    const float z = -(p->x * t->m13 + p->y * t->m23 + t->m43) / t->m33;
    // With m13 = m23 = 0, m33 = 2 and m43 = -4 the z is 2, and 2 * 2 - 4 = 0 as wanted.
    map_point(p, z, t);
}

DRPoint TN_DRPointUnapplyInverseTransform(DRPoint p, TNTransform3D t)
{
    TN_DRPointUnapplyInverseTransform_(&p, &t);
    return p;
}

void TN_DRRectApplyTransform_(DRRect *r, const TNTransform3D *t)
{
    map_rect(r, t, TN_DRPointApplyTransform_);
}

DRRect TN_DRRectApplyTransform(DRRect r, TNTransform3D t)
{
    TN_DRRectApplyTransform_(&r, &t);
    return r;
}

void TN_DRRectUnapplyInverseTransform_(DRRect *r, const TNTransform3D *t)
{
    map_rect(r, t, TN_DRPointUnapplyInverseTransform_);
}

DRRect TN_DRRectUnapplyInverseTransform(DRRect r, TNTransform3D t)
{
    TN_DRRectUnapplyInverseTransform_(&r, &t);
    return r;
}
