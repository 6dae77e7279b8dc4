#ifndef ORELITH_TNGEOMETRY_H
#define ORELITH_TNGEOMETRY_H

/* 2-D points and rectangles mapped through a TNTransform3D.
 *
 * A point (x, y) is taken as (x, y, 0, 1) and projected back to 2-D with the factor f of
 * TNPointToDRPoint (w when w is within 1e-6 of 1, 1 / w when w > 0, HUGE_VAL otherwise). The
 * "Unapply inverse" forms first choose the z at which the mapped point lies in the plane z' = 0. A
 * rectangle maps to the bounding box of its four mapped corners; null and infinite rectangles map to
 * themselves, and a box that is not finite becomes DRRectInfinite. The "_" forms change their first
 * argument in place; neither of their pointers may be null (they are not tested and would crash). */

#include <Orelith/TNTransform3D.h>

TN_EXTERN_C_BEGIN

TN_EXPORT DRPoint TN_DRPointApplyTransform(DRPoint p, TNTransform3D t);
TN_EXPORT void TN_DRPointApplyTransform_(DRPoint *p, const TNTransform3D *t) TN_NONNULL(1, 2);
TN_EXPORT DRPoint TN_DRPointUnapplyInverseTransform(DRPoint p, TNTransform3D t);
TN_EXPORT void TN_DRPointUnapplyInverseTransform_(DRPoint *p, const TNTransform3D *t) TN_NONNULL(1, 2);
TN_EXPORT DRRect TN_DRRectApplyTransform(DRRect r, TNTransform3D t);
TN_EXPORT void TN_DRRectApplyTransform_(DRRect *r, const TNTransform3D *t) TN_NONNULL(1, 2);
TN_EXPORT DRRect TN_DRRectUnapplyInverseTransform(DRRect r, TNTransform3D t);
TN_EXPORT void TN_DRRectUnapplyInverseTransform_(DRRect *r, const TNTransform3D *t) TN_NONNULL(1, 2);

TN_EXTERN_C_END

#endif
