#ifndef ORELITH_RENDER_UPDATE_UPDATE_H
#define ORELITH_RENDER_UPDATE_UPDATE_H

// render/update/: one frame's evaluation: the update record, the layer-tree walk, the bounds pass
// and its adjusters, a context's damage, the depth sort and the layer nodes the renderers draw.
// May include any other render/ folder, geometry/, util/ and the public headers.

#include "geometry/int-rect.h"
#include "geometry/shape.h"
#include "render/update/layer-node.h"
#include "x-arena.h"

#include <Dravia/DRRegion.h>

#include <cstdint>

namespace TN {
namespace Render {

class Array;
class Context;
class Handle;
class Layer;
class Object;

struct BoundsAccumulation;
struct BoundsMapper;
struct WalkContext;
struct WalkLevel;

// One frame's evaluation: made by begin for a time and a bounds rectangle, given the render
// contexts to show from the front-most to the back-most, then drawn by a renderer from its root
// nodes inside its update shape, and ended by finish.
//
// Ownership: between begin and finish the update holds one reference on every listed root node,
// its shapes, one reference on every object of its release list, and its arena. Everything a
// renderer may still draw that the walk replaces (layers, presentation copies, transition records)
// goes to the release list through defer_release, and is released at finish, never earlier.
//
// Threads: an update is used by one thread at a time. add_context reads and changes the context's
// handles, nodes and damage: a caller that commits on another thread holds the context's lock
// around it. A context's root node is listed by one update at a time: another update adding the
// context before that one finished leaves it out, whatever thread each runs on.
class Update {
public:
    // A new update, or null when the record or the arena's first block cannot be had. buffer (may
    // be null) holds the arena while it lasts; bounds null is the empty rectangle; a reference
    // seed 0 is the process-wide seed before this update's own.
    static Update *begin(void *buffer, size_t buffer_size, double time, void *time_stamp,
                         uint32_t reference_seed, const DRRect *bounds);
    // Drops what the update holds and frees it; null is ignored.
    static void finish(Update *update);

    // Evaluates the context's tree at the update's time and takes its damage.
    void add_context(Context *context);

    // The update shape: the area to redraw. Rectangles are taken to whole pixels around them. A
    // null or malformed region is ignored; an empty region empties the shape when set.
    void add_rect(const DRRect &rect);
    void set_rect(const DRRect &rect);
    void add_region(DRSRegionRef region);
    void set_region(DRSRegionRef region);
    // A new region of the update shape, owned by the caller.
    DRSRegionRef copy_region() const;
    Shape *update_shape() const { return _update_shape; }
    // Replaces the update shape by shape (retained); nothing when it is the same.
    void set_shape(Shape *shape);

    DRRect get_bounds() const { return _bounds.get_rect(); }
    uint32_t seed() const { return _seed; }
    uint32_t reference_seed() const { return _reference_seed; }
    double time() const { return _time; }
    void *time_stamp() const { return _time_stamp; }
    double next_time() const { return _next_time; }
    void lower_next_time(double time)
    {
        if (time < _next_time)
            _next_time = time;
    }
    uint32_t result_flags() const { return _result_flags; }
    void set_result_flags(uint32_t flags) { _result_flags = flags; }
    // Layers the layer-tree walk of this update reached, unchanged ones passed over included.
    uint32_t layers_reached() const { return _layers_reached; }
    // Children the bounds pass of this update took one at a time (updated or passed over), and
    // children whose depth range the depth sorts of this update looked at.
    uint32_t children_bounded() const { return _children_bounded; }
    uint32_t children_depth_sorted() const { return _children_depth_sorted; }
    x_arena *arena() const { return _arena; }
    // The root nodes to draw, front-most context first.
    const NodeLinks &root_nodes() const { return _root_nodes; }

    // Keeps the caller's reference on object until finish (or release_objects). Null is ignored.
    void defer_release(Object *object);
    // Releases the release list's objects now and empties it.
    void release_objects();

private:
    struct ReleaseCell {
        Object *object;
        ReleaseCell *next;
        bool on_heap;   // taken from the allocator when the arena had no room
    };

