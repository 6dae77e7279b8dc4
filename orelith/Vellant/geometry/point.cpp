// The exported homogeneous points.
#include "geometry/projection.h"

#include <Orelith/TNTransform3D.h>

#include <cstdint>

// w is 0 too, so this differs from the origin at w = 1.
const TNPoint TNPointZero = {0, 0, 0, 0};

void TNPointApplyTransform_(TNPoint *p, const TNTransform3D *t)
{
    // Copied first because every output needs all four old coordinates, and p is overwritten in
    // place.
    const float x = p->x, y = p->y, z = p->z, w = p->w;
    p->x = x * t->m11 + y * t->m21 + z * t->m31 + w * t->m41;
    p->y = x * t->m12 + y * t->m22 + z * t->m32 + w * t->m42;
    p->z = x * t->m13 + y * t->m23 + z * t->m33 + w * t->m43;
    p->w = x * t->m14 + y * t->m24 + z * t->m34 + w * t->m44;
}

TNPoint TNPointApplyTransform(TNPoint p, TNTransform3D t)
{
    TNPointApplyTransform_(&p, &t);
    return p;
}

// The stride counts bytes, so points can be transformed in place inside larger records.
void TNPointArrayApplyTransform(TNPoint *first, size_t stride, size_t count, const TNTransform3D *t)
{
    auto *bytes = reinterpret_cast<uint8_t *>(first);
    for (size_t i = 0; i < count; ++i)
        TNPointApplyTransform_(reinterpret_cast<TNPoint *>(bytes + i * stride), t);
}

bool TNPointEqualToPoint(TNPoint p, TNPoint q)
{
    // Compares raw components: (1, 1, 1, 1) and (2, 2, 2, 2) differ though they project alike.
    return p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w;
}

DRPoint TNPointToDRPoint(TNPoint p, float *z)
{
    // For (2, 4, 6, 2) the factor is 0.5, giving the point (1, 2) and z = 3.
    const float f = TN::projection_factor(p.w);
    if (z)
        *z = p.z * f;
    return DRPoint{p.x * f, p.y * f};
}
