#ifndef ORELITH_TNXLAYERAPPEARANCE_H
#define ORELITH_TNXLAYERAPPEARANCE_H

/* Layers, continued: what a layer shows (its contents and how they are placed and filtered), how
   the library draws contents through the layer's display callback, the appearance properties, and
   the animations added to a layer. The rules of TNXLayer.h hold: getters of properties never set
   answer the defaults given here and return objects without a reference; setters of fixed
   properties (hidden, opacity, doubleSided, the edge mask, the gravity, the background colour and
   the contents) ignore a value equal to the one held, all others always count as a change. */

#include <Orelith/TNXObject.h>
#include <Dravia/DRColor.h>
#include <Dravia/DRContext.h>
#include <Dravia/DRGeometry.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBString.h>
#include <stdbool.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

/* Contents gravities: strings whose text is the name ("center", "top", "bottom", "left", "right",
   "topLeft", "topRight", "bottomLeft", "bottomRight", "resize", "resizeAspect",
   "resizeAspectFill"). */
TN_EXTERN const OBStringRef kTNXGravityCenter;
TN_EXTERN const OBStringRef kTNXGravityTop;
TN_EXTERN const OBStringRef kTNXGravityBottom;
TN_EXTERN const OBStringRef kTNXGravityLeft;
TN_EXTERN const OBStringRef kTNXGravityRight;
TN_EXTERN const OBStringRef kTNXGravityTopLeft;
TN_EXTERN const OBStringRef kTNXGravityTopRight;
TN_EXTERN const OBStringRef kTNXGravityBottomLeft;
TN_EXTERN const OBStringRef kTNXGravityBottomRight;
TN_EXTERN const OBStringRef kTNXGravityResize;
TN_EXTERN const OBStringRef kTNXGravityResizeAspect;
TN_EXTERN const OBStringRef kTNXGravityResizeAspectFill;

/* Texture filters of the contents: "linear" (the default), "nearest", "trilinear", "lanczos". */
TN_EXTERN const OBStringRef kTNXFilterLinear;
TN_EXTERN const OBStringRef kTNXFilterNearest;
TN_EXTERN const OBStringRef kTNXFilterTrilinear;
TN_EXTERN const OBStringRef kTNXFilterLanczos;

/* Contents: a DRImage, a backing store or null. Setting an object other than the one held retains
   it and releases the old; in every case the layer no longer needs display.

   An animation of "contents" (TNXAnimation.h) from one image to another cross-fades them; a from
   or to value left null stands for the layer's contents of the moment. A cross-fade from or to no
   contents (such a value on a layer that has none) shows no contents for its whole duration: it is
   no fade in or out, which an animation of "opacity" gives. */
