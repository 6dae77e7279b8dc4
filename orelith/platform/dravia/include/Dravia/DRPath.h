#ifndef DRAVIA_DRPATH_H
#define DRAVIA_DRPATH_H

/* Paths: subpaths of lines and quadratic and cubic Bezier curves. A path always begins with a move:
 * a segment added without a current point starts a subpath at its end point instead. Every building call
 * takes an optional transform applied to its points. */

#include <Dravia/DRGeometry.h>

DR_EXTERN_C_BEGIN

typedef struct DRPath *DRPathRef;
typedef struct DRPath *DRMutablePathRef;

typedef enum DRPathElementType {
    kDRPathElementMoveToPoint = 0,
    kDRPathElementAddLineToPoint = 1,
    kDRPathElementAddQuadCurveToPoint = 2,
    kDRPathElementAddCurveToPoint = 3,
    kDRPathElementCloseSubpath = 4
} DRPathElementType;

typedef struct DRPathElement {
    DRPathElementType type;
    DRPoint *points; /* 1, 1, 2, 3 and 0 points; the end point last */
} DRPathElement;

typedef void (*DRPathApplierFunction)(void *info, const DRPathElement *element);

DR_EXPORT DRTypeID DRPathGetTypeID(void);
DR_EXPORT DRMutablePathRef DRPathCreateMutable(void);
DR_EXPORT DRMutablePathRef DRPathCreateMutableCopy(DRPathRef path);
DR_EXPORT DRPathRef DRPathRetain(DRPathRef path);
DR_EXPORT void DRPathRelease(DRPathRef path);
DR_EXPORT bool DRPathEqualToPath(DRPathRef p1, DRPathRef p2);

DR_EXPORT void DRPathMoveToPoint(DRMutablePathRef path, const DRAffineTransform *m, DRFloat x, DRFloat y);
DR_EXPORT void DRPathAddLineToPoint(DRMutablePathRef path, const DRAffineTransform *m, DRFloat x, DRFloat y);
DR_EXPORT void DRPathAddQuadCurveToPoint(DRMutablePathRef path, const DRAffineTransform *m, DRFloat cpx, DRFloat cpy,
                                         DRFloat x, DRFloat y);
DR_EXPORT void DRPathAddCurveToPoint(DRMutablePathRef path, const DRAffineTransform *m, DRFloat cp1x, DRFloat cp1y,
                                     DRFloat cp2x, DRFloat cp2y, DRFloat x, DRFloat y);
/* A closed subpath: move to the origin, lines to the other three corners counter-clockwise (y up), close.
 * This and DRPathAddPath add all their elements or, when memory is short, none. */
DR_EXPORT void DRPathAddRect(DRMutablePathRef path, const DRAffineTransform *m, DRRect rect);
DR_EXPORT void DRPathAddPath(DRMutablePathRef path, const DRAffineTransform *m, DRPathRef other);
DR_EXPORT void DRPathCloseSubpath(DRMutablePathRef path);

DR_EXPORT bool DRPathIsEmpty(DRPathRef path);
DR_EXPORT DRPoint DRPathGetCurrentPoint(DRPathRef path);
/* The bounds of all points, control points included; the null rectangle for an empty path. */
DR_EXPORT DRRect DRPathGetBoundingBox(DRPathRef path);
DR_EXPORT void DRPathApply(DRPathRef path, void *info, DRPathApplierFunction function);
/* Whether the point (mapped by m when given) is inside the filled path, with the non-zero winding rule or,
 * when `eo_fill` is true, the even-odd rule. */
DR_EXPORT bool DRPathContainsPoint(DRPathRef path, const DRAffineTransform *m, DRPoint point, bool eo_fill);

DR_EXTERN_C_END

#endif
