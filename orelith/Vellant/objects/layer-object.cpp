#include "objects/layer-object.h"

#include "objects/interface-class.h"
#include "render/model/object.h"
#include "x-stack.h"

#include <atomic>

const OBStringRef kTNXLayer = __OBStringMakeConstantString("kTNXLayer");
const OBStringRef kTNXTransformLayer = __OBStringMakeConstantString("kTNXTransformLayer");

namespace {

// Layer ids come from one counter; 0 means "no layer" and 0x80000000 would be keyed as 0.
std::atomic<uint32_t> layer_id_counter{0};

uint32_t take_layer_id()
{
    for (;;) {
        const uint32_t id = layer_id_counter.fetch_add(1, std::memory_order_relaxed) + 1;
        if (id != 0 && id != 0x80000000u)
            return id;
    }
}

// Detaching drops the layer's reference on a sublayer, which may finalise it and its own
// sublayers in turn: one tree level per call, each on a stack with room left.
void detach_below(TNXLayer *sublayer)
{
    if (!x_stack_call([sublayer] { TN::layer_detach(sublayer); }))
        x_stack_report_refused("release of layers");
}

// Releases everything the layer owns. A layer being finalized is in no tree and no context, so
// its sublayers and mask have no context either; detaching them only clears their superlayer.
void finalize_layer(OBTypeRef object)
{
    auto *layer = static_cast<TNXLayer *>(const_cast<void *>(object));
    OBRelease(layer->contents);
    if (OBMutableArrayRef sublayers = layer->sublayers) {
        layer->sublayers = nullptr;
        const OBIndex count = OBArrayGetCount(sublayers);
        for (OBIndex i = 0; i < count; ++i)
            detach_below(static_cast<TNXLayer *>(const_cast<void *>(OBArrayGetValueAtIndex(sublayers, i))));
        OBRelease(sublayers);
    }
    if (TNXLayer *mask = layer->mask) {
        layer->mask = nullptr;
        detach_below(mask);
    }
    OBRelease(layer->background_color);
    TNAttributeListFree(layer->attributes);
    if (layer->timing)
        TN::Render::Object::unref(layer->timing);
    OBRelease(layer->pending_animations);
    OBRelease(layer->pending_key);
    OBRelease(layer->pending_animation);
    layer->marked_below.free();
}

} // namespace

namespace TN {

const OBRuntimeClassRecord kLayerClassRecord = {
    0, "TNXLayer", nullptr, nullptr, finalize_layer, nullptr, nullptr,
    interface_copy_formatting_description, interface_copy_description,
};

} // namespace TN

TNXLayerRef TNXLayerCreate(OBStringRef layerClass)
{
    auto *layer = TN::interface_create<TNXLayer>(TN::InterfaceClass::Layer);
    if (!layer)
        return nullptr;
    layer->opacity = 1.0f;
    layer->changes = TN::kLayerChangeAll;
    layer->packed = TN::kLayerInitialPacked;
    layer->flags_a = TN::kLayerInitialFlagsA;
    if (layerClass && OBEqual(layerClass, kTNXTransformLayer))
        layer->flags_c = TN::kLayerTransformLayer;
    layer->id = take_layer_id();
    return layer;
}

OBStringRef TNXLayerGetClass(TNXLayerRef layer)
{
    if (!layer)
        return nullptr;
    return layer->flags_c & TN::kLayerTransformLayer ? kTNXTransformLayer : kTNXLayer;
}

TNXContextRef TNXLayerGetContext(TNXLayerRef layer)
{
    return layer ? layer->context : nullptr;
}

bool TNXLayerHasBeenCommitted(TNXLayerRef layer)
{
    return layer && (layer->flags_c & TN::kLayerCommitted);
}

void *TNXLayerGetUserData(TNXLayerRef layer)
{
    return layer ? layer->user_data : nullptr;
}

void TNXLayerSetUserData(TNXLayerRef layer, void *userData)
{
    if (layer)
        layer->user_data = userData;
}
