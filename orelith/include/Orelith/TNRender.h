#ifndef ORELITH_TNRENDER_H
#define ORELITH_TNRENDER_H

/* The render model's C interface: references to render objects, debug output, notifications,
   global feature flags, the pixel-format table and render images. */

#include <Orelith/TNBase.h>
#include <Orelith/TNRenderContext.h>
#include <Dravia/DRImage.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

/* Render objects are opaque; every one is reference counted. */

/* Adds a reference and returns the object; null stays null, and so does an object whose last
   reference is already gone. */
TN_EXPORT void *TNRenderRetain(void *object);
/* Drops a reference; the last one frees the object. Null is ignored. */
TN_EXPORT void TNRenderRelease(void *object);

/* Prints the object (or "()" for null) and a line break to the standard error stream. */
TN_EXPORT void TNRenderShow(void *object);
/* Prints the number of live render objects of each type to the standard error stream. */
TN_EXPORT void TNRenderShowStatistics(void);

/* Notifications. Kinds:
     0  a context was committed        (object: the context)
     1  a context was created          (object: the context)
     2  a context is being destroyed   (object: the context; its observers are then removed)
     3  pixels are being finalised     (object: the image, pixel buffer, shared memory or surface)
    11  TNRenderCollect was called     (object: null; value: the level)
   Kinds 4 to 10 are never posted by the library; hosts may use them. Kinds above 11 are
   ignored. Observers run on the posting thread, oldest first; a callback may add, remove
   (itself included) and post.

   The posting thread may be in the middle of any call of the library: kind 3 comes from whichever
   thread drops the last use of the pixels, in a flush, a frame, an update's finish or a release,
   possibly with a render context locked. So an observer must not wait for another thread that may
   be calling the library. It must return normally (TNBase.h): an exception that leaves it is
   reported, and the post goes on with the next observer. */
typedef void (*TNRenderNotificationCallback)(void *object, void *context, void *value);

/* object: the one object to observe, or null for all. A null callback adds nothing. */
TN_EXPORT void TNRenderNotificationAddObserver(uint32_t kind, void *object,
                                               TNRenderNotificationCallback callback, void *context);
/* Removes the first observer added with these four values; once it returns, no other thread is
   in its callback and it is not called again. */
TN_EXPORT void TNRenderNotificationRemoveObserver(uint32_t kind, void *object,
                                                  TNRenderNotificationCallback callback, void *context);
TN_EXPORT void TNRenderNotificationRemoveEveryObserver(void *context);
/* With remove, the observers added for exactly this (non-null) object are removed after the post. */
TN_EXPORT void TNRenderNotificationPostNotification(uint32_t kind, void *object, void *value, bool remove);

/* Asks observers of kind 11 to free what they can; a negative level does nothing. */
TN_EXPORT void TNRenderCollect(int32_t level);

/* Feature flags every renderer adds to its own. */
TN_EXPORT uint32_t TNRenderGetGlobalFeatureFlags(void);
TN_EXPORT void TNRenderSetGlobalFeatureFlags(uint32_t flags);

/* Pixel formats 0 to 13: "ARGB8888", "BGRA8888", "XRGB8888", "BRGX8888", "XRGB1555", "BGRX5551",
   "CbYCrY8", "YCbYCr8", "S8", "A8", "RGBAh", "RGBAf", "Ah", "Af". Other numbers are "UNKNOWN"
   with 0 bits. */
TN_EXPORT uint32_t TNRenderImageBitsPerPixel(uint32_t format);
TN_EXPORT uint32_t TNRenderImageBitsPerComponent(uint32_t format);
TN_EXPORT bool TNRenderImageHasAlpha(uint32_t format);
/* The graphics library's bitmap info of the format's layout. */
TN_EXPORT uint32_t TNRenderImageDRBitmapInfo(uint32_t format);
TN_EXPORT bool TNRenderImageIsNative(uint32_t format);
TN_EXPORT const char *TNRenderImageFormatName(uint32_t format);
/* Bytes of a row of width pixels, rounded up to a multiple of 32; 0 when that is beyond size_t. */
TN_EXPORT size_t TNRenderImageRowbytes(uint32_t format, size_t width);

/* Render images: bitmaps of one pixel format with one or more mipmap levels. An image is a render
   object (TNRenderRetain, TNRenderRelease); its pixels stay in place until the image, and every
   tile and graphics-library image the library made over them, are gone. Then the release callback
   runs with (data, argument), on the thread that dropped the last use. That may be in the middle
   of any call of the library (a flush, a frame, an update's finish, a collection) with its locks
   held: the callback frees or hands back the pixels and returns. It must not wait for another
   thread, lock a render context or use a renderer. It must return normally (TNBase.h): an
   exception that leaves it is reported, and the image is freed all the same. */
typedef struct TNRenderImage *TNRenderImageRef;
typedef void (*TNRenderImageReleaseCallback)(void *data, void *argument);

/* A one-level image without colour space over data with rowbytes bytes a row. Null (and the
   release callback not called) for an unknown format, a width, height or data of 0, row bytes
   shorter than a row of pixels or above 2^32 - 1, or when memory is short. */
TN_EXPORT TNRenderImageRef TNRenderImageNew(uint32_t format, uint32_t width, uint32_t height, void *data,
                                            size_t rowbytes, TNRenderImageReleaseCallback release,
                                            void *argument);
/* The same with levelCount (1 to 32; 0 counts as 1) levels that follow each other in data, level l
   being max(1, width >> l) x max(1, height >> l) pixels with rowbytes[l] bytes a row, and a colour
   space (may be null; retained unless it needs no colour matching). */
TN_EXPORT TNRenderImageRef TNRenderImageNewMipmapped(DRColorSpaceRef space, uint32_t format, uint32_t width,
                                                     uint32_t height, uint32_t levelCount, void *data,
                                                     const size_t *rowbytes, TNRenderImageReleaseCallback release,
                                                     void *argument);
/* The render image of a graphics-library image for drawing in space, retained for the caller; null
   when it cannot be made. Pixels in a layout the renderers take as it is (32-bit little-endian
   premultiplied-first or skip-first RGB, 16-bit little-endian 5-5-5 RGB, 8-bit masks with the decode
   array {1, 0}) are shared; others, and any image asked for with mipmaps, are copied, and each copy
   is logged when TN_LOG_IMAGE_COPIES is set. The result is kept for the graphics-library image
   while it lives, so asking again gives the same render image. */
TN_EXPORT TNRenderImageRef TNRenderImageNewWithDRImage(DRImageRef image, DRColorSpaceRef space, bool mipmap);
/* A graphics-library image over the pixels of the image's first level, retained for the caller; the
   same one while the image's pixels are unchanged. Null when it cannot be made. */
TN_EXPORT DRImageRef TNRenderImageCopyDRImage(TNRenderImageRef image);
/* The pixel size of an image or of any other render object carrying pixels; 0 for other objects. */
TN_EXPORT int32_t TNRenderImageGetWidth(void *texture);
TN_EXPORT int32_t TNRenderImageGetHeight(void *texture);

TN_EXTERN_C_END

#endif
