#ifndef ORELITH_TNRENDERCONTEXT_H
#define ORELITH_TNRENDERCONTEXT_H

/* Render contexts: the roots that render updates and renderers read. A context has a
   process-unique id (never 0) by which it can be found, the options it was made with, a commit
   seed raised by every commit, and a lock that a host holds while it reads the context's tree.
   A context is a render object: TNRenderRetain and TNRenderRelease count its references. */

#include <Orelith/TNBase.h>
#include <Dravia/DRGeometry.h>
#include <Dravia/DRRegion.h>
#include <Obrion/OBDictionary.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

typedef struct TNRenderContext *TNRenderContextRef;

/* A new context holding one reference for the caller, or null when memory cannot be had.
   Options (retained, may be null): "disableGroupOpacity" and "disableEdgeAA", each honoured only
   when its value is the boolean true. Observers of notification 1 are told before it returns. */
TN_EXPORT TNRenderContextRef TNRenderContextNew(OBDictionaryRef options);

/* Shuts the context down: it can no longer be found by its id, observers of notification 2 are
   told and then forgotten for it, and what was installed in it is released. Destroy consumes the
   reference that TNRenderContextNew gave; the context is freed unless the caller took another
   reference (TNRenderRetain). Destroying it again is safe only while such a reference is held,
   and then does nothing. */
TN_EXPORT void TNRenderContextDestroy(TNRenderContextRef context);

/* The live context with this id, retained (release it with TNRenderRelease); null for 0, an
   unknown id or a destroyed context. */
TN_EXPORT TNRenderContextRef TNRenderContextById(uint32_t contextId);

/* The options the context was made with, not retained; null when none were given. */
TN_EXPORT OBDictionaryRef TNRenderContextGetOptions(TNRenderContextRef context);
TN_EXPORT uint32_t TNRenderContextGetId(TNRenderContextRef context);
/* Raised by one at the end of every commit into the context. */
TN_EXPORT uint32_t TNRenderContextGetCommitSeed(TNRenderContextRef context);

/* Holds the context's lock (recursive) while the host reads or changes what the context shows;
   commits into the context wait meanwhile. */
TN_EXPORT void TNRenderContextLock(TNRenderContextRef context);
TN_EXPORT void TNRenderContextUnlock(TNRenderContextRef context);

/* Marks the smallest rectangle of whole pixels around rect for redrawing by the next update.
   Called with the context locked. An empty or null rect does nothing. */
TN_EXPORT void TNRenderContextInvalidateRect(TNRenderContextRef context, const DRRect *rect);

/* A new region (the caller releases it) of the pixels the context's root layer and its tree
   covered at the last update; null when the context has no committed root or it covered nothing.
   Called with the context locked. */
TN_EXPORT DRSRegionRef TNRenderContextCopyBoundsRegion(TNRenderContextRef context);

/* The number of the last update in which any layer geometry of the context had to be computed
   again (0 before the first). Called with the context locked. */
TN_EXPORT uint32_t TNRenderContextGetGeometrySeed(TNRenderContextRef context);

/* A new region (the caller releases it) of the pixels the context's tree covered with opaque
   pixels at the last update; null when no update has shown the context or it covered none.
   Called with the context locked. */
TN_EXPORT DRSRegionRef TNRenderContextCopyOpaqueRegion(TNRenderContextRef context);

/* The layer at (x, y) in the view, as the last update placed the context's layers: the
   committed render layer (not retained) of the front-most layer hit, or null when nothing is hit
   or no update has shown the context yet. flags 0x1: hit only where a layer draws (background,
   border, contents); 0x2: hidden and transparent layers are hit too. Called with the context
   locked. */
TN_EXPORT void *TNRenderContextHitTest(TNRenderContextRef context, float x, float y, uint32_t flags);

TN_EXTERN_C_END

#endif
