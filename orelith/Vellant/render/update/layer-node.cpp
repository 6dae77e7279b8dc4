// Layer nodes: making, counting, freeing and copying them, their lists and clip planes.

#include "render/update/layer-node.h"

#include "render/update/children-summary.h"

#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "x-alloc.h"
#include "x-stack.h"

#include <new>

namespace TN {
namespace Render {

namespace {

// Relaxed operations suffice on this counter, as no other memory is ordered by it.
std::atomic<int32_t> live_nodes{0};

Object *retained(Object *object)
{
    return object ? Object::ref(object) : nullptr;
}

void release_object(Object *object)
{
    if (object)
        Object::unref(object);
}

// Freed nodes and transform blocks are chained through their first pointer-sized word.
size_t node_link_offset()
{
    static_assert(sizeof(TNTransform3D) >= sizeof(void *), "a transform block holds a link");
    // Only addresses inside this storage are used; no node is ever built in it. Both LayerNode and
    // its base hold data members, so the type is not standard-layout and offsetof is not
    // guaranteed for it.
    alignas(LayerNode) static char probe[sizeof(LayerNode)];
    auto *node = reinterpret_cast<LayerNode *>(probe);
    return size_t(reinterpret_cast<char *>(&node->next) - probe);
}

// Overwrites the start of the matrix with the link, so the block's contents are lost once it is
// chained.
void push_block(void **chain, TNTransform3D *block)
{
    if (!block)
        return;
    *reinterpret_cast<void **>(block) = *chain;
    *chain = block;
}

// Drops the reference of a node held by a node being freed; one reaching zero is queued.
void drop_into(LayerNode *node, LayerNode **pending)
{
    // fetch_sub returns the value before the subtraction, so 1 means this was the last reference.
    // Acquire-release ordering makes the writes of threads that dropped theirs earlier visible to
    // the one that frees.
    if (!node || node->count.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // next is about to become the pending link, so the node must leave its list first, or its
    // neighbours would still point at it.
    if (LayerNode::is_linked(node))
        LayerNode::unlink(node);
    node->next = *pending;
    *pending = node;
}

} // namespace

int32_t layer_node_live_count()
{
    return live_nodes.load(std::memory_order_relaxed);
}

LayerNode *LayerNode::new_node()
{
    void *block = x_calloc(sizeof(LayerNode));
    if (!block)
        std::abort();
    auto *node = ::new (block) LayerNode();
    node->count.store(1, std::memory_order_relaxed);
    node->flags = kDepthStale;
    // A node linked to itself is what is_linked reports as being in no list.
    node->next = node->prev = node;
    init_list(&node->children);
    live_nodes.fetch_add(1, std::memory_order_relaxed);
    return node;
}

LayerNode *LayerNode::ref(LayerNode *node)
{
    if (node)
        node->count.fetch_add(1, std::memory_order_relaxed);
    return node;
}

void LayerNode::unref(LayerNode *node)
{
    if (node && node->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        release(node);
}

// Works through a pending chain instead of recursing, so a deep tree needs no deep stack. The next
// field serves in turn as list link, pending link and freed link. A node with two children held
// only by it puts both on pending, and three nodes are freed in one pass.
void LayerNode::release(LayerNode *node)
{
    if (is_linked(node))
        unlink(node);
    node->next = nullptr;
    LayerNode *pending = node;
    LayerNode *freed = nullptr;
    void *blocks = nullptr;
    int32_t freed_count = 0;
    while (pending) {
        LayerNode *n = pending;
        // The node is taken off pending before its children are pushed, because its own next is
        // reused further down.
        pending = of(n->next);
        while (n->children.next != &n->children) {
            LayerNode *child = of(n->children.next);
            // The child may outlive this node through another reference, so its unowned parent
            // link must not be left pointing at freed memory.
            child->parent = nullptr;
            unlink(child);
            drop_into(child, &pending);
        }
        drop_into(n->mask_node, &pending);
        drop_into(n->transition_node, &pending);
        shape_release(n->opaque_shape);
        shape_release(n->children_opaque_shape);
        push_block(&blocks, n->transform);
        push_block(&blocks, n->instance_transform);
        release_object(n->layer);
        release_object(n->transition_record);
        // The handle may have taken up another node meanwhile; only a link that still leads to
        // this one is cleared.
        if (n->handle && n->handle->layer_node() == n)
            n->handle->set_layer_node(nullptr);
        x_free_chain(n->clip_planes, sizeof(ClipPlane), 0);
        children_summary_free(n->children_summary);
        // Comes after everything the node owns has been dropped; from here its next belongs to the
        // freed chain.
        n->next = freed;
        freed = n;
        ++freed_count;
    }
    live_nodes.fetch_sub(freed_count, std::memory_order_relaxed);
    // Each chain is walked by the offset of its link: next within a node, the first word in a
    // transform block or clip plane.
    x_free_chain(freed, sizeof(LayerNode), node_link_offset());
    x_free_chain(blocks, sizeof(TNTransform3D), 0);
}

LayerNode *LayerNode::copy(const LayerNode *node)
{
    LayerNode *c = new_node();
    c->flags = node->flags & ~(kChildrenAsSublayers | kChildrenDepthOrdered);   // the copy's children are copies
    c->layer = static_cast<Layer *>(retained(node->layer));
    c->transition_record = retained(node->transition_record);
    // The copy knows its parent but is not put in the parent's list; placing it is left to the
    // caller.
    c->parent = node->parent;
    for (NodeLinks *l = node->children.next; l != &node->children; l = l->next) {
        // One level of the subtree per call: on a stack with room left, however deep.
        LayerNode *child = nullptr;
        // A child whose copy is refused for lack of stack is reported and left out, and the
        // remaining children are still copied.
        if (!x_stack_call([&] { child = copy(of(l)); }))
            x_stack_report_refused("copy of a split layer node");
        else
            c->append_child(child);
    }
    c->mask_node = ref(node->mask_node);
    c->transition_node = ref(node->transition_node);
    if (node->transform) {
        // The matrix gets a block of its own, since each node frees its transform when released.
        c->transform = static_cast<TNTransform3D *>(x_alloc(sizeof(TNTransform3D)));
        *c->transform = *node->transform;
    } else {
        for (int i = 0; i < 3; ++i)
            c->translation[i] = node->translation[i];
    }
    c->opaque_shape = node->opaque_shape ? shape_retain(node->opaque_shape) : nullptr;
    c->children_opaque_shape = node->children_opaque_shape ? shape_retain(node->children_opaque_shape) : nullptr;
    c->depth_min = node->depth_min;
    c->depth_max = node->depth_max;
    c->opacity = node->opacity;
    c->color = node->color;
    // Appending through tail keeps the planes in order, so the copied counts stay right: a list
    // counting 3, 2, 1 is copied as 3, 2, 1.
    ClipPlane **tail = &c->clip_planes;
    for (const ClipPlane *p = node->clip_planes; p; p = p->next) {
        auto *record = static_cast<ClipPlane *>(x_alloc(sizeof(ClipPlane)));
        *record = *p;
        record->next = nullptr;
        *tail = record;
        tail = &record->next;
    }
    return c;
}

void LayerNode::add_clip_plane(const double plane[4])
{
    auto *record = static_cast<ClipPlane *>(x_alloc(sizeof(ClipPlane)));
    record->next = clip_planes;
    // A new plane goes in front, so only its own count has to be worked out; the records behind it
    // keep theirs.
    record->count = clip_planes ? clip_planes->count + 1 : 1;
    record->a = plane[0];
    record->b = plane[1];
    record->c = plane[2];
    record->d = plane[3];
    clip_planes = record;
    // The plane may cut the polygon's depth range, so the next update_depth_range must compute it
    // again.
    flags |= kDepthStale;
}

LayerNode *LayerNode::split(const double plane[4])
{
    // The copy is made before this node gets its plane; otherwise the other half would carry both
    // the plane and its opposite and shrink to the cut itself. For the plane {0, 0, 1, -5} this
    // node keeps z >= 5 and the copy z <= 5.
    LayerNode *other = copy(this);
    const double opposite[4] = {-plane[0], -plane[1], -plane[2], -plane[3]};
    other->add_clip_plane(opposite);
    add_clip_plane(plane);
    return other;
}

LayerNode *LayerNode::first_child() const
{
    // An empty list's head points to itself, and the head is not a node, so it must never go
    // through of().
    return children.next == &children ? nullptr : of(children.next);
}

LayerNode *LayerNode::last_child() const
{
    return children.prev == &children ? nullptr : of(children.prev);
}

void LayerNode::append_child(LayerNode *child)
{
    // The new child's depth has not been compared with its neighbours, so the next sort must look
    // again.
    flags &= ~kChildrenDepthOrdered;
    child->parent = this;
    // The head's prev is the last child, so the new one becomes front-most. It must be in no other
    // list, as its links are overwritten.
    link_after(children.prev, child);
}

void LayerNode::set_layer(Layer *new_layer)
{
    Layer *old = layer;
    // The new layer is retained before the old one is released, so setting the same layer again
    // cannot free it in between.
    layer = static_cast<Layer *>(retained(new_layer));
    release_object(old);
}

void LayerNode::get_matrix(TNTransform3D *out) const
{
    if (transform)
        *out = *transform;
    else
        TNTransform3DMakeTranslation_(out, translation[0], translation[1], translation[2]);
}

void LayerNode::init_list(NodeLinks *head)
{
    head->next = head->prev = head;
}

void LayerNode::link_after(NodeLinks *position, LayerNode *node)
{
    // position->next is read for both the node and its follower before the last line replaces it.
    // The node's old links are not looked at.
    node->prev = position;
    node->next = position->next;
    position->next->prev = node;
    position->next = node;
}

void LayerNode::unlink(LayerNode *node)
{
    // On a node already alone these writes only store its own address again, so unlinking twice is
    // harmless. Neither the reference nor the parent link is touched; callers deal with those.
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = node;
}

} // namespace Render
} // namespace TN
