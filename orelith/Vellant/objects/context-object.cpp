#include "objects/context-object.h"

#include "objects/interface-class.h"
#include "objects/layer-object.h"
#include "render/render-context.h"

namespace {

// Releases everything the context owns: the root's tree leaves it (an invalidated context keeps
// no record of removed layers), the render context is destroyed, then the rest is released.
void finalize_context(OBTypeRef object)
{
    auto *context = static_cast<TNXContext *>(const_cast<void *>(object));
    context->flags |= TN::kContextInvalidated;
    if (TNXLayer *root = context->layer) {
        context->layer = nullptr;
        TN::layer_set_context(root, nullptr);
        OBRelease(root);
    }
    if (TN::Render::Context *render_context = context->render_context) {
        context->render_context = nullptr;
        TN::Render::Context::destroy(render_context);
    }
    OBRelease(context->removed_layers);
    DRColorSpaceRelease(context->color_space);
}

} // namespace

namespace TN {

const OBRuntimeClassRecord kContextClassRecord = {
    0, "TNXContext", nullptr, nullptr, finalize_context, nullptr, nullptr,
    interface_copy_formatting_description, interface_copy_description,
};

void context_add_pending_animations(TNXContext *context, TNXLayer *layer)
{
    OBMutableDictionaryRef pending = layer->pending_animations;
    layer->pending_animations = nullptr;
    struct Adding {
        TNXContext *context;
        TNXLayer *layer;
    } adding = {context, layer};
    OBDictionaryApplyFunction(
        pending,
        [](const void *key, const void *animation, void *argument) {
            auto *a = static_cast<Adding *>(argument);
            // A keyless animation waited under the null object.
            OBStringRef string = OBGetTypeID(key) == OBStringGetTypeID() ? static_cast<OBStringRef>(key) : nullptr;
            context_queue_add_animation(a->context, a->layer, string,
                                        static_cast<TNXAnimation *>(const_cast<void *>(animation)));
        },
        &adding);
    OBRelease(pending);
}

} // namespace TN

void *TNXContextGetUserData(TNXContextRef context)
{
    return context ? context->user_data : nullptr;
}

void TNXContextSetUserData(TNXContextRef context, void *userData)
{
    if (context)
        context->user_data = userData;
}
