/* Scene pieces for the host programs: coloured layers and one-second animations, built through the
   public interface only. Plain C, as a host would write it. */
#pragma once

#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXFilter.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>
#include <stdint.h>

/* A layer over (x, y, width, height) of its superlayer (none for a root), filled with a colour. */
static inline TNXLayerRef host_add_layer(TNXLayerRef superlayer, float x, float y, float width, float height,
                                         float red, float green, float blue, float alpha)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, width, height));
    TNXLayerSetPosition(layer, DRPointMake(x + width / 2, y + height / 2));
    DRColorRef color = DRColorCreateGenericRGB(red, green, blue, alpha);
    TNXLayerSetBackgroundColor(layer, color);
    DRColorRelease(color);
    if (superlayer)
        TNXLayerInsertSublayer(superlayer, layer, UINT32_MAX);
    return layer;
}

/* Animates a key path of the layer from one value to another over the second after begin_time. */
static inline void host_animate(TNXLayerRef layer, const char *key_path, OBTypeRef from, OBTypeRef to,
                                double begin_time)
{
    TNXAnimationRef animation = TNXAnimationCreate(kTNXBasicAnimation);
    OBStringRef path = OBStringCreateWithCString(NULL, key_path, kOBStringEncodingUTF8);
    TNXAnimationSetKeyPath(animation, path);
    TNXAnimationSetFromValue(animation, from);
    TNXAnimationSetToValue(animation, to);
    TNXAnimationSetBeginTime(animation, begin_time);
    TNXAnimationSetDuration(animation, 1);
    TNXLayerAddAnimation(layer, path, animation);
    OBRelease(path);
    OBRelease(animation);
}

/* Fades the layer's opacity from one value to another over the second after begin_time. */
static inline void host_animate_opacity(TNXLayerRef layer, float from, float to, double begin_time)
{
    OBNumberRef from_value = OBNumberCreate(NULL, kOBNumberFloat32Type, &from);
    OBNumberRef to_value = OBNumberCreate(NULL, kOBNumberFloat32Type, &to);
    host_animate(layer, "opacity", from_value, to_value, begin_time);
    OBRelease(from_value);
    OBRelease(to_value);
}

/* Moves the layer's position from one point to another over the second after begin_time. */
static inline void host_animate_position(TNXLayerRef layer, float from_x, float from_y, float to_x, float to_y,
                                         double begin_time)
{
    const float from[2] = {from_x, from_y}, to[2] = {to_x, to_y};
    TNXVectorRef from_value = TNXVectorCreate(2, from), to_value = TNXVectorCreate(2, to);
    host_animate(layer, "position", from_value, to_value, begin_time);
    OBRelease(from_value);
    OBRelease(to_value);
}

/* Draws the whole view (0, 0, width, height) of the context once, at time t, holding the context's
   lock as a host that commits on another thread must. */
static inline void host_draw_whole(TNRenderOGLRef renderer, TNXContextRef context, float width, float height,
                                   double t)
{
    const DRRect view = DRRectMake(0, 0, width, height);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, t, NULL, 0, &view);
    TNRenderUpdateSetRect(update, &view);
    TNRenderContextRef render = TNXContextGetRenderContext(context);
    TNRenderContextLock(render);
    TNRenderUpdateAddContext(update, render);
    TNRenderOGLRender(renderer, update);
    TNRenderContextUnlock(render);
    TNRenderUpdateFinish(update);
}
