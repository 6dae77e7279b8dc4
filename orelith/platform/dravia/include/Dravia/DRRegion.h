#ifndef DRAVIA_DRREGION_H
#define DRAVIA_DRREGION_H

/* Regions of whole pixels and bounding shapes.
 *
 * Region data is a list of 32-bit words: bands {y, n, x0, x1, ...} where n = 2 + the number of x values
 * and each pair [x0, x1) is a span; a band covers the rows from its y up to the next band's y. The list
 * starts with the band {INT32_MIN, 2}, its last band has no spans, and the word INT32_MAX ends it. The
 * data a region gives is always canonical: spans are increasing, never touch or overlap, and two
 * consecutive bands never have the same spans. Rectangles given as floats are rounded outwards and clamped to
 * [-2^30, 2^30 - 1], which holds every width and height in 31 bits. */

#include <Dravia/DRGeometry.h>

DR_EXTERN_C_BEGIN

typedef struct DRSRegion *DRSRegionRef;
typedef struct DRSRegionEnumeratorState *DRSRegionEnumeratorRef;
typedef struct DRSBoundingShape *DRSBoundingShapeRef;

DR_EXPORT DRSRegionRef DRSNewEmptyRegion(void);
/* Coordinates are clamped as above (so the infinite rectangle gives a finite one). */
DR_EXPORT DRSRegionRef DRSNewRegionWithRect(const DRRect *rect);
/* Data in the band format above, length in bytes (the terminator included); null when it is malformed. */
DR_EXPORT DRSRegionRef DRSNewRegionWithData(const void *data, size_t length);
DR_EXPORT DRSRegionRef DRSRetainRegion(DRSRegionRef region);
DR_EXPORT void DRSReleaseRegion(DRSRegionRef region);

/* The region's band words, valid while the region lives; false for a null region. */
DR_EXPORT bool DRSGetRegionData(DRSRegionRef region, const int32_t **data, size_t *length);
DR_EXPORT bool DRSRegionIsEmpty(DRSRegionRef region);
DR_EXPORT bool DRSRegionIsRectangular(DRSRegionRef region);
DR_EXPORT bool DRSEqualRegions(DRSRegionRef a, DRSRegionRef b);
DR_EXPORT void DRSGetRegionBounds(DRSRegionRef region, DRRect *bounds);
/* True when every pixel of the (outwards rounded) rectangle lies in the region; false for an empty one. */
DR_EXPORT bool DRSRectInRegion(DRSRegionRef region, const DRRect *rect);
DR_EXPORT bool DRSPointInRegion(DRSRegionRef region, DRPoint point);

/* New regions; null only when an argument is null or memory is short. */
DR_EXPORT DRSRegionRef DRSUnionRegion(DRSRegionRef a, DRSRegionRef b);
DR_EXPORT DRSRegionRef DRSIntersectRegion(DRSRegionRef a, DRSRegionRef b);
DR_EXPORT DRSRegionRef DRSDiffRegion(DRSRegionRef a, DRSRegionRef b);
DR_EXPORT DRSRegionRef DRSUnionRegionWithRect(DRSRegionRef region, const DRRect *rect);
DR_EXPORT DRSRegionRef DRSIntersectRegionWithRect(DRSRegionRef region, const DRRect *rect);
DR_EXPORT DRSRegionRef DRSOffsetRegion(DRSRegionRef region, int32_t dx, int32_t dy);
/* Each rectangle is mapped, rounded outwards, and the results are united. */
DR_EXPORT DRSRegionRef DRSTransformRegion(DRSRegionRef region, DRAffineTransform transform);

/* Rectangles from top to bottom, left to right; DRSNextRect gives null after the last one. */
DR_EXPORT DRSRegionEnumeratorRef DRSRegionEnumerator(DRSRegionRef region);
DR_EXPORT const DRRect *DRSNextRect(DRSRegionEnumeratorRef enumerator);
DR_EXPORT void DRSReleaseRegionEnumerator(DRSRegionEnumeratorRef enumerator);

/* A bounding shape collects rectangles; its region is their union. */
DR_EXPORT DRSBoundingShapeRef DRSBoundingShapeCreate(void);
DR_EXPORT void DRSBoundingShapeAddRect(DRSBoundingShapeRef shape, const DRRect *rect);
/* A new region (the caller releases it). */
DR_EXPORT DRSRegionRef DRSBoundingShapeGetRegion(DRSBoundingShapeRef shape);
DR_EXPORT void DRSBoundingShapeReset(DRSBoundingShapeRef shape);
DR_EXPORT DRSBoundingShapeRef DRSBoundingShapeRetain(DRSBoundingShapeRef shape);
DR_EXPORT void DRSBoundingShapeRelease(DRSBoundingShapeRef shape);

DR_EXTERN_C_END

#endif
