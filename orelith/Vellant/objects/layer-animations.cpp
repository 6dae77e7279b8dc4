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

} // namespace

void TNXLayerAddAnimation(TNXLayerRef layer, OBStringRef key, TNXAnimationRef animation)
{
    if (!layer || !TN::interface_is(animation, TN::InterfaceClass::Animation))
        return;
    if (layer->context) {
        TN::context_queue_add_animation(layer->context, layer, key, animation);
        return;
    }
    if (!layer->pending_animations &&
        !(layer->pending_animations = OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks,
                                                                &kOBTypeDictionaryValueCallBacks)))
        return;
    OBDictionarySetValue(layer->pending_animations, pending_key(key), animation);
}

void TNXLayerRemoveAnimation(TNXLayerRef layer, OBStringRef key)
{
    if (!layer)
        return;
    if (layer->context) {
        TN::context_queue_remove_animation(layer->context, layer, key);
        return;
    }
    if (OBDictionaryGetValue(layer->pending_animations, pending_key(key))) {
        OBDictionaryRemoveValue(layer->pending_animations, pending_key(key));
        return;
    }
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
    x_warn("TNXLayerRemoveAllAnimations: layer is not visible.\n");
}
