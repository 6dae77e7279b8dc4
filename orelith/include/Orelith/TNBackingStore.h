#ifndef ORELITH_TNBACKINGSTORE_H
#define ORELITH_TNBACKINGSTORE_H

/* Backing stores: the drawing surface behind a layer whose contents the client draws itself. The
   client invalidates parts of the store, and an update redraws what is invalid through the
   client's drawing callback into shared pixel memory that the renderer reads without copying. The
   store double-buffers (a third buffer while the renderer still holds both); a collection that
   the host runs from time to time releases buffers that stay idle.

   A store is an object of the base-object library (OBRetain, OBRelease, OBCopyDescription:
   "<TNBackingStore 0x...>"). Create returns one reference.

   Threads: any thread may call any function. The drawing callback runs on the updating thread
   with the store unlocked; an update from that callback returns at once, and an update from
   another thread waits until the running drawing has ended. GetUpdateRegion does not lock: use it
   from the thread that updates. */

#include <Orelith/TNBase.h>
#include <Orelith/TNRender.h>
#include <Obrion/OBBase.h>
#include <Dravia/DRColor.h>
#include <Dravia/DRContext.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRRegion.h>

#include <stdbool.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

typedef struct TNBackingStore *TNBackingStoreRef;

/* Draws into context: a bitmap context over one level of the store, clipped to the part being
   redrawn and scaled so that the client always draws in the pixels of the first level (origin at
   the bottom left). The context is valid during the call only. Runs on the updating thread with
   the store unlocked (see Threads above); it may call the library, where an update of this same
   store returns at once. It must return normally (TNBase.h): an exception that leaves it is
   reported, and what it drew until then is kept. */
typedef void (*TNBackingStoreDrawCallback)(DRContextRef context, void *info);

enum {
    kTNBackingStoreOpaque = 0x1,        /* no alpha: the pixel format without alpha */
    kTNBackingStoreClear = 0x2,         /* the part to redraw is cleared to zero bytes first */
    kTNBackingStoreMipmaps = 0x4,       /* detail levels down to 8 x 8 */
    kTNBackingStoreScaleLevels = 0x8    /* with mipmaps: upper levels are scaled down, not drawn */
};

TN_EXPORT OBTypeID TNBackingStoreGetTypeID(void);
/* A new store without buffers; null when the object cannot be made. Its first update draws
   nothing until it is invalidated. */
TN_EXPORT TNBackingStoreRef TNBackingStoreCreate(void);
/* The colour space the next update draws in; true when it changed (the store is then wholly
   invalid). */
TN_EXPORT bool TNBackingStoreSetColorSpace(TNBackingStoreRef store, DRColorSpaceRef space);
/* Marks a rectangle (store pixels) for redrawing; null marks the whole store. */
TN_EXPORT void TNBackingStoreInvalidate(TNBackingStoreRef store, const DRRect *rect);
/* A volatile store hands out no images; its next update redraws it whole. Always true. */
TN_EXPORT bool TNBackingStoreSetVolatile(TNBackingStoreRef store, bool isVolatile);
TN_EXPORT bool TNBackingStoreIsVolatile(TNBackingStoreRef store);
/* Redraws what is invalid at width x height pixels through callback (flags kTNBackingStore...).
   Nothing is drawn when nothing is invalid, or when no memory can be had for the size (the damage
   then stays pending). */
TN_EXPORT void TNBackingStoreUpdate(TNBackingStoreRef store, uint32_t width, uint32_t height, uint32_t flags,
                                    TNBackingStoreDrawCallback callback, void *info);
/* The part the last update redrew (not retained), or null after a whole redraw. */
TN_EXPORT DRSRegionRef TNBackingStoreGetUpdateRegion(TNBackingStoreRef store);
/* The pixels of the last update as a render image / a graphics-library image, owned by the store
   (retain what you keep) and valid until its next update or collection; null before the first
   update and while volatile. */
TN_EXPORT TNRenderImageRef TNBackingStoreGetRenderImage(TNBackingStoreRef store);
TN_EXPORT DRImageRef TNBackingStoreGetDRImage(TNBackingStoreRef store);
/* Releases buffers idle for more than 10 s that nobody uses, on every store not locked elsewhere.
   now is in seconds of any clock the host uses for every call (TNCurrentMediaTime, say). Returns
   the earliest time at which a later collection could free something, HUGE_VAL when none. */
TN_EXPORT double TNBackingStoreCollect(double now);

TN_EXTERN_C_END

#endif
