#ifndef ORELITH_RENDER_UPDATE_LAYER_NODE_H
#define ORELITH_RENDER_UPDATE_LAYER_NODE_H

#include "geometry/shape.h"

#include <Dravia/DRGeometry.h>
#include <Orelith/TNTransform3D.h>

#include <atomic>
#include <cstdint>

namespace TN {
namespace Render {

class Handle;
class Layer;
class Object;
struct ChildrenSummary;
struct LayerNode;
struct WalkLevel;

// The links of the one circular list a node is in; a list head has the same shape, so a list is
// head -> first -> ... -> last -> head, and a node alone points to itself.
struct NodeLinks {
    NodeLinks *next;
    NodeLinks *prev;
};

// One side of a plane a·x + b·y + c·z + d >= 0 in the parent's space, kept as a singly linked list;
// count includes this record and those after it.
struct ClipPlane {
    ClipPlane *next;
    uint32_t count;
    double a, b, c, d;
};

// The per-frame view of one layer: what to draw (the committed layer or its presentation copy),
// where (its transform into the parent node's space), and its children in drawing order. The render
// update builds the tree of a context's nodes each frame and the renderer draws it; nodes are
// counted so that a renderer can keep drawing one update's nodes while the next update rebuilds.
//
// Ownership: a node owns its layer and transition record references, one reference on each child,
// its mask and transition nodes, its transform blocks, shapes, clip planes and children summary
// (a copy starts without one). The parent and
// handle links are not owned. A handle caching a node holds one reference on it.
//
// Threads: the count changes atomically, so any thread may drop a reference; everything else is
// written only by the update walk under the context's lock.
struct LayerNode : NodeLinks {
    enum : uint32_t {
        kFlipped = 0x1,           // parity of geometryFlipped along the chain
        kMovedAhead = 0x2,        // moved ahead once during the current depth sort
        kDepthStale = 0x4,
        kEmptyPolygon = 0x8,
        kSortChildren = 0x10,
        kMayTranslate = 0x20,     // the transform may be kept as a translation
        kMirrored = 0x40,         // the mirrored copy of a reflection
        kDisableGroupOpacity = 0x80,
        kDisableEdgeAA = 0x100,
        // The children are the cached nodes of the layer's sublayers, one each in sublayer order,
        // as the walk linked them (with children_link_flags); whatever reorders or drops a child
        // clears it. Lets the walk update only the children whose layers have something to do.
        kChildrenAsSublayers = 0x200,
        // The last depth sort found the children in depth order without overlap, every range
        // current; kept while only children whose ranges were checked against their neighbours
        // changed, so the next sort has nothing to do.
        kChildrenDepthOrdered = 0x400,
    };
    enum : uint32_t {
        kHitDrawnOnly = 0x1,      // hit only where the layer draws something
        kHitHidden = 0x2,         // hidden and transparent layers are hit too
    };

    std::atomic<int32_t> count;
    uint32_t flags;
    Layer *layer;
    Object *transition_record;
    Handle *handle;
    LayerNode *parent;
    NodeLinks children;           // back-most first
    LayerNode *mask_node;
    LayerNode *transition_node;
    TNTransform3D *instance_transform;
    TNTransform3D *transform;     // null: the translation below
    float translation[3];
    Shape *opaque_shape;
    Shape *children_opaque_shape;
    ClipPlane *clip_planes;
    float depth_min, depth_max;
    float opacity;
    uint32_t color;               // packed RGBA; 0xffffffff is none
    float reflection_offset;
    void *sort_record;            // the depth sort's polygon of the node, only while it sorts
    uint32_t children_link_flags; // kDisableGroupOpacity and kDisableEdgeAA the children were linked with
    ChildrenSummary *children_summary; // what the walk and the bounds pass keep of the children; may be null

    // The node's polygon in the parent's space: the bounds corners through the transform (or moved by
    // the translation), clipped in front of the eye and by the clip planes, divided by w. The count of
    // vertices written (at most 4 + clip planes + 1, capacity permitting); fewer than 3 is empty.
    uint32_t projected_polygon(double *x, double *y, double *z, uint32_t capacity) const;
    uint32_t clip_plane_count() const { return clip_planes ? clip_planes->count : 0; }

    // A zero-filled node with count 1, flag kDepthStale and links to itself. Aborts when memory
    // cannot be had, as the small-object allocator does.
    static LayerNode *new_node();
    static LayerNode *ref(LayerNode *node);
    // Drops a reference; the last one releases the node. Null is ignored.
    static void unref(LayerNode *node);
    // Frees a node whose count reached zero and every descendant whose count drops to zero with
    // it, without recursion. The node must be in no list.
    static void release(LayerNode *node);
    // A deep copy (count 1) of the node and its children; mask and transition nodes are shared;
    // the handle link is not copied.
    static LayerNode *copy(const LayerNode *node);

    // The transform from the layer and the parent node's layer (see the file).
    void update_transform();
    // The node hit at point (in the parent's space), or null; flags kHitDrawnOnly, kHitHidden.
    LayerNode *hit_test(DRPoint point, uint32_t hit_flags);
    void add_clip_plane(const double plane[4]);
    // Frees every clip plane; true when there were any.
    bool clear_clip_planes();
    // Opacity and colour from the layer, the level's reflection colour and a transform-layer parent.
    void update_opacity(const WalkLevel &level);
    // When flag kDepthStale is set: the z range of the node's projected polygon (flag kEmptyPolygon
    // and -HUGE_VAL for both when nothing of it lies in front of the eye).
    void update_depth_range();
    // Clips this node to the plane's positive side and returns a copy clipped to the other side.
    LayerNode *split(const double plane[4]);
    static LayerNode *common_ancestor(LayerNode *a, LayerNode *b);
    // Maps points from from's space to to's space through their common ancestor.
    static void convert_points(LayerNode *from, LayerNode *to, DRPoint *points, size_t count);

    // The children list.
    LayerNode *first_child() const;
    LayerNode *last_child() const;
    // Appends child (taking over the caller's reference) and sets its parent.
    void append_child(LayerNode *child);
    // Replaces the layer (retained; the old one is released at once: the update defers it).
    void set_layer(Layer *new_layer);
    // The node's transform as a matrix (the translation made into one when there is no block).
    void get_matrix(TNTransform3D *out) const;

    // List operations on the links.
    static void init_list(NodeLinks *head);
    static bool is_linked(const LayerNode *node) { return node->next != static_cast<const NodeLinks *>(node); }
    static void link_after(NodeLinks *position, LayerNode *node);
    // The node whose links these are (a node's, never a list head's).
    static LayerNode *of(NodeLinks *links) { return static_cast<LayerNode *>(links); }
    static void unlink(LayerNode *node);
};

// The product of two packed colours, 0xffffffff being the neutral colour: each 8-bit component is
// ((a + 1) x b) >> 8.
uint32_t multiply_color(uint32_t a, uint32_t b);

// Orders the children of a node with kSortChildren back to front by depth, splitting children that
// intersect; the flag is cleared. A layer whose sortsSublayers is clear keeps its order. The number
// of children whose depth range was looked at (0 when the children were known to be in order).
uint32_t sort_depth(LayerNode *node);
// True when the node's children are still in depth order without overlap after only the changed
// children (linked, not the node's whole list) changed: each one's range is brought up to date and
// checked against its neighbours. Otherwise false, and the next sort looks at every child.
bool children_keep_depth_order(LayerNode *node, LayerNode *const *changed, uint32_t count);

// Live nodes; tests only.
int32_t layer_node_live_count();

} // namespace Render
} // namespace TN

#endif
