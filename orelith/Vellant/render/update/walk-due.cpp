// The children of a node the walk updates again. Built anew, they are one node per sublayer, in
// sublayer order. When the node's children still stand for its layer's sublayers (the sublayer
// array is the one they were built from, or that array with some slots renewed by the commit), only
// the sublayers the handle's due list names are updated, each in place: every other one has nothing
// to evaluate, damage or report (its flag word has no due bit, or the list would name it), so
// passing over it would change nothing. A change then costs its path, not its siblings.

#include "render/update/update.h"

#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/model/array.h"
#include "render/update/children-summary.h"
#include "render/update/walk.h"

namespace TN {
namespace Render {

namespace {

struct DueChild {
    uint32_t index;
    Layer *layer;
    LayerNode *node;
};

// The due child of handle below, or false when the children no longer stand for the sublayers.
bool find_due_child(const Handle *below, const Handle *handle, const LayerNode *parent, const Array *sublayers,
                    DueChild *out)
{
    if (below->parent() != handle)
        return false;
    const uint32_t index = below->index_in_parent();
    if (index >= sublayers->count())
        return false;
    Object *object = sublayers->get(index);
    if (!object || object->type() != kTypeLayer || static_cast<Layer *>(object)->handle() != below)
        return false;
    // Held by the parent's list and the handle's cache alone, as a rebuild would reuse it.
    LayerNode *node = below->layer_node();
    if (!node || node->handle != below || node->parent != parent || !LayerNode::is_linked(node) ||
        node->count.load(std::memory_order_acquire) != 2)
        return false;
    *out = DueChild{index, static_cast<Layer *>(object), node};
    return true;
}

} // namespace

void Update::update_children(WalkContext &walk, WalkLevel &child, Handle *handle, bool owner, const Array *shown)
{
    LayerNode *node = child.parent;
    if (owner && update_due_children(walk, child, handle, shown))
        return;
    if (owner) {
        // Every sublayer is visited now: the list's notes are spent.
        Handle *taken[NotedList<Handle>::kCapacity];
        const uint32_t count = handle->take_due_below(taken, NotedList<Handle>::kCapacity);
        for (uint32_t i = 0; i < count; ++i)
            Object::unref(taken[i]);
    }
    node->flags &= ~LayerNode::kChildrenDepthOrdered;
    children_summary_forget(node);
    layer_walk_empty_children(node);
    if (node->layer->sublayers() || child.hosted)
        update_sublayers(walk, child);
    if (owner && !child.children_broken && !child.hosted && !child.reflection_bits && !child.filtered_child &&
        !child.instancing_depth) {
        node->flags |= LayerNode::kChildrenAsSublayers;
        node->children_link_flags = layer_walk_link_flags(node, walk.context);
    } else {
        node->flags &= ~LayerNode::kChildrenAsSublayers;
    }
}

bool Update::update_due_children(WalkContext &walk, WalkLevel &child, Handle *handle, const Array *shown)
{
    LayerNode *node = child.parent;
    const Array *sublayers = node->layer->sublayers();
    if (!(node->flags & LayerNode::kChildrenAsSublayers) || child.hosted || child.reflection_bits ||
        child.instancing_depth || (child.passed_bits & kWalkVisibleChanged) || Handle::follow_links() != 0 ||
        node->children_link_flags != layer_walk_link_flags(node, walk.context))
        return false;
    if (sublayers != shown && !(sublayers && shown && sublayers->patched_from() == shown))
        return false;
    const NotedList<Handle> &due = handle->due_below();
    if (due.overflowed())
        return false;

    DueChild children[NotedList<Handle>::kCapacity];
    uint32_t count = 0;
    for (uint32_t i = 0; i < due.count(); ++i) {
        const Handle *below = due.at(i);
        if (below->index_in_parent() == Handle::kNotASublayer && below->parent() == handle)
            continue;   // the mask, updated after the children anyway
        DueChild found;
        if (!sublayers || !find_due_child(below, handle, node, sublayers, &found))
            return false;
        // In sublayer order, each once, as a rebuild would visit them.
        uint32_t at = count;
        while (at > 0 && children[at - 1].index > found.index)
            --at;
        if (at > 0 && children[at - 1].index == found.index)
            continue;
        for (uint32_t j = count; j > at; --j)
            children[j] = children[j - 1];
        children[at] = found;
        ++count;
    }

    Handle *taken[NotedList<Handle>::kCapacity];
    const uint32_t taken_count = handle->take_due_below(taken, NotedList<Handle>::kCapacity);
    LayerNode *updated[NotedList<Handle>::kCapacity];
    for (uint32_t i = 0; i < count; ++i) {
        LayerNode *below = children[i].node;
        NodeLinks *at = below->prev;
        LayerNode::unlink(below);
        LayerNode::unref(below);
        update_sublayer(walk, child, children[i].layer, at);
        updated[i] = below;   // the handle's cached node, updated in place (or dropped)
    }
    for (uint32_t i = 0; i < taken_count; ++i)
        Object::unref(taken[i]);
    if (child.children_broken || child.filtered_child)
        node->flags &= ~LayerNode::kChildrenAsSublayers;
    if (!(node->flags & LayerNode::kChildrenAsSublayers)) {
        node->flags &= ~LayerNode::kChildrenDepthOrdered;
        children_summary_forget(node);
        return true;
    }
    if (!children_keep_depth_order(node, updated, count))
        node->flags &= ~LayerNode::kChildrenDepthOrdered;
    children_summary_note_walked(node, _seed, updated, count);
    return true;
}

} // namespace Render
} // namespace TN
