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

typedef enum DRLineCap { kDRLineCapButt = 0, kDRLineCapRound = 1, kDRLineCapSquare = 2 } DRLineCap;
typedef enum DRLineJoin { kDRLineJoinMiter = 0, kDRLineJoinRound = 1, kDRLineJoinBevel = 2 } DRLineJoin;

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


/* Stroking and dashing. Both first map the path's points by m (when given), flatten its curves to within
 * 0.01 unit, measure widths and lengths in the mapped space, and return a new path that the caller
 * releases, or NULL for a NULL path, an invalid argument or short memory. Any thread; the path is only
 * read. */

/* The outline of the path stroked `width` wide: filled with the non-zero winding rule it covers what
 * stroking the path covers (each segment, join and cap an outline of its own, all wound the same way). A
 * miter join longer than `miter_limit` times the width becomes a bevel. A subpath that is one point draws
 * a round or square dot (the square axis-aligned); a zero width gives an empty path. A negative or not
 * finite width, a NaN miter limit or a cap or join outside its enum is invalid. */
DR_EXPORT DRPathRef DRPathCreateStrokedPath(DRPathRef path, const DRAffineTransform *m, DRFloat width, DRLineCap cap,
                                            DRLineJoin join, DRFloat miter_limit);
/* The path cut into dashes: open subpaths of lines, `lengths` alternating on and off (an odd count used
 * twice over), starting `phase` units into the pattern at every subpath. A dash of length 0 is a subpath
 * of one point (stroked as a dot). On a closed subpath the dash running through its start is one subpath,
 * and a subpath never switched off stays closed. `count` 0 gives a copy of the (mapped) path. NULL
 * `lengths` with a count, a negative or not finite length, a pattern of total 0 or a not finite phase is
 * invalid; a pattern that would cut the path into more than about a million pieces fails. */
DR_EXPORT DRPathRef DRPathCreateDashedPath(DRPathRef path, const DRAffineTransform *m, DRFloat phase,
                                           const DRFloat *lengths, size_t count);

DR_EXTERN_C_END

#endif