TN_EXPORT OBTypeRef TNXLayerGetContents(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetContents(TNXLayerRef layer, OBTypeRef contents);

/* Marks the layer for drawing by the next flush (and, when its contents are a backing store, the
   rectangle of it, in the layer's bounds coordinates; null: all of it). */
TN_EXPORT void TNXLayerSetNeedsDisplay(TNXLayerRef layer, const DRRect *rect);
/* Called with a drawing context whenever the layer's backing store is redrawn: on the thread that
   flushes (or calls TNXLayerDisplay), before the flush locks anything, while the store is marked
   as being drawn (another thread's update of that store waits). The context is the callback's to
   draw into during the call only. The callback draws: it may read the layer and any other object,
   but must not add, remove or reorder layers, set the layer's contents, nor flush, invalidate or
   change the root of the context. It must return normally (TNBase.h): an exception that leaves it
   is reported, and what it drew until then is kept. */
typedef void (*TNXLayerDisplayCallback)(TNXLayerRef layer, DRContextRef context);
TN_EXPORT void TNXLayerSetDisplayCallback(TNXLayerRef layer, TNXLayerDisplayCallback callback);
/* Draws the contents now into a backing store of the layer's size, which becomes the contents. A
   layer less than one pixel wide or high (or with bounds that are not numbers or too large for a
   store) loses its contents instead. */
TN_EXPORT void TNXLayerDisplay(TNXLayerRef layer);
/* Hints for drawing only (default false and true); they mark nothing. */
TN_EXPORT bool TNXLayerIsOpaque(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetOpaque(TNXLayerRef layer, bool opaque);
TN_EXPORT bool TNXLayerGetClearsContext(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetClearsContext(TNXLayerRef layer, bool clearsContext);

/* Placement and filtering of the contents. Defaults: contents rect and center (0, 0, 1, 1), gravity
   "resize", contents transform the identity, filters "linear", bias 0. The gravity is set from a
   string (one that names no gravity gives "center") and read back as its name; the filters are
   kept as immutable copies. */
TN_EXPORT DRRect TNXLayerGetContentsRect(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetContentsRect(TNXLayerRef layer, DRRect rect);
TN_EXPORT DRRect TNXLayerGetContentsCenter(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetContentsCenter(TNXLayerRef layer, DRRect rect);
TN_EXPORT OBStringRef TNXLayerGetContentsGravity(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetContentsGravity(TNXLayerRef layer, OBStringRef gravity);
TN_EXPORT DRAffineTransform TNXLayerGetContentsTransform(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetContentsTransform(TNXLayerRef layer, DRAffineTransform transform);
TN_EXPORT OBStringRef TNXLayerGetMinificationFilter(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetMinificationFilter(TNXLayerRef layer, OBStringRef filter);
TN_EXPORT float TNXLayerGetMinificationFilterBias(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetMinificationFilterBias(TNXLayerRef layer, float bias);
TN_EXPORT OBStringRef TNXLayerGetMagnificationFilter(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetMagnificationFilter(TNXLayerRef layer, OBStringRef filter);

/* Appearance. Defaults: not hidden, opacity 1, double-sided, every edge antialiased (mask 0xF, one
   bit an edge; only the low four bits are kept), no background colour, corner radius and border
   width 0, border and shadow colour one shared opaque black, shadow opacity 0, offset (0, -3),
   radius 3, no name and no filters. Colours and the compositing filter are retained; the name and
   the filter arrays are kept as immutable copies. */
TN_EXPORT bool TNXLayerIsHidden(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetHidden(TNXLayerRef layer, bool hidden);
TN_EXPORT float TNXLayerGetOpacity(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetOpacity(TNXLayerRef layer, float opacity);
TN_EXPORT bool TNXLayerIsDoubleSided(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetDoubleSided(TNXLayerRef layer, bool doubleSided);
TN_EXPORT uint32_t TNXLayerGetEdgeAntialiasingMask(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetEdgeAntialiasingMask(TNXLayerRef layer, uint32_t mask);
TN_EXPORT DRColorRef TNXLayerGetBackgroundColor(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetBackgroundColor(TNXLayerRef layer, DRColorRef color);
TN_EXPORT float TNXLayerGetCornerRadius(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetCornerRadius(TNXLayerRef layer, float radius);
TN_EXPORT float TNXLayerGetBorderWidth(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetBorderWidth(TNXLayerRef layer, float width);
TN_EXPORT DRColorRef TNXLayerGetBorderColor(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetBorderColor(TNXLayerRef layer, DRColorRef color);
TN_EXPORT DRColorRef TNXLayerGetShadowColor(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetShadowColor(TNXLayerRef layer, DRColorRef color);
TN_EXPORT float TNXLayerGetShadowOpacity(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetShadowOpacity(TNXLayerRef layer, float opacity);
TN_EXPORT DRSize TNXLayerGetShadowOffset(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetShadowOffset(TNXLayerRef layer, DRSize offset);
TN_EXPORT float TNXLayerGetShadowRadius(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetShadowRadius(TNXLayerRef layer, float radius);
TN_EXPORT OBStringRef TNXLayerGetName(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetName(TNXLayerRef layer, OBStringRef name);
/* Usually a TNXFilter. */
TN_EXPORT OBTypeRef TNXLayerGetCompositingFilter(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetCompositingFilter(TNXLayerRef layer, OBTypeRef filter);
/* Arrays of TNXFilter. */
TN_EXPORT OBArrayRef TNXLayerGetFilters(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetFilters(TNXLayerRef layer, OBArrayRef filters);
TN_EXPORT OBArrayRef TNXLayerGetBackgroundFilters(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetBackgroundFilters(TNXLayerRef layer, OBArrayRef filters);

/* Animations. On a layer in a context the animation is converted now and runs from the next flush;
   an animation added under a key replaces the one added under an equal key. A layer without a
   context keeps the animations by key (retained) until it joins one; removing from such a layer
   an animation it does not hold, or removing all, writes a warning to the standard error stream. */
TN_EXPORT void TNXLayerAddAnimation(TNXLayerRef layer, OBStringRef key, TNXAnimationRef animation);
TN_EXPORT void TNXLayerRemoveAnimation(TNXLayerRef layer, OBStringRef key);
TN_EXPORT void TNXLayerRemoveAllAnimations(TNXLayerRef layer);

TN_EXTERN_C_END

#endif
