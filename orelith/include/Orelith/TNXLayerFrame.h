#ifndef ORELITH_TNXLAYERFRAME_H
#define ORELITH_TNXLAYERFRAME_H

/* A layer's frame and conversions between layers. A layer places its bounds in its superlayer
   through its position, anchor point, zPosition and transform; the superlayer's sublayer
   transform applies on top, about the superlayer's anchor point. Transforms take row vectors:
   a point p maps to p x M.

   A null layer stands for the coordinates (or the time) above the root of a tree, so values
   pass between layers of different trees through those coordinates. */

#include <Orelith/TNBase.h>
#include <Orelith/TNTransform3D.h>
#include <Orelith/TNXObject.h>
#include <Dravia/DRGeometry.h>

TN_EXTERN_C_BEGIN

/* The transform from the layer's coordinates to its superlayer's, the superlayer's sublayer
   transform included; the identity for a null layer. */
TN_EXPORT void TNXLayerGetFrameTransform(TNTransform3D *transform, TNXLayerRef layer);

/* The frame in the superlayer's coordinates: the bounds mapped by the frame transform without the
   superlayer's sublayer transform (the bounding box of the corners when the layer has a
   transform). */
TN_EXPORT DRRect TNXLayerGetFrame(TNXLayerRef layer);
/* Sets position and bounds so that the layer covers frame (a negative width or height is
   standardised first); the bounds keep their origin when it is not (0, 0) or the layer has a
   transform. Bounds sizes come out non-negative also for rotated and mirrored layers. */
TN_EXPORT void TNXLayerSetFrame(TNXLayerRef layer, DRRect frame);

/* Maps *value in place from one layer's coordinates to another's: up from `from` with apply,
   down to `to` with unapply (given the inverted transforms). Affine steps, and steps through
   transform layers, are combined into one matrix; at any other non-affine step the value is
   mapped (flattened) there, as rendering does. The functions run on the calling thread with
   nothing locked and must not change the layers on the way. They must return normally
   (TNBase.h): an exception that leaves one is reported, and the value goes on through the other
   steps as that call left it. */
typedef void (*TNXLayerMapFunction)(void *value, const TNTransform3D *transform);
TN_EXPORT void TNXLayerMapGeometry(TNXLayerRef from, TNXLayerRef to, TNXLayerMapFunction apply,
                                   TNXLayerMapFunction unapply, void *value);
TN_EXPORT void TNXLayerConvertPoint(TNXLayerRef from, TNXLayerRef to, DRPoint *point);
/* The bounding box of the mapped corners. */
TN_EXPORT void TNXLayerConvertRect(TNXLayerRef from, TNXLayerRef to, DRRect *rect);

/* The time in the other layer's local time: up through each layer's timing to where the paths
   meet, then down through each; -1 when a layer on the way down is not active at that time.
   Layers without timing properties pass times through unchanged. */
TN_EXPORT double TNXLayerConvertTime(TNXLayerRef from, TNXLayerRef to, double time);

TN_EXTERN_C_END

#endif
