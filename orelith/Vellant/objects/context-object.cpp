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

// Animations reach a layer's pending dictionary only through the animation calls, which queue
// them on the context with the flush's command list; until those exist the dictionary stays
// empty and is only dropped here.
void context_add_pending_animations(TNXContext *, TNXLayer *layer)
{
    OBRelease(layer->pending_animations);
    layer->pending_animations = nullptr;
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
