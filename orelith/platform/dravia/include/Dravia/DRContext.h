#ifndef DRAVIA_DRCONTEXT_H
#define DRAVIA_DRCONTEXT_H

/* Drawing contexts over bitmaps in memory (bitmap contexts).
 *
 * User space has its origin at the bottom-left corner of the bitmap with y growing upwards: the bitmap's
 * first row in memory is its top row. Pixel layouts are those listed in DRImage.h; the context draws with
 * premultiplied colours. Regions handed to DRContextReplacePathWithShapePath are in device pixels, in the
 * same bottom-up orientation. */

#include <Dravia/DRImage.h>
#include <Dravia/DRPath.h>
#include <Dravia/DRPattern.h>
#include <Dravia/DRRegion.h>

DR_EXTERN_C_BEGIN

typedef struct DRContext *DRContextRef;

/* Porter-Duff operations and plus-lighter (cairo's add); plus-darker has no cairo counterpart and draws as
 * source-over. */
typedef enum DRCompositeOperation {
    kDRCompositeClear = 0,
    kDRCompositeCopy = 1,
    kDRCompositeSourceOver = 2,
    kDRCompositeSourceIn = 3,
    kDRCompositeSourceOut = 4,
    kDRCompositeSourceAtop = 5,
    kDRCompositeDestinationOver = 6,
    kDRCompositeDestinationIn = 7,
    kDRCompositeDestinationOut = 8,
    kDRCompositeDestinationAtop = 9,
    kDRCompositeXOR = 10,
    kDRCompositePlusDarker = 11,
    kDRCompositePlusLighter = 12
} DRCompositeOperation;

typedef enum DRInterpolationQuality {
    kDRInterpolationDefault = 0,
    kDRInterpolationNone = 1,
    kDRInterpolationLow = 2,
    kDRInterpolationHigh = 3
} DRInterpolationQuality;

DR_EXPORT DRTypeID DRContextGetTypeID(void);
/* The bits per pixel follow from the arguments: the space's components plus alpha (or its skipped
 * slot), 16 for 5-bit RGB, the component size for alpha-only info; in an RGB space 16-bit components
 * are RGBA half floats, 32-bit components RGBA floats with kDRBitmapFloatComponents and one float (an
 * alpha plane) without it. Null for a layout that cannot be drawn, a null space (allowed only with
 * alpha-only info), row bytes too small for the width, or absurd dimensions (sizes are checked in 64
 * bits; cairo draws at most 32767 pixels a side). With null data the context allocates zeroed memory. */
DR_EXPORT DRContextRef DRBitmapContextCreate(void *data, size_t width, size_t height, size_t bits_per_component,
                                             size_t bytes_per_row, DRColorSpaceRef space, uint32_t bitmap_info);
/* Points the context at other memory with another size and layout of the same colour space and alpha
 * info; (x, y) is the device pixel of the user-space origin. The graphics state is reset. False (the
 * context left unusable for drawing) when the arguments cannot be drawn. */
DR_EXPORT bool DRBitmapContextSetData(DRContextRef context, size_t x, size_t y, size_t width, size_t height,
                                      void *data, size_t bits_per_component, size_t bits_per_pixel,
                                      size_t bytes_per_row);
DR_EXPORT void *DRBitmapContextGetData(DRContextRef context);
DR_EXPORT size_t DRBitmapContextGetWidth(DRContextRef context);
DR_EXPORT size_t DRBitmapContextGetHeight(DRContextRef context);
DR_EXPORT size_t DRBitmapContextGetBytesPerRow(DRContextRef context);
DR_EXPORT size_t DRBitmapContextGetBitsPerComponent(DRContextRef context);
DR_EXPORT size_t DRBitmapContextGetBitsPerPixel(DRContextRef context);
DR_EXPORT uint32_t DRBitmapContextGetBitmapInfo(DRContextRef context);
DR_EXPORT DRColorSpaceRef DRBitmapContextGetColorSpace(DRContextRef context);

DR_EXPORT DRContextRef DRContextRetain(DRContextRef context);
DR_EXPORT void DRContextRelease(DRContextRef context);
/* Every drawing call writes the memory before it returns; flush is kept for callers that expect it. */
DR_EXPORT void DRContextFlush(DRContextRef context);

/* Graphics state: transform, clip, fill colour, composite operation, interpolation quality. A save that
 * cannot get memory saves nothing, so its matching restore finds nothing to restore. */
DR_EXPORT void DRContextSaveGState(DRContextRef context);
DR_EXPORT void DRContextRestoreGState(DRContextRef context);
/* Back to the initial state: identity transform, no clip, opaque black, source-over, default quality, no path. */
DR_EXPORT void DRContextResetState(DRContextRef context);
DR_EXPORT DRAffineTransform DRContextGetCTM(DRContextRef context);
DR_EXPORT void DRContextConcatCTM(DRContextRef context, DRAffineTransform transform);
DR_EXPORT void DRContextScaleCTM(DRContextRef context, DRFloat sx, DRFloat sy);
DR_EXPORT void DRContextTranslateCTM(DRContextRef context, DRFloat tx, DRFloat ty);
DR_EXPORT void DRContextSetCompositeOperation(DRContextRef context, DRCompositeOperation operation);
DR_EXPORT void DRContextSetInterpolationQuality(DRContextRef context, DRInterpolationQuality quality);
/* A colour of any space (converted into the context's) or a pattern colour. */
DR_EXPORT void DRContextSetFillColorWithColor(DRContextRef context, DRColorRef color);
DR_EXPORT void DRContextSetRGBFillColor(DRContextRef context, DRFloat red, DRFloat green, DRFloat blue, DRFloat alpha);

/* The current path, built in user space. */
DR_EXPORT void DRContextBeginPath(DRContextRef context);
DR_EXPORT void DRContextAddPath(DRContextRef context, DRPathRef path);
DR_EXPORT void DRContextAddRect(DRContextRef context, DRRect rect);
/* Replaces the current path by the rectangles of the region (device pixels). */
DR_EXPORT void DRContextReplacePathWithShapePath(DRContextRef context, DRSRegionRef region);
/* Intersects the clip with the current path (non-zero winding) and clears the path. */
DR_EXPORT void DRContextClip(DRContextRef context);
DR_EXPORT void DRContextClipToRect(DRContextRef context, DRRect rect);

/* Fills the current path (non-zero winding, and clears it), or a rectangle (the path is kept). */
DR_EXPORT void DRContextFillPath(DRContextRef context);
DR_EXPORT void DRContextFillRect(DRContextRef context, DRRect rect);
/* Draws the image upright into the rectangle, scaled to fit it. */
DR_EXPORT void DRContextDrawImage(DRContextRef context, DRRect rect, DRImageRef image);

DR_EXTERN_C_END

#endif
