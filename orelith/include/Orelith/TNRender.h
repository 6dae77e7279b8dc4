#ifndef ORELITH_TNRENDER_H
#define ORELITH_TNRENDER_H

/* The render model's C interface: references to render objects, debug output, notifications,
   global feature flags and the pixel-format table. */

#include <Orelith/TNBase.h>
#include <Orelith/TNRenderContext.h>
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
   (itself included) and post. */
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

TN_EXTERN_C_END

#endif
