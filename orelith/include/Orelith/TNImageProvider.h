#ifndef ORELITH_TNIMAGEPROVIDER_H
#define ORELITH_TNIMAGEPROVIDER_H

/* Image providers: a large image that the client supplies in tiles (sub-images) at several levels
   of detail. The client creates a provider with the image size, the tile size and the level
   layout, may register a callback through which tiles can be asked for, and posts tiles with
   TNImageProviderSetSubImage. Posted tiles are held until TNImageProviderInvalidate or the
   provider's end; this library draws none of them (a provider set as layer contents shows
   nothing).

   A provider is an object of the base-object library (OBRetain, OBRelease, OBCopyDescription:
   "<TNImageProvider 0x...: W x H>"). Create returns one reference. Posting tiles is meant for one
   client thread; the callback may be set and cleared from any thread. */

#include <Orelith/TNBase.h>
#include <Obrion/OBBase.h>
#include <Dravia/DRGeometry.h>

#include <stdbool.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

typedef struct TNImageProvider *TNImageProviderRef;

/* Called (by whoever asks for tiles) with the provider and the info given with the callback, on
   that caller's thread; this library itself never calls it, having no consumer of tiles. It may
   post tiles, but must not clear its own callback (clearing waits for the running calls to end).
   It must return normally (TNBase.h): an exception that leaves it is reported and the provider
   goes on. */
typedef void (*TNImageProviderCallback)(TNImageProviderRef provider, void *info);

TN_EXPORT OBTypeID TNImageProviderGetTypeID(void);

/* The number of levels of detail of an image of that size: 1 + floor(log2(min(width, height))),
   and 1 when the smaller side is 0 or 1. */
TN_EXPORT uint32_t TNImageProviderMaxLOD(uint32_t width, uint32_t height);

/* A new provider: the level count is MaxLOD(width, height) + lodBias, at most maxLODCount. Level
   l has the image size shifted by l - lodBias (levels below the bias are larger than the image).
   flags and value are kept unchanged. Null when the object cannot be made. */
TN_EXPORT TNImageProviderRef TNImageProviderCreate(uint32_t width, uint32_t height, int32_t subImageWidth,
                                                   int32_t subImageHeight, uint32_t maxLODCount, uint32_t lodBias,
                                                   uint32_t flags, double value);

TN_EXPORT uint32_t TNImageProviderGetFlags(TNImageProviderRef provider);
TN_EXPORT void TNImageProviderSetImageSize(TNImageProviderRef provider, uint32_t width, uint32_t height);
TN_EXPORT uint32_t TNImageProviderGetImageWidth(TNImageProviderRef provider);
TN_EXPORT uint32_t TNImageProviderGetImageHeight(TNImageProviderRef provider);
TN_EXPORT int32_t TNImageProviderGetSubImageWidth(TNImageProviderRef provider);
TN_EXPORT int32_t TNImageProviderGetSubImageHeight(TNImageProviderRef provider);
TN_EXPORT uint32_t TNImageProviderGetLODCount(TNImageProviderRef provider);
TN_EXPORT uint32_t TNImageProviderGetLODBias(TNImageProviderRef provider);
/* The size of a level; 0 for a level at or beyond the count. */
TN_EXPORT uint32_t TNImageProviderGetLODWidth(TNImageProviderRef provider, uint32_t lod);
TN_EXPORT uint32_t TNImageProviderGetLODHeight(TNImageProviderRef provider, uint32_t lod);
/* (level width / image width, level height / image height); (0, 0) beyond the count. */
TN_EXPORT DRSize TNImageProviderGetLODScale(TNImageProviderRef provider, uint32_t lod);

/* Posts a tile: three integers, the image (any object, or null), a fourth integer and a seed. The
   provider keeps it until Invalidate. */
TN_EXPORT void TNImageProviderSetSubImageWithSeed(TNImageProviderRef provider, int32_t a, int32_t b, int32_t c,
                                                  OBTypeRef image, int32_t d, int32_t seed);
/* The same with seed 0. */
TN_EXPORT void TNImageProviderSetSubImage(TNImageProviderRef provider, int32_t a, int32_t b, int32_t c,
                                          OBTypeRef image, int32_t d);
/* Drops every posted tile. */
TN_EXPORT void TNImageProviderInvalidate(TNImageProviderRef provider);
/* Sets or (with null) clears the callback. Clearing returns only once no call of the old callback
   is running any more, so it must not be called from inside the callback. */
TN_EXPORT void TNImageProviderSetCallback(TNImageProviderRef provider, TNImageProviderCallback callback,
                                          void *info);

TN_EXTERN_C_END

#endif
