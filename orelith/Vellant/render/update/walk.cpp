// The layer-tree half of the per-frame walk: every layer of a context's committed tree is evaluated
// at the update's time (its own timing, its animations on a presentation copy, its kind), its node
// is brought up to date (layer shown, transform, opacity, children, mask, clip planes), and its
// handle's flag word records what changed for the bounds pass and the next update.

#include "render/update/update.h"

#include "render/model/atom-names.h"
#include "render/animation/animation.h"
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/model/filter.h"
#include "render/context/handle.h"
#include "render/layers/host.h"
#include "render/layers/subclass.h"
#include "render/layers/layer.h"
#include "render/model/timing.h"
#include "render/animation/transition-effect.h"
#include "render/update/walk.h"
#include "x-list.h"
#include "x-stack.h"

#include <cmath>

namespace TN {
namespace Render {

namespace {

// Local bits of one layer.
constexpr uint32_t kLayerWalkJustInactive = 0x79;
constexpr uint32_t kLayerWalkJustActive = 0x7a;
// Like its neighbours this is a group of bits, not one flag. The three share 0x78, so each
// contains 0x8 and meets the 0xa test in finish_layer: a layer that turns active or inactive, or
// loses finished animations, reports a stale descendant to its parent.
constexpr uint32_t kLayerWalkAnimationsRemoved = 0x7b;
// 0x708 is 0x8 plus 0x100, 0x200 and 0x400, the three running bits below. A kind that wants frames
// therefore passes the same tests in update_layer_now as a running animation.
constexpr uint32_t kLayerWalkKindWantsFrames = 0x708;
// Animation-state bits and what they add to the bits passed on.
constexpr uint32_t kLayerWalkRunningCommitted = 0x100;
constexpr uint32_t kLayerWalkRunning = 0x200;
constexpr uint32_t kLayerWalkRunningFlag20 = 0x400;
constexpr uint32_t kLayerWalkFilling = 0x1000;
constexpr uint32_t kLayerWalkHandleFlagDirty = 0x1;   // handle object flag set by bits 0x20
// Bits of WalkLevel::reflection_bits. The first and third are set for a whole child level by
// layer_walk_reflection; the second is on only while update_sublayer makes the mirrored node of a
// sublayer.
constexpr uint8_t kLayerWalkReflects = 0x1, kLayerWalkMirroring = 0x2, kLayerWalkReflectionClips = 0x4;

// The reflection of the layer's first enabled "reflection" filter into the child level.
// The context a layer's kind shows, retained: a layer host attaches (linking its hosted context
// on first sight); other kinds answer through their hook.
Context *layer_walk_hosted_context(LayerSubclass *kind, Context *context)
{
    if (!kind)
        return nullptr;
    if (kind->type() == kTypeLayerHost)
        return LayerHost::attach(static_cast<LayerHost *>(kind), context);
    // The hook's context is retained here so that both branches hand over one reference, which
    // update_layer_now drops after the children are done.
    Context *hosted = kind->hosted_context();
    return hosted ? static_cast<Context *>(Object::ref(hosted)) : nullptr;
}

// Fills the child level before its sublayers are walked, since update_sublayer reads the bits to
// decide whether each sublayer gets a second node. Without an enabled filter of this type the
// level is left as it was.
void layer_walk_reflection(const Layer *layer, LayerNode *node, WalkLevel &child)
{
    static const TNAtom reflection = static_atom_lookup("reflection");
    static const TNAtom input_color = static_atom_lookup("inputColor");
    static const TNAtom input_clip = static_atom_lookup("inputClip");
    static const TNAtom input_position = static_atom_lookup("inputPosition");
    const Array *filters = layer->filters();
    if (!filters)
        return;
    for (Object *object : *filters) {
        if (!object || object->type() != kTypeFilter || !object->has_flags(Filter::kFilterEnabled))
            continue;
        const Filter *filter = static_cast<const Filter *>(object);
        if (filter->filter_type() != reflection)
            continue;
        child.reflection_bits = kLayerWalkReflects;
        child.reflection_color = filter->color_value(input_color);
        // Any non-zero value turns on the clip plane that update_layer_now adds to the mirrored
        // and the plain node of each sublayer.
        if (filter->float_value(input_clip, 1) != 0)
            child.reflection_bits |= kLayerWalkReflectionClips;
        const float position = filter->float_value(input_position, 0);
        layer->reflection_plane(position, child.reflection_plane);
        node->reflection_offset = position;
    }
}

// A compositing filter counts by its presence alone, a background filter only when enabled. A true
// answer sets filtered_child on the level, which makes the parent sort its children by depth and
// rebuild them at the next update instead of using the due list.
bool layer_walk_draws_as_group(const Layer *layer)
{
    if (layer->compositing_filter())
        return true;
    const Array *filters = layer->background_filters();
    if (!filters)
        return false;
    for (Object *object : *filters)
        if (object && object->type() == kTypeFilter && object->has_flags(Filter::kFilterEnabled))
            return true;
    return false;
}

} // namespace

// Drops the list's reference on each child. A child held otherwise only by its handle's cache
// falls back to a count of 1, which is what lets node_for_layer reuse it when the children are
// built again.
void layer_walk_empty_children(LayerNode *node)
{
    while (LayerNode *child = node->first_child()) {
        LayerNode::unlink(child);
        LayerNode::unref(child);
    }
}

// The same two bits are read from the parent node's flags and from the context's options; either
// source turns one on. update_children stores the result in children_link_flags, and
// update_due_children refuses its short path when it has changed, since untouched siblings would
// keep the old flags.
uint32_t layer_walk_link_flags(const LayerNode *parent, const Context *context)
{
    const uint32_t inherited = LayerNode::kDisableGroupOpacity | LayerNode::kDisableEdgeAA;
    return (parent->flags & inherited) | (context->option_flags() & inherited);
}

void Update::set_node_layer(LayerNode *node, Layer *layer)
{
    if (node->layer == layer)
        return;
    // The old layer must outlive this call: update_layer_now still reads the sublayers of the
    // layer shown before, to compare them with the new ones, after the node has moved on.
    defer_release(node->layer);
    node->layer = static_cast<Layer *>(Object::ref(layer));
}

LayerNode *Update::node_for_layer(WalkLevel &level, Layer *layer)
{
    // Under a reflection one layer is shown by several nodes at once, so these nodes are neither
    // taken from the handle's cache nor put there.
    if (level.instancing_depth) {
        LayerNode *node = LayerNode::new_node();
        node->flags = (level.reflection_bits & kLayerWalkMirroring) ? LayerNode::kDepthStale | LayerNode::kMirrored
                                                                    : LayerNode::kDepthStale;
        return node;
    }
    Handle *handle = layer->handle();
    LayerNode *cached = handle ? handle->layer_node() : nullptr;
    // A count of 1 means that the cache alone holds the node, so no list or mask uses it and it
    // may be changed. The reference returned makes it 2, the count find_due_child expects of a
    // linked child.
    if (cached && cached->count.load(std::memory_order_acquire) == 1) {
        // Clip planes are added anew by each full evaluation, so a reused node must start without
        // them. Having had some means its visible area may change.
        if (cached->clear_clip_planes())
            handle->add_flag_word(kWalkVisibleChanged);
        return LayerNode::ref(cached);
    }
    LayerNode *node = LayerNode::new_node();
    node->flags = LayerNode::kDepthStale | LayerNode::kMayTranslate;
    // Only a handle without a cached node gets this one. When the cached node is in use elsewhere,
    // the new node keeps no handle, and link_child then marks the level's children as broken.
    if (handle && !cached && handle->layer()) {
        handle->set_layer_node(LayerNode::ref(node));
        node->handle = handle;
    }
    return node;
}

// Takes over the caller's reference on node: it passes to the parent's list or to the walk's
// transform list, or is dropped for an inactive layer.
void Update::link_child(WalkContext &walk, LayerNode *node, WalkLevel &level, NodeLinks *at)
{
    LayerNode *parent = level.parent;
    // update_layer_now clears the parent of an inactive layer's node. Its sublayer then has no
    // node in the list, so the children no longer match the sublayers one for one.
    if (!node->parent) {
        level.children_broken = true;
        LayerNode::unref(node);
        return;
    }
    const uint32_t inherited = LayerNode::kDisableGroupOpacity | LayerNode::kDisableEdgeAA;
    node->flags = (node->flags & ~inherited) | layer_walk_link_flags(parent, walk.context);
    // The list is circular, so the head's prev is the last child and the node is appended.
    if (!at)
        at = parent->children.prev;
    if (!node->layer->has_flags(Layer::kLayerTransformLayer)) {
        if (!node->handle || node->handle->layer_node() != node)
            level.children_broken = true;
        node->parent = parent;
        LayerNode::link_after(at, node);
        return;
    }
    // A transform layer is flattened: its sublayers, already composed with its transform, become
    // the parent's children in its place; the node waits on the walk's list for its bounds.
    level.children_broken = true;
    node->flags &= ~LayerNode::kChildrenAsSublayers;
    // Moving at along keeps the order: with A, T, B as sublayers and T holding X and Y, the
    // parent's list becomes A, X, Y, B. Each child keeps its list reference through the move.
    while (LayerNode *child = node->first_child()) {
        LayerNode::unlink(child);
        child->parent = parent;
        LayerNode::link_after(at, child);
        at = child;
    }
    LayerNode::link_after(walk.transform_layers.prev, node);
}

void Update::update_sublayers(WalkContext &walk, WalkLevel &level)
{
    // The sublayers are those of the layer the node shows, which may be a presentation copy rather
    // than the committed layer.
    if (const Array *sublayers = level.parent->layer->sublayers()) {
        for (Object *object : *sublayers)
            if (object && object->type() == kTypeLayer)
                update_sublayer(walk, level, static_cast<Layer *>(object));
    }
    Context *hosted = level.hosted;
    Layer *root = hosted ? hosted->root_layer() : nullptr;
    if (!root)
        return;
    // While the hosted root is walked, damage and inherited option flags must come from the hosted
    // context, so walk.context is switched and then put back for the remaining layers of the outer
    // tree.
    Context *walked = walk.context;
    walk.context = hosted;
    update_sublayer(walk, level, root);
    walk.context = walked;
}

// at is only given where the level does not reflect (one node per sublayer).
void Update::update_sublayer(WalkContext &walk, WalkLevel &level, Layer *layer, NodeLinks *at)
{
    // The nested call makes the mirrored node first, so it is linked before the plain one. The
    // mirroring bit stops it from recursing again, and the raised depth gives its whole subtree
    // uncached nodes.
    if ((level.reflection_bits & kLayerWalkReflects) && !(level.reflection_bits & kLayerWalkMirroring)) {
        ++level.instancing_depth;
        level.reflection_bits |= kLayerWalkMirroring;
        update_sublayer(walk, level, layer);
        level.reflection_bits &= ~kLayerWalkMirroring;
        --level.instancing_depth;
    }
    LayerNode *node = node_for_layer(level, layer);
    // The parent is set before the evaluation, which reads it to detect a transform layer above
    // and clears it when the layer is inactive.
    node->parent = level.parent;
    update_layer(walk, node, layer, level, level.passed_bits & kWalkVisibleChanged);
    // Read before link_child, which drops its reference on an inactive node and may free it.
    const bool visible = node->parent != nullptr;
    link_child(walk, node, level, at);
    if (visible && !level.filtered_child && layer_walk_draws_as_group(layer))
        level.filtered_child = true;
}

void Update::update_layer(WalkContext &walk, LayerNode *node, Layer *layer, WalkLevel &level, uint32_t inherited)
{
    // When no stack can be had the layer is not evaluated at all; its node stays as it was and the
    // walk goes on with a warning.
    if (!x_stack_call([&] { update_layer_now(walk, node, layer, level, inherited); }))
        x_stack_report_refused("layer update");
}

void Update::update_layer_now(WalkContext &walk, LayerNode *node, Layer *layer, WalkLevel &level, uint32_t inherited)
{
    ++_layers_reached;
    Handle *handle = layer->handle();
    if (!handle)
        return;
    // The layer the node showed and its sublayers stay alive until the update's end.
    const Layer *shown = node->layer;
    // The handle's flag word describes its committed layer only. For another layer with the same
    // handle, such as a transition's snapshot, the bounds are taken as stale.
    uint32_t bits = inherited | (handle->layer() == layer ? handle->flag_word() : kWalkBoundsStale);
    const bool transform_layer = layer->has_flags(Layer::kLayerTransformLayer);
    // A transform layer never takes this short path: link_child has moved its children to the
    // parent, so they must be built again each time.
    if (!transform_layer && node->layer == layer && !(bits & kWalkRevisitMask)) {
        finish_layer(walk, handle, level, bits);
        return;
    }

    // Time.
    uint32_t local = 0;
    double t = level.time;
    float speed = level.speed;
    if (Timing *timing = layer->timing()) {
        int32_t iteration = 0;
        // From here a negative t means inactive. It is also handed to the children as their time,
        // so the whole subtree turns inactive with the layer.
        if (t < 0 || !timing->local_time(t, &iteration)) {
            t = -1;
        } else {
            // With a level speed of 2, a timing speed of 0.5 and autoreverse on, iteration 2 runs
            // at 1 and iteration 3 at -1.
            speed = level.speed * timing->speed();
            if (timing->autoreverses() && (iteration & 1))
                speed = -speed;
            if (iteration != 0 && iteration != handle->last_iteration()) {
                handle->set_last_iteration(iteration);
                local |= kWalkBoundsStale;
                bits |= kWalkVisibleChanged;
            }
        }
    }
    if (t < 0) {
        local |= kWalkInactive;
        if (!(bits & kWalkInactive))
            local |= kLayerWalkJustInactive;
    } else if (bits & kWalkInactive) {
        local |= kLayerWalkJustActive;
    }
    if (layer->timing() || layer->animations()) {
        double next = HUGE_VAL;
        // The time returned in next is already in the parent level's time, so it is compared
        // without conversion, unlike the children's below.
        local |= layer->animation_state(level.time, level.speed, t, speed, &next);
        if (next < level.next_time)
            level.next_time = next;
    }

    // Animations.
    defer_release(node->transition_record);
    node->transition_record = nullptr;
    if (!layer->animations() || t < 0) {
        set_node_layer(node, layer);
        node->update_transform();
    } else {
        // Finished animations are removed only from the committed layer.
        if (handle->layer() == layer && handle->remove_finished_animations(t))
            local |= kLayerWalkAnimationsRemoved;
        AnimationApplyState state;
        state.time = t;
        state.model_layer = layer;
        state.layer_node = node;
        apply_animations(state);
        bool shown = false;
        if (state.presentation_layer) {
            set_node_layer(node, state.presentation_layer);
            node->update_transform();
            shown = true;
            if (state.flags & AnimationApplyState::kDeferredPresent) {
                // Deferred animations run once the node shows the presentation copy and has its
                // transform; the transform is then computed again to take in what they changed.
                apply_deferred_animations(state);
                node->update_transform();
            }
        }
        if (state.flags & AnimationApplyState::kTransitionsPresent)
            node->transition_record = apply_transitions(state);
        if (!shown || (state.flags & AnimationApplyState::kTransitionReplaced)) {
            set_node_layer(node, state.presentation_layer ? state.presentation_layer : layer);
            node->update_transform();
        }
        // The node holds its own reference on the copy, so the one in state is dropped here.
        if (state.presentation_layer)
            Object::unref(state.presentation_layer);
    }
    node->update_opacity(level);

    // A transition record's layer is shown by a node beside this one.
    Layer *transition_layer = transition_record_layer(node->transition_record);
    if (transition_layer) {
        if (!node->transition_node)
            node->transition_node = LayerNode::new_node();
        node->transition_node->parent = node->parent;
        update_layer(walk, node->transition_node, transition_layer, level, bits & kWalkVisibleChanged);
    } else if (node->transition_node) {
        LayerNode::unref(node->transition_node);
        node->transition_node = nullptr;
    }

    LayerSubclass *kind = layer->subclass();
    if (kind && kind->update(node->layer, t) && speed != 0) {
        // Asking for the update's own time requests another frame at once. A paused layer, with
        // speed 0, asks for none.
        local |= kLayerWalkKindWantsFrames;
        lower_next_time(_time);
    }
    if (node->parent && node->parent->layer && node->parent->layer->has_flags(Layer::kLayerTransformLayer))
        local |= bits & kWalkAnimationState;
    // The tests add up: a local 0x1000 sets only 0x8, 0x200 sets 0x8 and the two area bits, and
    // 0x100 sets 0x10 as well. A filling animation thus causes no redraw of the area by itself.
    if (local & (kLayerWalkRunningCommitted | kLayerWalkRunning | kLayerWalkFilling))
        bits |= 0x8;
    if (local & kLayerWalkRunningCommitted)
        bits |= 0x10;
    if (local & kLayerWalkRunningFlag20)
        bits |= 0x20;
    if (local & (kLayerWalkRunningCommitted | kLayerWalkRunning))
        bits |= kWalkOldArea | kWalkNewArea;

    // Children.
    WalkLevel child = {};
    child.parent = node;
    child.time = t;
    child.next_time = HUGE_VAL;
    child.speed = speed;
    child.passed_bits = bits;
    child.result_bits = local;
    child.instancing_depth = level.instancing_depth;
    layer_walk_reflection(node->layer, node, child);
    Context *hosted = layer_walk_hosted_context(kind, walk.context);
    if (hosted) {
        // The lock is held while the hosted tree is walked and until the mask is done. It is
        // released before the reference, which may be the last one.
        hosted->lock_mutex();
        child.hosted = hosted;
    }
    // Dropped before the mask is evaluated so that its cached node is back to a count of 1 and
    // node_for_layer can reuse it.
    LayerNode::unref(node->mask_node);
    node->mask_node = nullptr;
    // The handle's due list belongs to the node that stands for the committed layer in the tree:
    // its cached node, or the root node of the walk.
    const bool owner = handle->layer() == layer && level.instancing_depth == 0 &&
                       (handle->layer_node() == node || (!level.parent && !node->handle));
    update_children(walk, child, handle, owner, shown ? shown->sublayers() : nullptr);
    if (Layer *mask = node->layer->mask()) {
        LayerNode *mask_node = node_for_layer(child, mask);
        mask_node->parent = node;
        update_layer(walk, mask_node, mask, child, inherited & kWalkVisibleChanged);
        if (LayerNode::is_linked(mask_node))
            LayerNode::unlink(mask_node);
        node->mask_node = mask_node;
    }
    // The children report in this layer's local time, which parent_time turns into the level's
    // time. HUGE_VAL means that none of them needs a later frame.
    if (child.next_time < HUGE_VAL) {
        double next = child.next_time;
        if (Timing *timing = layer->timing())
            timing->parent_time(next, level.time);
        if (next < level.next_time)
            level.next_time = next;
    }
    if (hosted) {
        hosted->unlock_mutex();
        Object::unref(hosted);
    }
    if (!transform_layer && node->first_child()) {
        node->flags |= LayerNode::kSortChildren;
        if (child.filtered_child)
            _children_depth_sorted += sort_depth(node);
    }
    // The two nodes of a reflected sublayer are clipped to opposite sides: a plane of 0, 1, 0, -5
    // stays so for the plain node and becomes 0, -1, 0, 5 for the mirrored one.
    if ((level.reflection_bits & kLayerWalkReflects) && (level.reflection_bits & kLayerWalkReflectionClips)) {
        const float sign = (level.reflection_bits & kLayerWalkMirroring) ? -1.0f : 1.0f;
        const double plane[4] = {sign * level.reflection_plane[0], sign * level.reflection_plane[1],
                                 sign * level.reflection_plane[2], sign * level.reflection_plane[3]};
        node->add_clip_plane(plane);
    }
    if (local & kWalkInactive)
        node->parent = nullptr;
    if (bits & kWalkVisibleChanged)
        node->flags |= LayerNode::kDepthStale;
    if (bits & 0x20)
        Object::set_flags(handle, kLayerWalkHandleFlagDirty);
    if (bits & (0x8 | 0x20))
        level.passed_bits |= 0x20;
    // The child level's result bits began as the local bits and gathered what the children report.
    finish_layer(walk, handle, level, (bits & kWalkKeptFlags) | child.result_bits);
}

// Old-area damage, the handle's new flag word and what the level learns of it.
void Update::finish_layer(WalkContext &walk, Handle *handle, WalkLevel &level, uint32_t new_flags)
{
    // The handle still has the shape and bounds of the last update, because the bounds pass runs
    // after the walk. The damage is skipped when the level passes the same bit down, and the bit
    // is cleared so that it is not added again.
    if (new_flags & kWalkOldArea) {
        new_flags &= ~kWalkOldArea;
        if (!(level.passed_bits & kWalkOldArea))
            walk.context->add_handle_damage(handle->shape(), handle->bounds());
    }
    handle->set_flag_word(new_flags);
    // The additions below go to the parent level only; the handle keeps new_flags without them.
    uint32_t passed = new_flags;
    if (passed & kWalkAnimationState)
        passed |= kWalkAnimatedBelow;
    if (passed & 0xa)
        passed |= kWalkDescendantStale;
    level.result_bits |= passed & kWalkParentResult;
    const uint32_t stale = new_flags & kWalkBoundsStale;
    if (!stale)
        return;
    // Followers may sit anywhere in the tree, so every ancestor of each one is marked too;
    // otherwise a pass that skips unchanged branches would not reach them.
    for (x_list *l = handle->followers(); l; l = l->next) {
        Handle *follower = static_cast<Handle *>(l->value);
        follower->add_flag_word(stale);
        for (Handle *up = follower->parent(); up; up = up->parent())
            up->add_flag_word(kWalkDescendantStale);
    }
}

// The layer is borrowed from the record, which the node keeps until its next full evaluation. A
// null record or one of another type gives null, and update_layer_now then drops the transition
// node.
Layer *transition_record_layer(Object *record)
{
    if (record == nullptr || record->type() != Transition::type_number)
        return nullptr;
    return static_cast<Transition *>(record)->snapshot();
}

bool transition_record_has_effect(Object *record)
{
    if (record == nullptr || record->type() != Transition::type_number)
        return false;
    return static_cast<Transition *>(record)->effect() != nullptr;
}

} // namespace Render
} // namespace TN
