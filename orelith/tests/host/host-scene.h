/* Scene pieces for the host programs: coloured layers and one-second animations, built through the
   public interface only. Plain C, as a host would write it. */
#pragma once

#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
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
