#ifndef ORELITH_TNTRANSFORM3D_H
#define ORELITH_TNTRANSFORM3D_H

/* 3-D transforms and homogeneous points.
 *
 * A transform is 16 floats stored row by row. Points are row vectors multiplied on the left:
 * x' = x m11 + y m21 + z m31 + w m41, and likewise for the other columns, so the translation lies in
 * m41, m42, m43 and the perspective in m14, m24, m34. Concat(a, b) applies a first. Translate, Scale and
 * Rotate put their operation before the transform (it acts in the transform's local space);
 * TranslateRight puts it after.
 *
 * Every operation comes in two forms: the one whose name ends in "_" works through pointers (writing into
 * its first argument or changing it in place), the other takes and returns whole values.
 *
 * The pointers of the "_" forms and of TNPointArrayApplyTransform must point to whole structures: none may
 * be null (these calls do not test for it and would crash), except the point and transform of
 * TNPointArrayApplyTransform when count is 0. Only TNPointToDRPoint's `z` is optional. None of these calls
 * allocates or fails other than as stated. */

#include <Orelith/TNBase.h>
#include <Dravia/DRGeometry.h>

#include <stdbool.h>
#include <stddef.h>

TN_EXTERN_C_BEGIN

typedef struct TNTransform3D {
    float m11, m12, m13, m14;
    float m21, m22, m23, m24;
    float m31, m32, m33, m34;
    float m41, m42, m43, m44;
} TNTransform3D;

typedef struct TNPoint {
    float x, y, z, w;
} TNPoint;

/* 1 on the diagonal, 0 elsewhere. */
TN_EXTERN const TNTransform3D TNTransform3DIdentity;
/* All four components 0, w included. */
TN_EXTERN const TNPoint TNPointZero;

/* Exact comparisons: a NaN is never equal. */
TN_EXPORT bool TNTransform3DIsIdentity(TNTransform3D t);
TN_EXPORT bool TNTransform3DIsIdentity_(const TNTransform3D *t) TN_NONNULL(1);
TN_EXPORT bool TNTransform3DEqualToTransform(TNTransform3D a, TNTransform3D b);
TN_EXPORT bool TNTransform3DEqualToTransform_(const TNTransform3D *a, const TNTransform3D *b)
    TN_NONNULL(1, 2);

TN_EXPORT TNTransform3D TNTransform3DMakeTranslation(float tx, float ty, float tz);
TN_EXPORT void TNTransform3DMakeTranslation_(TNTransform3D *out, float tx, float ty, float tz) TN_NONNULL(1);
TN_EXPORT TNTransform3D TNTransform3DMakeScale(float sx, float sy, float sz);
TN_EXPORT void TNTransform3DMakeScale_(TNTransform3D *out, float sx, float sy, float sz) TN_NONNULL(1);
/* Rotation by `angle` radians about the axis (x, y, z); a positive angle about +z turns the x axis
 * towards the y axis. Quarter and half turns give exact 0 and 1 entries; the zero axis gives the
 * identity. */
TN_EXPORT TNTransform3D TNTransform3DMakeRotation(float angle, float x, float y, float z);
TN_EXPORT void TNTransform3DMakeRotation_(TNTransform3D *out, double angle, float x, float y, float z)
    TN_NONNULL(1);

/* a then b; `out` may be either operand. */
TN_EXPORT TNTransform3D TNTransform3DConcat(TNTransform3D a, TNTransform3D b);
TN_EXPORT void TNTransform3DConcat_(TNTransform3D *out, const TNTransform3D *a, const TNTransform3D *b)
    TN_NONNULL(1, 2, 3);

