#ifndef ORELITH_TNXCONTEXT_H
#define ORELITH_TNXCONTEXT_H

/* Contexts: a context binds one tree of layers (its root layer) to one render context, which render
   updates and renderers read. Changes to the tree accumulate until TNXContextFlush commits them all
   at once; nothing reaches the render context before a flush.

   Threads: a context and its tree are used by one thread at a time. The flush runs the host's
   layout and display callbacks on the calling thread before it takes the render context's lock
   (what they may do: TNXLayer.h, TNXLayerAppearance.h), and holds that lock (TNRenderContextLock)
   while it changes the render tree. */

#include <Orelith/TNBase.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNXObject.h>
#include <Dravia/DRColor.h>
#include <Obrion/OBDictionary.h>

TN_EXTERN_C_BEGIN

/* A new context (one reference) with no root and the display RGB colour space. Its render
   context is made with the options ("disableGroupOpacity", "disableEdgeAA"; may be null). Null
   when memory cannot be had, for the context or for its render context. */
TN_EXPORT TNXContextRef TNXContextCreate(OBDictionaryRef options);

/* The root layer, not retained; null when none. */
TN_EXPORT TNXLayerRef TNXContextGetLayer(TNXContextRef context);
/* Makes layer (or null) the root: the old root's tree leaves the context and is released, the new
   one is retained and joins it. Ignored when unchanged and on an invalidated context. The render
   context learns of the new root at the next flush. */
TN_EXPORT void TNXContextSetLayer(TNXContextRef context, TNXLayerRef layer);

/* The colour space the tree's backing stores draw in, not retained. Setting a space that is not
   equal to the current one retains it and redraws the tree's backing stores in it. */
TN_EXPORT DRColorSpaceRef TNXContextGetColorSpace(TNXContextRef context);
TN_EXPORT void TNXContextSetColorSpace(TNXContextRef context, DRColorSpaceRef space);

/* The render context, not retained; null when it could not be made or after invalidation. */
TN_EXPORT TNRenderContextRef TNXContextGetRenderContext(TNXContextRef context);

/* Commits every change since the last flush: runs layout and display, locks the render context,
   removes the layers that left the tree, replays the queued animation commands, converts and
   installs every changed layer, and unlocks, raising the commit seed by one and posting render
   notification 0 for the render context. Animations added without a begin time since the last
   flush all begin at one time, taken from TNCurrentMediaTime when the first was added. */
TN_EXPORT void TNXContextFlush(TNXContextRef context);

/* The begin time shared by the animations of the last flush that had any added without a begin
   time; 0 before such a flush. */
TN_EXPORT double TNXContextGetLastCommitTime(TNXContextRef context);

/* Shuts the context down: its root tree leaves it, its render context is destroyed, and queued
   commands are dropped unreplayed. Later flushes do nothing and TNXContextSetLayer is ignored.
   Releasing the last reference of a live context invalidates it too. */
TN_EXPORT void TNXContextInvalidate(TNXContextRef context);

TN_EXTERN_C_END

#endif
