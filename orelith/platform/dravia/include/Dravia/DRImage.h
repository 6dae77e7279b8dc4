#ifndef DRAVIA_DRIMAGE_H
#define DRAVIA_DRIMAGE_H

/* Data providers, images and the notification centres of images and patterns.
 *
 * Bitmap information: the alpha info in the low 5 bits, 0x100 for float components, the byte order in
 * bits 12-14 (0 or 0x3000/0x4000 big-endian, 0x1000 16-bit little-endian, 0x2000 32-bit little-endian).
 * The pixel layouts understood by drawing (bits per component / bits per pixel):
 *   8/32  RGB with alpha first or last, premultiplied (1, 2), straight (3, 4) or skipped (5, 6)
 *   5/16  RGB with the top (6) or bottom (5) bit skipped
 *   8/8   one component: gray in a gray space, alpha otherwise (alpha info 7 always alpha)
 *   16/64 and 32/128  half or single float RGBA, premultiplied, red first
 *   16/16 and 32/32   one half or single float component, alpha (gray in a gray space)
 * An image without colour space is a mask: drawing it paints the fill colour where the decoded sample
 * (decode {1, 0} inverts) is 0, as the sample's coverage. */

#include <Dravia/DRColor.h>
#include <Dravia/DRGeometry.h>

DR_EXTERN_C_BEGIN

typedef struct DRDataProvider *DRDataProviderRef;
typedef struct DRImage *DRImageRef;
typedef struct DRNotificationCenter *DRNotificationCenterRef;

enum {
    kDRImageAlphaNone = 0,
    kDRImageAlphaPremultipliedLast = 1,
    kDRImageAlphaPremultipliedFirst = 2,
    kDRImageAlphaLast = 3,
    kDRImageAlphaFirst = 4,
    kDRImageAlphaNoneSkipLast = 5,
    kDRImageAlphaNoneSkipFirst = 6,
    kDRImageAlphaOnly = 7
};
enum {
    kDRBitmapAlphaInfoMask = 0x1f,
    kDRBitmapFloatComponents = 0x100,
    kDRBitmapByteOrderMask = 0x7000,
    kDRBitmapByteOrderDefault = 0,
    kDRBitmapByteOrder16Little = 0x1000,
    kDRBitmapByteOrder32Little = 0x2000,
    kDRBitmapByteOrder16Big = 0x3000,
    kDRBitmapByteOrder32Big = 0x4000
};
enum { kDRRenderingIntentDefault = 0 };

typedef void (*DRDataProviderReleaseDataCallback)(void *info, const void *data, size_t size);

DR_EXPORT DRTypeID DRDataProviderGetTypeID(void);
/* The bytes are not copied; `release` (may be null) runs with (info, data, size) when the provider goes. */
DR_EXPORT DRDataProviderRef DRDataProviderCreateWithData(void *info, const void *data, size_t size,
                                                         DRDataProviderReleaseDataCallback release);
DR_EXPORT DRDataProviderRef DRDataProviderRetain(DRDataProviderRef provider);
DR_EXPORT void DRDataProviderRelease(DRDataProviderRef provider);
DR_EXPORT size_t DRDataProviderGetSize(DRDataProviderRef provider);
/* The provider's bytes; every get is matched by an unget. */
DR_EXPORT const void *DRDataProviderGetBytePointer(DRDataProviderRef provider);
DR_EXPORT void DRDataProviderUngetBytePointer(DRDataProviderRef provider, const void *pointer);

DR_EXPORT DRTypeID DRImageGetTypeID(void);
/* Null when an argument is missing or inconsistent, or when the provider holds fewer bytes than
 * bytes_per_row * (height - 1) + the last row's pixels. `decode` (a pair of floats per colour component,
 * one pair for a mask; may be null) is copied. Sizes are checked in 64 bits. Any layout is accepted, also
 * one that drawing cannot read (such images hold their data and draw nothing); one component a pixel
 * reads as gray in a gray space and as alpha in any other. */
DR_EXPORT DRImageRef DRImageCreate(size_t width, size_t height, size_t bits_per_component, size_t bits_per_pixel,
                                   size_t bytes_per_row, DRColorSpaceRef space, uint32_t bitmap_info,
                                   DRDataProviderRef provider, const DRFloat *decode, bool should_interpolate,
                                   int32_t intent);
DR_EXPORT DRImageRef DRImageRetain(DRImageRef image);
DR_EXPORT void DRImageRelease(DRImageRef image);
DR_EXPORT size_t DRImageGetWidth(DRImageRef image);
DR_EXPORT size_t DRImageGetHeight(DRImageRef image);
DR_EXPORT size_t DRImageGetBitsPerComponent(DRImageRef image);
DR_EXPORT size_t DRImageGetBitsPerPixel(DRImageRef image);
DR_EXPORT size_t DRImageGetBytesPerRow(DRImageRef image);
DR_EXPORT uint32_t DRImageGetBitmapInfo(DRImageRef image);
DR_EXPORT uint32_t DRImageGetAlphaInfo(DRImageRef image);
DR_EXPORT DRColorSpaceRef DRImageGetColorSpace(DRImageRef image);
DR_EXPORT DRDataProviderRef DRImageGetDataProvider(DRImageRef image);
DR_EXPORT const DRFloat *DRImageGetDecode(DRImageRef image);
DR_EXPORT bool DRImageGetShouldInterpolate(DRImageRef image);
DR_EXPORT bool DRImageIsMask(DRImageRef image);
/* Images made here carry no mask, no masking colours and no matte: these give null. */
DR_EXPORT DRImageRef DRImageGetMask(DRImageRef image);
DR_EXPORT const DRFloat *DRImageGetMaskingColors(DRImageRef image);
DR_EXPORT const DRFloat *DRImageGetMatte(DRImageRef image);

/* Notification centres: callbacks run on the thread that drops the last reference of the object,
 * before the object is destroyed. */
typedef const char *DRNotificationName;
typedef void (*DRNotificationCallback)(DRNotificationCenterRef center, void *observer, DRNotificationName name,
                                       const void *object, const void *user_info);

DR_EXTERN const DRNotificationName kDRImageWillDeallocate;
DR_EXTERN const DRNotificationName kDRPatternWillDeallocate;

DR_EXPORT DRNotificationCenterRef DRImageNotificationCenter(void);
DR_EXPORT DRNotificationCenterRef DRPatternNotificationCenter(void);
/* Registers `callback` for `name` (null: every name); `object` (null: every object) filters the sender.
 * Adding the same (callback, observer, name, object) again changes nothing. */
DR_EXPORT void DRNotificationCenterAddCallback(DRNotificationCenterRef center, void *observer,
                                               DRNotificationCallback callback, DRNotificationName name,
                                               const void *object);
DR_EXPORT void DRNotificationCenterRemoveCallback(DRNotificationCenterRef center, void *observer,
                                                  DRNotificationCallback callback, DRNotificationName name,
                                                  const void *object);

DR_EXTERN_C_END

#endif
