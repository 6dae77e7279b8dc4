#ifndef ORELITH_TNXLAYER_H
#define ORELITH_TNXLAYER_H

/* Layers: rectangles with a position in their superlayer, a 3-D transform, sublayers, an optional
   mask layer and timing. A host builds trees of layers and attaches the root to a context; the
   next flush of the context commits every layer changed since the last one.

   Tree rules: a layer has at most one superlayer; it is either in its superlayer's sublayer array
   or its superlayer's mask. A layer that has a superlayer is not added anywhere else until it is
   removed, and a layer is never added below itself. Calls that would break these rules change
   nothing and write a warning to the standard error stream.

   Getters of properties never set answer the defaults given below. Setters of fixed properties
   (bounds, position, zPosition and the flags) ignore a value equal to the one held; all other
   setters always count as a change. The "Get" calls return objects without a reference. */

#include <Orelith/TNTransform3D.h>
#include <Orelith/TNXObject.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBString.h>
#include <stdbool.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

/* Layer classes, strings whose text is their own name. */
TN_EXTERN const OBStringRef kTNXLayer;
TN_EXTERN const OBStringRef kTNXTransformLayer;

/* Fill modes: "forwards", "backwards", "both", "removed". */
TN_EXTERN const OBStringRef kTNXFillModeForwards;
TN_EXTERN const OBStringRef kTNXFillModeBackwards;
TN_EXTERN const OBStringRef kTNXFillModeBoth;
TN_EXTERN const OBStringRef kTNXFillModeRemoved;

/* A new layer: kTNXTransformLayer (compared by its text) makes a transform layer, anything else,
   null included, a plain layer. Null when memory cannot be had. */
TN_EXPORT TNXLayerRef TNXLayerCreate(OBStringRef layerClass);
TN_EXPORT OBStringRef TNXLayerGetClass(TNXLayerRef layer);
/* The context whose tree holds the layer, or null. */
TN_EXPORT TNXContextRef TNXLayerGetContext(TNXLayerRef layer);
/* True once the layer was committed since it last joined a context. */
TN_EXPORT bool TNXLayerHasBeenCommitted(TNXLayerRef layer);

/* Tree. */
TN_EXPORT TNXLayerRef TNXLayerGetSuperlayer(TNXLayerRef layer);
/* The layer's own array (not a copy; do not change it), null when it has no sublayers. */
TN_EXPORT OBArrayRef TNXLayerGetSublayers(TNXLayerRef layer);
/* Replaces the sublayers by the array's layers, in its order (null or empty: none). Layers that
   stay keep their place in the tree; only the ones that leave or arrive are detached or attached.
   Skipped, with a warning: the layer itself and its ancestors, a layer given twice, a layer with
   another superlayer (or the layer's own mask) and anything that is not a layer. */
TN_EXPORT void TNXLayerSetSublayers(TNXLayerRef layer, OBArrayRef sublayers);
/* Inserts sublayer at min(index, count): (uint32_t)-1 appends. Ignored for a sublayer that has a
   superlayer; refused for the layer itself and its ancestors. */
TN_EXPORT void TNXLayerInsertSublayer(TNXLayerRef layer, TNXLayerRef sublayer, uint32_t index);
/* Takes the layer out of its superlayer's sublayers, or off its superlayer as mask. */
TN_EXPORT void TNXLayerRemoveFromSuperlayer(TNXLayerRef layer);
TN_EXPORT TNXLayerRef TNXLayerGetMask(TNXLayerRef layer);
/* The mask must have no superlayer and must not be the layer or one of its ancestors; null
   removes the mask. */
TN_EXPORT void TNXLayerSetMask(TNXLayerRef layer, TNXLayerRef mask);

/* Geometry. Defaults: bounds and position zero, zPosition 0, anchor point (0.5, 0.5), anchor
   point z 0, transforms the identity, geometryFlipped and masksToBounds false, sortsSublayers
   true. */