    Update() = default;
    ~Update() = default;

    void finish();
    bool link_root_node(LayerNode *node);
    void unlist_root_nodes();
    void take_damage(Context *context);
    void unite_damage(Shape *shape, const IntRect &rect);

    // The per-frame walk over a context's tree (render/update/walk.cpp) and the bounds pass after
    // it (render/update/bounds.cpp).
    // Both walks recurse once per tree level; each level runs on a stack with room left
    // (x_stack_call), so any depth of tree is walked on any host stack. A level that cannot have
    // one is left out with a warning.
    void update_layer(WalkContext &walk, LayerNode *node, Layer *layer, WalkLevel &level, uint32_t inherited);
    void update_layer_now(WalkContext &walk, LayerNode *node, Layer *layer, WalkLevel &level, uint32_t inherited);
    void update_sublayers(WalkContext &walk, WalkLevel &level);
    // The children of a node anew from its layer's sublayers, or, when the node's children still
    // stand for them, only those the handle's due list names (render/update/walk-due.cpp).
    void update_children(WalkContext &walk, WalkLevel &child, Handle *handle, bool owner, const Array *shown);
    bool update_due_children(WalkContext &walk, WalkLevel &child, Handle *handle, const Array *shown);
    // One sublayer; its node is linked after at (null: at the front end of the parent's children).
    void update_sublayer(WalkContext &walk, WalkLevel &level, Layer *layer, NodeLinks *at = nullptr);
    LayerNode *node_for_layer(WalkLevel &level, Layer *layer);
    void link_child(WalkContext &walk, LayerNode *node, WalkLevel &level, NodeLinks *at);
    // The node shows layer (retained); the layer it showed goes to the release list.
    void set_node_layer(LayerNode *node, Layer *layer);
    void finish_layer(WalkContext &walk, Handle *handle, WalkLevel &level, uint32_t new_flags);
    // True when the node's bounds were recomputed.
    bool update_bounds(WalkContext &walk, BoundsMapper &parent, LayerNode *node, uint32_t inherited,
                       BoundsAccumulation &acc, uint32_t *result);
    bool update_bounds_now(WalkContext &walk, BoundsMapper &parent, LayerNode *node, uint32_t inherited,
                           BoundsAccumulation &acc, uint32_t *result);
    void update_children_bounds(WalkContext &walk, BoundsMapper &mapper, LayerNode *node,
                                BoundsAccumulation &acc, const IntRect &own_rect);
    // One child of node into the accumulation; extra carries kWalkNoOpaqueTracking once the
    // opaque shape grew too large.
    void bound_child(WalkContext &walk, BoundsMapper &mapper, LayerNode *node, LayerNode *child,
                     BoundsAccumulation &acc, uint32_t &extra);
    // The children's opaque shape grew too large: it is no longer tracked for the rest of them.
    void end_opaque_tracking(BoundsMapper &mapper, BoundsAccumulation &acc, uint32_t &extra);
    // Notes the layer's compositing and background filters in its parent's mapper; true when
    // background filters pushed adjusters there.
    bool note_filters(BoundsMapper &parent, Layer *layer, bool drop_opaque, Shape **opaque);
    void new_area_damage(WalkContext &walk, Handle *handle, const BoundsMapper &parent, uint32_t &bits);
    void fix_transform_layers(WalkContext &walk);

    x_arena *_arena = nullptr;
    Shape *_visible_shape = nullptr;
    Shape *_update_shape = nullptr;
    double _time = 0;
    double _next_time = 0;
    void *_time_stamp = nullptr;
    IntRect _bounds = {0, 0, 0, 0};
    NodeLinks _root_nodes = {nullptr, nullptr};
    uint32_t _seed = 0;
    uint32_t _reference_seed = 0;
    uint32_t _result_flags = 0;
    uint32_t _layers_reached = 0;
    uint32_t _children_bounded = 0;
    uint32_t _children_depth_sorted = 0;
    ReleaseCell *_release_list = nullptr;
};

} // namespace Render
} // namespace TN

#endif
