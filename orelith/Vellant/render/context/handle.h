#ifndef ORELITH_RENDER_CONTEXT_HANDLE_H
#define ORELITH_RENDER_CONTEXT_HANDLE_H

#include "geometry/int-rect.h"
#include "geometry/shape.h"
#include "render/model/key-path.h"
#include "render/model/noted-list.h"
#include "render/model/object.h"
#include "x-list.h"

#include <cstdint>

namespace TN {
namespace Render {

class Animation;
class Array;
class Context;
class Layer;
class LayerNode;

// The stable per-layer record of a render context. A layer of the object interface is committed
// again and again, each time as a new immutable render Layer; the handle registered under the
// layer's object id survives these commits. It holds the committed layer, the layer's running
// animations in begin-time order, the links match-move animations make to the layers they follow,
// and the update's per-layer state (layer node, bounds, shape, flag word).
//
// Threads: the animation list, the layer and the update's state change only with the context's
// mutex held, and the update reads them under the same mutex. The context back pointer is read and
// cleared under one process-wide handle lock, so a thread holding only a handle can reach and lock
// its context (lock_context).
class Handle : public Object, public ObjectType<kTypeHandle>, public X::Allocator0 {
public:
    enum : uint32_t {
        kHandleAnimationsChanged = 0x80000,  // the list changed since the layer's array was made
        kHandleListChanged = 0x80003,        // set together whenever the list changes
        kHandleNewRoot = 0x2,                // the layer became its context's root
        kHandleRootChanged = 0x10,           // the layer stopped being its context's root
    };

    // A handle of no context, with no layer, zero bounds and the empty shape; the caller owns it.
    Handle();

    Layer *layer() const { return _layer; }
    // Stores the layer, taking over the caller's reference, and releases the previous one; a new
    // layer is noted with the parent (replaced_below).
    void set_layer(Layer *layer);

    enum : uint32_t { kNotASublayer = UINT32_MAX };
    Handle *parent() const { return _parent; }
    // The handle of the layer whose sublayers (at index) or mask (kNotASublayer) this layer is.
    void set_parent(Handle *parent, uint32_t index);
    uint32_t index_in_parent() const { return _index_in_parent; }
    // The sublayer handles whose layer was replaced since this handle's layer was last committed
    // (one reference each): the next commit of this layer renews only their slots. set_layer notes
    // a handle with its parent; forget_replaced_below empties the list.
    const NotedList<Handle> &replaced_below() const { return _replaced_below; }
    void forget_replaced_below();

    // The owning context, set by the context that made the handle; cleared by invalidate.
    void set_context(Context *context);
    Context *context() const;
    // The context retained and with its mutex held, or null once the handle was invalidated.
    Context *lock_context();
    // Leaves the mutex lock_context took and drops the reference.
    static void unlock_context(Context *context);

    // Adds a committed animation: every other animation with the same (non-null) key is removed,
    // whether or not the new one's prepare succeeds; when it does, the animation is inserted
    // (retained) after those beginning earlier or at the same time with a sequence number not
    // above its own, and told did_add. The caller keeps its reference either way.
    void add_animation(Animation *animation);
    // Removes every animation whose key equals key (a null key removes the keyless ones).
    void remove_animation(KeyPath key);
    void remove_all_animations();
    // Removes every animation marked to be removed on completion whose end time is at or before
    // time; when any went, the committed layer gets a fresh animations array. True when any went.
    bool remove_finished_animations(double time);
    // A new array of the animations, the latest-beginning first; null when there are none.
    Array *animation_array() const;
    bool has_animations() const { return _animations != nullptr; }

    // Detaches the handle from its context: the context pointer is cleared, transition snapshots
    // are dropped (the animations stay), the layer node is released, a hosted context is detached
    // from the layer's layer host, and the layer is released.
    void invalidate();

    // The update's per-layer state.
    LayerNode *layer_node() const { return _layer_node; }
    void set_layer_node(LayerNode *node) { _layer_node = node; }
    // Clears the node's link back to this handle and releases it.
    void release_layer_node();
    // Tells the update what a commit of layer with these changes means for the handle's flags.
    void mark_changed(uint32_t changes, Layer *layer);
    IntRect &bounds() { return _bounds; }
    Shape *shape() const { return _shape; }
    void set_shape(Shape *shape);
    uint32_t flag_word() const { return _flag_word; }
    void set_flag_word(uint32_t flags)
    {
        _flag_word = flags;
        if (_flag_word & kHandleWalkDue)
            note_with_parent_when_due();
        else if (_noted_due)
            forget_with_parent();
    }
    void add_flag_word(uint32_t flags)
    {
        _flag_word |= flags;
        note_with_parent_when_due();
    }
    // Bits of the flag word with which the walk must visit the layer when it visits its parent's
    // children: anything to evaluate, damage, or report to the parent.
    static constexpr uint32_t kHandleWalkDue = 0x1033fff;
    // The sublayer handles the walk must visit when it next updates this layer's children (one
    // reference each): those whose layer was replaced or whose flag word gained a due bit since.
    // Every sublayer not listed has nothing to update, unless the list overflowed.
    const NotedList<Handle> &due_below() const { return _due_below; }
    // Hands the list's entries over to the caller, who takes over their references; the list is
    // empty (not overflowed) afterwards and the handles may be noted again.
    uint32_t take_due_below(Handle **out, uint32_t capacity);
    // Process-wide number of match-move links between handles: while there is any, a walk of one
    // layer may reach its siblings' handles.
    static int32_t follow_links();
    uint32_t bounds_seed() const { return _bounds_seed; }
    void set_bounds_seed(uint32_t seed) { _bounds_seed = seed; }
    uint32_t saved_flag_word() const { return _saved_flag_word; }
    void set_saved_flag_word(uint32_t flags) { _saved_flag_word = flags; }
    // The first bounds visit of an update (nothing when seed is already the handle's): the flag word
    // is saved and loses its stale-bounds bits, the bounds and shape start empty.
    void begin_bounds(uint32_t seed);
    // The timing iteration the layer was in at the last update that saw it active.
    int32_t last_iteration() const { return _last_iteration; }
    void set_last_iteration(int32_t iteration) { _last_iteration = iteration; }
    // The handles following this one (match-move), in no order.
    x_list *followers() const { return _followers; }

    // Match-move links: handles following this handle's layer, and handles this one follows.
    void add_follower(Handle *follower);
    void remove_follower(Handle *follower);

    uint32_t type() const override { return type_number; }

private:
    ~Handle() override;

    void note_with_parent_when_due()
    {
        if ((_flag_word & kHandleWalkDue) && _parent && !_noted_due)
            _parent->note_due_below(this);
    }
    void note_due_below(Handle *below);
    // Leaves the parent's due list once nothing is due and the node shows the committed layer.
    void forget_with_parent();
    void forget_due_below();

    // Runs will_remove, drops a transition snapshot and releases the animation.
    void discard_animation(Animation *animation);

    Layer *_layer;
    Context *_context;           // no reference
    Handle *_parent;             // no reference
    uint32_t _index_in_parent;
    NotedList<Handle> _replaced_below;
    NotedList<Handle> _due_below;
    bool _noted_due;             // in the parent's due list
    x_list *_animations;         // one reference each, in begin-time order
    x_list *_followers;          // no references
    x_list *_sources;            // no references
    uint32_t _bounds_seed;       // the update that last recomputed the bounds
    LayerNode *_layer_node;
    IntRect _bounds;
    Shape *_shape;
    uint32_t _flag_word;
    uint32_t _saved_flag_word;
    int32_t _last_iteration;
};

} // namespace Render
} // namespace TN

#endif
