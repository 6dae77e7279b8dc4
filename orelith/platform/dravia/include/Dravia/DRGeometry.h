#ifndef DRAVIA_DRGEOMETRY_H
#define DRAVIA_DRGEOMETRY_H

/* Points, sizes, rectangles and affine transforms.
 *
 * The null rectangle (the result of an empty intersection) has the origin (+inf, +inf) and size 0.
 * The infinite rectangle has the origin (-FLT_MAX / 2, -FLT_MAX / 2) and the size (FLT_MAX, FLT_MAX).
 * An affine transform maps (x, y) to (a x + c y + tx, b x + d y + ty); Concat(t1, t2) applies t1 first,
 * and Scale, Rotate and Translate put the new operation before the given transform. */

#include <Dravia/DRBase.h>

DR_EXTERN_C_BEGIN

typedef struct DRPoint { DRFloat x, y; } DRPoint;
typedef struct DRSize { DRFloat width, height; } DRSize;
typedef struct DRRect { DRPoint origin; DRSize size; } DRRect;
typedef struct DRAffineTransform { DRFloat a, b, c, d, tx, ty; } DRAffineTransform;

DR_EXTERN const DRPoint DRPointZero;
DR_EXTERN const DRSize DRSizeZero;
DR_EXTERN const DRRect DRRectZero;
DR_EXTERN const DRRect DRRectNull;
DR_EXTERN const DRRect DRRectInfinite;
DR_EXTERN const DRAffineTransform DRAffineTransformIdentity;

DR_EXPORT DRPoint DRPointMake(DRFloat x, DRFloat y);
DR_EXPORT DRSize DRSizeMake(DRFloat width, DRFloat height);
DR_EXPORT DRRect DRRectMake(DRFloat x, DRFloat y, DRFloat width, DRFloat height);
DR_EXPORT bool DRPointEqualToPoint(DRPoint p1, DRPoint p2);
DR_EXPORT bool DRSizeEqualToSize(DRSize s1, DRSize s2);

DR_EXPORT DRFloat DRRectGetMinX(DRRect r);
DR_EXPORT DRFloat DRRectGetMinY(DRRect r);
DR_EXPORT DRFloat DRRectGetMaxX(DRRect r);
DR_EXPORT DRFloat DRRectGetMaxY(DRRect r);
DR_EXPORT DRFloat DRRectGetWidth(DRRect r);
DR_EXPORT DRFloat DRRectGetHeight(DRRect r);

DR_EXPORT bool DRRectIsNull(DRRect r);
DR_EXPORT bool DRRectIsInfinite(DRRect r);
/* True for the null rectangle and for a zero width or height. */
DR_EXPORT bool DRRectIsEmpty(DRRect r);
/* True when the four numbers are whole numbers. */
DR_EXPORT bool DRRectIsIntegral(DRRect r);
DR_EXPORT bool DRRectEqualToRect(DRRect r1, DRRect r2);
DR_EXPORT bool DRRectContainsPoint(DRRect r, DRPoint p);
DR_EXPORT bool DRRectContainsRect(DRRect r1, DRRect r2);
DR_EXPORT bool DRRectIntersectsRect(DRRect r1, DRRect r2);
/* Non-negative width and height. */
DR_EXPORT DRRect DRRectStandardize(DRRect r);
/* The smallest rectangle with integer corners enclosing r. */
DR_EXPORT DRRect DRRectIntegral(DRRect r);
/* Moves each side inwards by dx or dy (outwards when negative); the null rectangle when nothing is left. */
DR_EXPORT DRRect DRRectInset(DRRect r, DRFloat dx, DRFloat dy);
DR_EXPORT DRRect DRRectOffset(DRRect r, DRFloat dx, DRFloat dy);
DR_EXPORT DRRect DRRectUnion(DRRect r1, DRRect r2);
/* The null rectangle when they do not overlap. */
DR_EXPORT DRRect DRRectIntersection(DRRect r1, DRRect r2);

DR_EXPORT DRAffineTransform DRAffineTransformMake(DRFloat a, DRFloat b, DRFloat c, DRFloat d, DRFloat tx, DRFloat ty);
DR_EXPORT DRAffineTransform DRAffineTransformMakeTranslation(DRFloat tx, DRFloat ty);
DR_EXPORT DRAffineTransform DRAffineTransformMakeScale(DRFloat sx, DRFloat sy);
DR_EXPORT DRAffineTransform DRAffineTransformMakeRotation(DRFloat angle);
DR_EXPORT bool DRAffineTransformIsIdentity(DRAffineTransform t);
DR_EXPORT bool DRAffineTransformEqualToTransform(DRAffineTransform t1, DRAffineTransform t2);
/* t1 then t2. */
DR_EXPORT DRAffineTransform DRAffineTransformConcat(DRAffineTransform t1, DRAffineTransform t2);
/* A singular transform is returned unchanged. */
DR_EXPORT DRAffineTransform DRAffineTransformInvert(DRAffineTransform t);
DR_EXPORT DRAffineTransform DRAffineTransformTranslate(DRAffineTransform t, DRFloat tx, DRFloat ty);
DR_EXPORT DRAffineTransform DRAffineTransformScale(DRAffineTransform t, DRFloat sx, DRFloat sy);
DR_EXPORT DRAffineTransform DRAffineTransformRotate(DRAffineTransform t, DRFloat angle);

DR_EXPORT DRPoint DRPointApplyAffineTransform(DRPoint p, DRAffineTransform t);
DR_EXPORT DRSize DRSizeApplyAffineTransform(DRSize s, DRAffineTransform t);
/* The bounding box of the mapped corners; null and infinite rectangles map to themselves. */
DR_EXPORT DRRect DRRectApplyAffineTransform(DRRect r, DRAffineTransform t);
DR_EXPORT DRRect DRRectApplyInverseAffineTransform(DRRect r, DRAffineTransform t);

DR_EXTERN_C_END

#endif