/* translation then t. */
TN_EXPORT TNTransform3D TNTransform3DTranslate(TNTransform3D t, float tx, float ty, float tz);
TN_EXPORT void TNTransform3DTranslate_(TNTransform3D *t, float tx, float ty, float tz) TN_NONNULL(1);
/* t then translation; zero components change nothing. */
TN_EXPORT TNTransform3D TNTransform3DTranslateRight(TNTransform3D t, float tx, float ty, float tz);
TN_EXPORT void TNTransform3DTranslateRight_(TNTransform3D *t, float tx, float ty, float tz) TN_NONNULL(1);
/* scale then t; factors of 1 change nothing. */
TN_EXPORT TNTransform3D TNTransform3DScale(TNTransform3D t, float sx, float sy, float sz);
TN_EXPORT void TNTransform3DScale_(TNTransform3D *t, float sx, float sy, float sz) TN_NONNULL(1);
/* rotation then t. */
TN_EXPORT TNTransform3D TNTransform3DRotate(TNTransform3D t, float angle, float x, float y, float z);
TN_EXPORT void TNTransform3DRotate_(TNTransform3D *t, double angle, float x, float y, float z) TN_NONNULL(1);

/* The "_" form writes the inverse and returns true, or returns false and leaves `out` untouched when t
 * cannot be inverted (a singular 2-D part included); `out` may be t. The plain form returns t itself
 * when it cannot be inverted. */
TN_EXPORT TNTransform3D TNTransform3DInvert(TNTransform3D t);
TN_EXPORT bool TNTransform3DInvert_(TNTransform3D *out, const TNTransform3D *t) TN_NONNULL(1, 2);

/* The transform with m11 = a, m12 = b, m21 = c, m22 = d, m41 = tx, m42 = ty, the identity elsewhere. */
TN_EXPORT TNTransform3D TNTransform3DMakeAffineTransform(DRAffineTransform affine);
TN_EXPORT void TNTransform3DMakeAffineTransform_(TNTransform3D *out, const DRAffineTransform *affine)
    TN_NONNULL(1, 2);
/* affine then t; `out` may be t. */
TN_EXPORT TNTransform3D TNTransform3DConcatAffineTransform(DRAffineTransform affine, TNTransform3D t);
TN_EXPORT void TNTransform3DConcatAffineTransform_(TNTransform3D *out, const DRAffineTransform *affine,
                                                   const TNTransform3D *t) TN_NONNULL(1, 2, 3);
/* Exactly a 2-D affine transform (m13, m14, m23, m24, m31, m32, m34, m43 zero, m33 and m44 one). */
TN_EXPORT bool TNTransform3DIsAffine(TNTransform3D t);
TN_EXPORT bool TNTransform3DIsAffine_(const TNTransform3D *t) TN_NONNULL(1);
/* a, b, c, d, tx, ty from m11, m12, m21, m22, m41, m42; the rest of t is ignored. */
TN_EXPORT DRAffineTransform TNTransform3DGetAffineTransform(TNTransform3D t);
TN_EXPORT void TNTransform3DGetAffineTransform_(DRAffineTransform *out, const TNTransform3D *t)
    TN_NONNULL(1, 2);

/* p times t as a 4-vector, without division by w. */
TN_EXPORT TNPoint TNPointApplyTransform(TNPoint p, TNTransform3D t);
TN_EXPORT void TNPointApplyTransform_(TNPoint *p, const TNTransform3D *t) TN_NONNULL(1, 2);
/* Applies t in place to `count` points spaced `stride` bytes apart; the bytes between them are left
 * alone. */
TN_EXPORT void TNPointArrayApplyTransform(TNPoint *first, size_t stride, size_t count, const TNTransform3D *t);
TN_EXPORT bool TNPointEqualToPoint(TNPoint p, TNPoint q);
/* The projection of p: (x, y) times f, where f is w when w is within 1e-6 of 1, 1 / w when w > 0, and
 * HUGE_VAL otherwise; z times f goes to `z` when it is not null. */
TN_EXPORT DRPoint TNPointToDRPoint(TNPoint p, float *z);

TN_EXTERN_C_END

#endif