TN_EXPORT DRRect TNXLayerGetBounds(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetBounds(TNXLayerRef layer, DRRect bounds);
TN_EXPORT DRPoint TNXLayerGetPosition(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetPosition(TNXLayerRef layer, DRPoint position);
TN_EXPORT float TNXLayerGetZPosition(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetZPosition(TNXLayerRef layer, float zPosition);
TN_EXPORT DRPoint TNXLayerGetAnchorPoint(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetAnchorPoint(TNXLayerRef layer, DRPoint anchorPoint);
TN_EXPORT float TNXLayerGetAnchorPointZ(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetAnchorPointZ(TNXLayerRef layer, float anchorPointZ);
TN_EXPORT void TNXLayerGetTransform(TNXLayerRef layer, TNTransform3D *transform);
TN_EXPORT void TNXLayerSetTransform(TNXLayerRef layer, TNTransform3D transform);
TN_EXPORT void TNXLayerGetSublayerTransform(TNXLayerRef layer, TNTransform3D *transform);
TN_EXPORT void TNXLayerSetSublayerTransform(TNXLayerRef layer, TNTransform3D transform);
TN_EXPORT bool TNXLayerIsGeometryFlipped(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetGeometryFlipped(TNXLayerRef layer, bool flipped);
TN_EXPORT bool TNXLayerGetMasksToBounds(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetMasksToBounds(TNXLayerRef layer, bool masksToBounds);
TN_EXPORT bool TNXLayerGetSortsSublayers(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetSortsSublayers(TNXLayerRef layer, bool sortsSublayers);

/* Timing of the layer in its superlayer's time. Defaults: begin time 0, duration HUGE_VAL,
   speed 1, time offset 0, repeat count and duration 0, autoreverses false, fill mode null. */
TN_EXPORT double TNXLayerGetBeginTime(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetBeginTime(TNXLayerRef layer, double beginTime);
TN_EXPORT double TNXLayerGetDuration(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetDuration(TNXLayerRef layer, double duration);
TN_EXPORT float TNXLayerGetSpeed(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetSpeed(TNXLayerRef layer, float speed);
TN_EXPORT double TNXLayerGetTimeOffset(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetTimeOffset(TNXLayerRef layer, double timeOffset);
TN_EXPORT float TNXLayerGetRepeatCount(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetRepeatCount(TNXLayerRef layer, float repeatCount);
TN_EXPORT double TNXLayerGetRepeatDuration(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetRepeatDuration(TNXLayerRef layer, double repeatDuration);
TN_EXPORT bool TNXLayerGetAutoreverses(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetAutoreverses(TNXLayerRef layer, bool autoreverses);
/* One of the fill-mode strings (kept as an immutable copy), or null. */
TN_EXPORT OBStringRef TNXLayerGetFillMode(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetFillMode(TNXLayerRef layer, OBStringRef fillMode);

/* Layout. The flush calls the layout callback of every layer marked with
   TNXLayerSetNeedsLayout (superlayers first) before it commits; a callback may mark layers
   again.

   The callback runs on the thread that flushes (or calls TNXLayerLayoutSublayers), before the
   flush locks anything. It may change the properties and the sublayers of the tree's layers and
   mark layers for layout or display again (the flush lays those out too before it goes on); it
   must not flush or invalidate the context being flushed, nor change its root layer. It must
   return normally (TNBase.h): an exception that leaves it is reported and counts as a result of
   0. */
typedef int32_t (*TNXLayerLayoutCallback)(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetLayoutCallback(TNXLayerRef layer, TNXLayerLayoutCallback callback);
TN_EXPORT void TNXLayerSetNeedsLayout(TNXLayerRef layer);
/* Calls the layout callback now and returns its result; 0 without one. */
TN_EXPORT int32_t TNXLayerLayoutSublayers(TNXLayerRef layer);

TN_EXTERN_C_END

/* Contents, appearance and animations. */
#include <Orelith/TNXLayerAppearance.h>

#endif
