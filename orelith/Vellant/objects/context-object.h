#ifndef ORELITH_OBJECTS_CONTEXT_OBJECT_H
#define ORELITH_OBJECTS_CONTEXT_OBJECT_H

#include <Orelith/TNXObject.h>
#include <Dravia/DRColor.h>
#include <Obrion/OBSet.h>
#include <Obrion/OBString.h>

#include <cstdint>

namespace TN {
struct ContextCommand;
namespace Render {
class Animation;
class Context;
}
} // namespace TN

// Binds one tree of layers (its root layer) to one render context, into which a flush commits
// what changed.
struct TNXContext {
    OBRuntimeBase base;
    void *user_data;
    TNXLayer *layer;                      // the root, one reference
    DRColorSpaceRef color_space;          // one reference
    TN::Render::Context *render_context;  // one reference (given up by destroying it)
    double pending_commit_time;           // media time of the animations added since the last flush
    double last_commit_time;
    TN::ContextCommand *commands;         // newest first
    OBMutableSetRef removed_layers;       // layers that left the tree since the last flush, retained
    uint32_t flags;
};

namespace TN {

enum : uint32_t { kContextInvalidated = 0x1 };

// Queues the animations that waited in a layer without a context, now that the layer joined
// this one (in the dictionary's order, as TNXLayerAddAnimation would), and drops the layer's
// pending dictionary.
void context_add_pending_animations(TNXContext *context, TNXLayer *layer);

// The root became layer (or null); the render context's root id follows at the next flush.
void context_queue_set_layer(TNXContext *context, TNXLayer *layer);

// The animation commands of a layer in a context, replayed into the render context by the next
// flush: an animation added under a key (null: none), removed by key, or all removed.
void context_queue_add_animation(TNXContext *context, TNXLayer *layer, OBStringRef key, TNXAnimation *animation);
void context_queue_remove_animation(TNXContext *context, TNXLayer *layer, OBStringRef key);
void context_queue_remove_all_animations(TNXContext *context, TNXLayer *layer);

// Steps of the add after the conversion: a committed animation (whose reference the queue takes
// over) under key (null: none). Without a begin time it begins at the context's pending commit
// time (taken from the media clock by the first such animation between two flushes), in the
// layer's time.
void context_queue_render_animation(TNXContext *context, TNXLayer *layer, OBStringRef key,
                                    Render::Animation *animation);

// Replays the queued commands into the render context, oldest first, and frees them; without a
// render context they are only freed (what they hold released).
void context_replay_commands(TNXContext *context);

} // namespace TN

#endif
