// The command list of a context: animation changes of its layers and root changes, queued by the
// interface calls and replayed into the render context by the next flush, oldest first.
//
// A command names its layer by the layer's object id, so a layer released before the flush leaves
// no dangling pointer behind. What a command holds (a committed animation's reference, a key-path
// block) is given up in every case: after its replay, when the flush has no render context, and
// when the context is invalidated without replaying.

#include "objects/animation-object.h"
#include "objects/context-object.h"
#include "objects/layer-conversion.h"
#include "objects/layer-object.h"
#include "objects/property-rules.h"
#include "render/animation/animation.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/model/key-path.h"
#include "render/model/timing.h"
#include "geometry/host-time.h"
#include "x-alloc.h"

#include <Orelith/TNAtom.h>

namespace TN {

enum : uint32_t {
    kTNXCommandSetLayer = 0,
    kTNXCommandAddAnimation = 1,
    kTNXCommandRemoveAnimation = 2,
    kTNXCommandRemoveAllAnimations = 3,
};

struct ContextCommand {
    ContextCommand *next;
    uint32_t kind;
    uint32_t layer_id;     // 0 for a null root
    uintptr_t argument;    // the animation (kind 1) or the key-path word (kind 2)
};

namespace {

const OBStringRef kTransitionKey = __OBStringMakeConstantString("kTNXTransition");

void push(TNXContext *context, uint32_t kind, TNXLayer *layer, uintptr_t argument)
{
    auto *command = static_cast<ContextCommand *>(x_alloc(sizeof(ContextCommand)));
    *command = {context->commands, kind, layer ? layer->id : 0, argument};
    context->commands = command;
}

// Gives up what the command holds, whether or not it was replayed.
void discard(const ContextCommand &command)
{
    if (command.kind == kTNXCommandAddAnimation)
        Render::Object::unref(reinterpret_cast<Render::Animation *>(command.argument));
    else if (command.kind == kTNXCommandRemoveAnimation)
        Render::KeyPath::free(Render::KeyPath::from_word(command.argument));
}

void replay(Render::Context *render, const ContextCommand &command)
{
    switch (command.kind) {
    case kTNXCommandSetLayer:
        render->set_root_layer_id(command.layer_id);
        break;
    case kTNXCommandAddAnimation:
        if (Render::Handle *handle = render->handle_for_id(command.layer_id, true))
            handle->add_animation(reinterpret_cast<Render::Animation *>(command.argument));
        break;
    case kTNXCommandRemoveAnimation:
        if (Render::Handle *handle = render->handle_for_id(command.layer_id, false))
            handle->remove_animation(Render::KeyPath::from_word(command.argument));
        break;
    case kTNXCommandRemoveAllAnimations:
        if (Render::Handle *handle = render->handle_for_id(command.layer_id, false))
            handle->remove_all_animations();
        break;
    }
}

// The animation's own key path ("keyPath"), when it holds a string.
OBStringRef animation_key_path(const TNXAnimation *animation)
{
    static const TNAtom key_path = TNInternAtomWithCString("keyPath");
    OBTypeRef value = attribute_object(animation->attributes, key_path);
    return value && OBGetTypeID(value) == OBStringGetTypeID() ? static_cast<OBStringRef>(value) : nullptr;
}

} // namespace

void context_queue_render_animation(TNXContext *context, TNXLayer *layer, OBStringRef key,
                                    Render::Animation *animation)
{
    if (!animation->timing()) {
        auto *timing = new Render::Timing();
        animation->set_timing(timing);
        Render::Object::unref(timing);
    }
    if (animation->timing() && animation->timing()->begin_time() == 0) {
        if (context->pending_commit_time == 0)
            context->pending_commit_time = host_time_to_seconds(current_host_time());
        animation->timing()->set_begin_time(layer_time_from_root(layer, context->pending_commit_time));
    }
    animation->set_key(Render::KeyPath::from_string(key));
    push(context, kTNXCommandAddAnimation, layer, reinterpret_cast<uintptr_t>(animation));
    layer_mark_needs_commit(layer);
}

void context_queue_add_animation(TNXContext *context, TNXLayer *layer, OBStringRef key, TNXAnimation *animation)
{
    auto *render = static_cast<Render::Animation *>(animation_copy_render_animation(animation));
    if (!render)
        return;
    if (animation->animation_class == Render::kTypeTransitionAnimation)
        key = kTransitionKey;
    else if (!key)
        key = animation_key_path(animation);
    context_queue_render_animation(context, layer, key, render);
}

void context_queue_set_layer(TNXContext *context, TNXLayer *layer)
{
    push(context, kTNXCommandSetLayer, layer, 0);
}

void context_queue_remove_animation(TNXContext *context, TNXLayer *layer, OBStringRef key)
{
    push(context, kTNXCommandRemoveAnimation, layer, Render::KeyPath::from_string(key).word());
    layer_mark_needs_commit(layer);
}

void context_queue_remove_all_animations(TNXContext *context, TNXLayer *layer)
{
    push(context, kTNXCommandRemoveAllAnimations, layer, 0);
    layer_mark_needs_commit(layer);
}

void context_replay_commands(TNXContext *context)
{
    // Newest first as queued: reversed, the walk runs oldest first.
    ContextCommand *oldest = nullptr;
    for (ContextCommand *command = context->commands; command;) {
        ContextCommand *next = command->next;
        command->next = oldest;
        oldest = command;
        command = next;
    }
    context->commands = nullptr;
    while (ContextCommand *command = oldest) {
        oldest = command->next;
        if (context->render_context)
            replay(context->render_context, *command);
        discard(*command);
        x_free(command, sizeof(ContextCommand));
    }
}

} // namespace TN
