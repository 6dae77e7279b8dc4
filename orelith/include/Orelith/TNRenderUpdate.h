#ifndef ORELITH_TNRENDERUPDATE_H
#define ORELITH_TNRENDERUPDATE_H

/* Render updates: the evaluation of one frame. A host begins an update for a time and a bounds
   rectangle, adds its render contexts from the front-most to the back-most (each locked with
   TNRenderContextLock while it is added when another thread commits into it), may add damage of
   its own, hands the update to a renderer and finishes it. The update shape is the area that
   must be redrawn; the next time says when something shown changes again by itself.

   An update is used by one thread at a time. Everything the update keeps alive for the renderer
   is released by TNRenderUpdateFinish. */

#include <Orelith/TNBase.h>
#include <Orelith/TNRenderContext.h>
#include <Dravia/DRGeometry.h>
#include <Dravia/DRRegion.h>
#include <stddef.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

typedef struct TNRenderUpdate *TNRenderUpdateRef;

/* A new update, or null when memory cannot be had. buffer (may be null; typically on the
   caller's stack) holds the update's transient records until Finish; one too small for them is
   not used. timeStamp is the caller's time-stamp record, kept and returned unchanged. Each update
   gets the next number of a process-wide seed (the first gets 1); a referenceSeed of 0 stands
   for the seed before this update's. bounds null is the empty rectangle; the bounds are the
   smallest rectangle of whole pixels around it. The update shape starts empty, or as the bounds
   when TN_DISABLE_DIRTY_REGIONS is set. */
TN_EXPORT TNRenderUpdateRef TNRenderUpdateBegin(void *buffer, size_t bufferSize, double time, void *timeStamp,
                                                uint32_t referenceSeed, const DRRect *bounds);

/* Evaluates the context's layers at the update's time and moves the context's damage into the
   update shape. A context without root layer only gives its damage. Hold the context's lock
   (TNRenderContextLock) around this call and the drawing that follows.

   A context's layers are drawn by one update at a time: added to an update while another one that
   has them is not yet finished, they are left out of this one (a line in the log says so, at most
   once a second with how often it came in between). Threads
   that draw one context therefore take turns, each finishing its update (TNRenderUpdateFinish, on
   any thread, with or without the lock) before the next adds the context. */
TN_EXPORT void TNRenderUpdateAddContext(TNRenderUpdateRef update, TNRenderContextRef context);

/* Adds to (or replaces) the update shape the smallest rectangle of whole pixels around rect. */
TN_EXPORT void TNRenderUpdateAddRect(TNRenderUpdateRef update, const DRRect *rect);
TN_EXPORT void TNRenderUpdateSetRect(TNRenderUpdateRef update, const DRRect *rect);

/* Adds to (or replaces) the update shape the region. A null region, or one that is not a
   well-formed band list, is ignored; an empty region given to Set empties the update shape. */
TN_EXPORT void TNRenderUpdateAddRegion(TNRenderUpdateRef update, DRSRegionRef region);
TN_EXPORT void TNRenderUpdateSetRegion(TNRenderUpdateRef update, DRSRegionRef region);

/* A new region of the update shape; the caller releases it. */
TN_EXPORT DRSRegionRef TNRenderUpdateCopyRegion(TNRenderUpdateRef update);

/* The bounds; DRRectNull when empty. */
TN_EXPORT DRRect TNRenderUpdateGetBounds(TNRenderUpdateRef update);
TN_EXPORT uint32_t TNRenderUpdateGetSeed(TNRenderUpdateRef update);
TN_EXPORT double TNRenderUpdateGetTime(TNRenderUpdateRef update);
TN_EXPORT void *TNRenderUpdateGetTimeStamp(TNRenderUpdateRef update);
/* The earliest time at which something shown changes by itself; HUGE_VAL when nothing does. */
TN_EXPORT double TNRenderUpdateGetNextTime(TNRenderUpdateRef update);

/* Releases everything the update holds and frees it; null is ignored. */
TN_EXPORT void TNRenderUpdateFinish(TNRenderUpdateRef update);

TN_EXTERN_C_END

#endif
