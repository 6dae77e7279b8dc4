// The context: its record, its class, its exports and the flush that commits its tree into its
// render context.

#include "objects/context-object.h"

#include "geometry/color.h"
#include "objects/interface-class.h"
#include "objects/layer-conversion.h"
#include "objects/layer-object.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "x-stack.h"

#include <Orelith/TNXContext.h>

using namespace TN;

namespace {

void detach_root(TNXContext *context)
{
    if (TNXLayer *root = context->layer) {
        context->layer = nullptr;
        layer_set_context(root, nullptr);
        OBRelease(root);
    }
}

// Shuts the context down; the first call does the work, later ones find nothing left. Destroying
// the render context consumes the reference the context held, so the field is only cleared.
void invalidate(TNXContext *context)
{
    context->flags |= kContextInvalidated;
    detach_root(context);
    if (Render::Context *render = context->render_context) {
        context->render_context = nullptr;
        Render::Context::destroy(render);
    }
    // Without a render context the commands are only freed.
    context_replay_commands(context);
    if (OBMutableSetRef removed = context->removed_layers) {
        context->removed_layers = nullptr;
        OBRelease(removed);
    }
}

void finalize_context(OBTypeRef object)
{
    auto *context = static_cast<TNXContext *>(const_cast<void *>(object));
    x_stack_enter_with_room([&] { invalidate(context); });
    if (context->color_space)
        DRColorSpaceRelease(context->color_space);
}

struct Committing {
    Render::Context *render;
};

// One changed layer: converted and installed, or released when there is nowhere to install it.
void commit_layer(TNXLayer *layer, uint32_t changes, void *argument)
{
    Render::Context *render = static_cast<Committing *>(argument)->render;
    Render::Layer *converted = layer_copy_render_layer(layer, changes);
    if (!converted)
        return;
    if (render)
        render->commit_object(layer->id, converted, changes);
    else
        Render::Object::unref(converted);
}

void remove_layer(const void *value, void *argument)
{
    static_cast<Render::Context *>(argument)->remove_object(static_cast<const TNXLayer *>(value)->id);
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
    OBTypeRef key = layer->pending_key;
    OBTypeRef animation = layer->pending_animation;
    layer->pending_animations = nullptr;
    layer->pending_key = layer->pending_animation = nullptr;
    struct Adding {
        TNXContext *context;
        TNXLayer *layer;
    } adding = {context, layer};
    auto add = [](const void *key, const void *animation, void *argument) {
        auto *a = static_cast<Adding *>(argument);
        // A keyless animation waited under the null object.
        OBStringRef string = OBGetTypeID(key) == OBStringGetTypeID() ? static_cast<OBStringRef>(key) : nullptr;
        context_queue_add_animation(a->context, a->layer, string,
                                    static_cast<TNXAnimation *>(const_cast<void *>(animation)));
    };
    if (animation)
        add(key, animation, &adding);
    OBDictionaryApplyFunction(pending, add, &adding);
    OBRelease(key);
    OBRelease(animation);
    OBRelease(pending);
}

} // namespace TN

TNXContextRef TNXContextCreate(OBDictionaryRef options)
{
    auto *context = interface_create<TNXContext>(InterfaceClass::Context);
    if (!context)
        return nullptr;
    context->color_space = DRColorSpaceRetain(get_standard_color_space(kStandardDisplayRGB));
    context->render_context = Render::Context::new_context(options);
    // Without its render context a context would commit nothing: there is no context then.
    if (!context->render_context) {
        OBRelease(context);
        return nullptr;
    }
    return context;
}

TNXLayerRef TNXContextGetLayer(TNXContextRef context)
{
    return context ? context->layer : nullptr;
}

void TNXContextSetLayer(TNXContextRef context, TNXLayerRef layer)
{
    if (!context || (context->flags & kContextInvalidated) || context->layer == layer)
        return;
    x_stack_enter_with_room([&] {
        detach_root(context);
        if (layer) {
            context->layer = static_cast<TNXLayer *>(const_cast<void *>(OBRetain(layer)));
            layer_set_context(layer, context);
        }
        context_queue_set_layer(context, layer);
    });
}

DRColorSpaceRef TNXContextGetColorSpace(TNXContextRef context)
{
    return context ? context->color_space : nullptr;
}

void TNXContextSetColorSpace(TNXContextRef context, DRColorSpaceRef space)
{
    if (!context || DRColorSpaceEqualToColorSpace(context->color_space, space))
        return;
    if (space)
        DRColorSpaceRetain(space);
    if (context->color_space)
        DRColorSpaceRelease(context->color_space);
    context->color_space = space;
    if (context->layer)
        x_stack_enter_with_room([&] { layer_color_space_changed(context->layer, space); });
}

TNRenderContextRef TNXContextGetRenderContext(TNXContextRef context)
{
    return context ? reinterpret_cast<TNRenderContextRef>(context->render_context) : nullptr;
}

double TNXContextGetLastCommitTime(TNXContextRef context)
{
    return context ? context->last_commit_time : 0.0;
}

void TNXContextInvalidate(TNXContextRef context)
{
    if (context)
        x_stack_enter_with_room([&] { invalidate(context); });
}

namespace {

void flush(TNXContext *context)
{
    // The flush itself runs in place; each part that has something to do runs with room: the
    // host's callbacks (which run before anything is locked), the releases, and the conversions,
    // which keep scratch lists of 4 KB.
    if (context->layer && (context->layer->flags_c & (kLayerNeedsLayout | kLayerDescendantNeedsLayout)))
        x_stack_enter_with_room([&] { layer_layout_pass(context->layer); });
    if (context->layer && (context->layer->flags_c & (kLayerNeedsDisplay | kLayerDescendantNeedsDisplay)))
        x_stack_enter_with_room([&] { layer_display_pass(context->layer); });
    Render::Context *render = context->render_context;
    if (render)
        render->lock();
    // Layers that left the tree go first, so nothing of this flush reaches them.
    if (OBMutableSetRef removed = context->removed_layers; removed && OBSetGetCount(removed)) {
        x_stack_enter_with_room([&] {
            if (render)
                OBSetApplyFunction(removed, remove_layer, render);
            OBSetRemoveAllValues(removed);
        });
    }
    if (context->commands)
        x_stack_enter_with_room([&] { context_replay_commands(context); });
    if (context->layer && (context->layer->flags_b & kLayerNeedsCommit)) {
        Committing committing = {render};
        x_stack_enter_with_room([&] { layer_commit_pass(context->layer, commit_layer, &committing); });
    }
    // Nothing of the conversion queues commands today; whatever it may queue still goes in.
    if (context->commands)
        x_stack_enter_with_room([&] { context_replay_commands(context); });
    if (render)
        render->unlock(true);
    if (context->pending_commit_time != 0) {
        context->last_commit_time = context->pending_commit_time;
        context->pending_commit_time = 0;
    }
}

} // namespace

void TNXContextFlush(TNXContextRef context)
{
    if (context)
        flush(context);
}

void *TNXContextGetUserData(TNXContextRef context)
{
    return context ? context->user_data : nullptr;
}

void TNXContextSetUserData(TNXContextRef context, void *userData)
{
    if (context)
        context->user_data = userData;
}
