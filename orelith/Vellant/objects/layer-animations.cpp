// Animations added to a layer: queued on the layer's context, or kept by key while the layer has
// none, until it joins one.

#include "objects/animation-object.h"
#include "objects/context-object.h"
#include "objects/interface-class.h"
#include "objects/layer-object.h"
#include "x-log.h"

#include <Obrion/OBNumber.h>

namespace {

// A keyless animation waits under the null object, which equals only itself.
OBTypeRef pending_key(OBStringRef key)
{
    return key ? static_cast<OBTypeRef>(key) : static_cast<OBTypeRef>(kOBNull);
}

// Keys match as the dictionary matches them: the same object, or equal hashes and equal values.
bool same_pending_key(OBTypeRef a, OBTypeRef b)
{
    return a == b || (OBHash(a) == OBHash(b) && OBEqual(a, b));
}

// Moves the animation waiting alone into a new dictionary, ahead of the one that joins it, so the
// dictionary holds them as if it had held the first from the start. False when no dictionary can
// be had (the lone animation stays).
bool move_lone_pending_animation(TNXLayer *layer)
{
    OBMutableDictionaryRef pending = OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks,
                                                               &kOBTypeDictionaryValueCallBacks);
    if (!pending)
        return false;
    OBDictionarySetValue(pending, layer->pending_key, layer->pending_animation);
    OBRelease(layer->pending_key);
    OBRelease(layer->pending_animation);
    layer->pending_key = layer->pending_animation = nullptr;
    layer->pending_animations = pending;
    return true;
}

// Keeps the animation under the key while the layer has no context.
void add_pending_animation(TNXLayer *layer, OBTypeRef key, TNXAnimationRef animation)
{
    if (!layer->pending_animations) {
        if (!layer->pending_animation) {
            layer->pending_key = OBRetain(key);
            layer->pending_animation = OBRetain(animation);
            return;
        }
        if (same_pending_key(layer->pending_key, key)) {
            // The first key stays, as in a dictionary.
            OBTypeRef old = layer->pending_animation;
            layer->pending_animation = OBRetain(animation);
            OBRelease(old);
            return;
        }
        if (!move_lone_pending_animation(layer))
            return;
    }
    OBDictionarySetValue(layer->pending_animations, key, animation);
}

// Drops the animation waiting alone, if any.
void drop_lone_pending_animation(TNXLayer *layer)
{
    OBTypeRef old_key = layer->pending_key, old = layer->pending_animation;
    layer->pending_key = layer->pending_animation = nullptr;
    OBRelease(old_key);
    OBRelease(old);
}

// Drops the animation waiting under the key; false when there is none.
bool remove_pending_animation(TNXLayer *layer, OBTypeRef key)
{
    if (layer->pending_animation && same_pending_key(layer->pending_key, key)) {
        drop_lone_pending_animation(layer);
        return true;
    }
    if (layer->pending_animations && OBDictionaryGetValue(layer->pending_animations, key)) {
        OBDictionaryRemoveValue(layer->pending_animations, key);
        return true;
    }
    return false;
}

} // namespace

void TNXLayerAddAnimation(TNXLayerRef layer, OBStringRef key, TNXAnimationRef animation)
{
    if (!layer || !TN::interface_is(animation, TN::InterfaceClass::Animation))
        return;
    if (layer->context) {
        TN::context_queue_add_animation(layer->context, layer, key, animation);
        return;
    }
    add_pending_animation(layer, pending_key(key), animation);
}

void TNXLayerRemoveAnimation(TNXLayerRef layer, OBStringRef key)
{
    if (!layer)
        return;
    if (layer->context) {
        TN::context_queue_remove_animation(layer->context, layer, key);
        return;
    }
    if (remove_pending_animation(layer, pending_key(key)))
        return;
    x_warn("TNXLayerRemoveAnimation: layer is not visible.\n");
}

void TNXLayerRemoveAllAnimations(TNXLayerRef layer)
{
    if (!layer)
        return;
    if (layer->context) {
        TN::context_queue_remove_all_animations(layer->context, layer);
        return;
    }
    OBRelease(layer->pending_animations);
    layer->pending_animations = nullptr;
    drop_lone_pending_animation(layer);
    x_warn("TNXLayerRemoveAllAnimations: layer is not visible.\n");
}
