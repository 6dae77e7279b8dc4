#ifndef ORELITH_RENDER_CONTEXT_CONTEXT_H
#define ORELITH_RENDER_CONTEXT_CONTEXT_H

// render/context/: rendering roots and the records that tie layers to them: contexts, their
// hosting and layer tables, handles, notifications, and the exported C entry points of contexts
// and of the render model.
// May include any other render/ folder, geometry/, util/ and the public headers.

#include "geometry/int-rect.h"
#include "geometry/shape.h"
#include "render/model/object.h"
#include "x-list.h"
#include "x-thread.h"

#include <Obrion/OBDictionary.h>

#include <cstdint>

// One rendering root: the render-side twin of an interface context, or a context a host makes
// itself. It carries a process-unique id by which other code finds it, a dictionary from object ids
// to what the commit installed for them, the id of the root layer, a recursive mutex that the commit
// holds while it changes the tree and the update holds while it reads it, and the damage the next
// update collects.
//
// Life: a context is registered (findable by id) from its construction until destroy, which
// unregisters it, empties its dictionary and drops the creation reference. It is freed when its
// last reference goes. Contexts may be shown inside one another by layer hosts; locking a hosted
// context first locks its hosting chain, outermost host first.
//
// Threads: construction, destroy and from_id may run on any thread. The objects dictionary, the
// root id, the damage and everything installed in the context are read and changed only with the
// mutex held (lock or lock_mutex).

namespace TN {
namespace Render {

class Array;
class Handle;
class Layer;
class LayerHost;
class Update;
struct LayerNode;

class Context : public Object, public ObjectType<kTypeContext>, public X::Allocator0 {
public:
    enum : uint32_t {
        kDisableGroupOpacity = 0x80,   // option "disableGroupOpacity" was true
        kDisableEdgeAA = 0x100,        // option "disableEdgeAA" was true
        kObjectKeyBit = 0x80000000,    // object ids are keyed as id XOR this bit
    };
    enum : uint16_t { kFlagDestroyed = 0x8 };
    // The damage shape is given up for its bounding rectangle once it grows beyond this.
    enum : int32_t { kDamageShapeMaxWords = 64 };

    // A new, registered context holding one reference for the caller, after notification 1 was
    // posted; null when memory cannot be had. Only true booleans among the options set the option
    // flags; the options are retained.
    static Context *new_context(OBDictionaryRef options);

    // Unregisters the context, posts notification 2 (removing the observers registered for it),
    // empties its dictionary and drops the reference new_context gave: the caller's reference is
    // consumed. A later destroy returns at once; it is safe only while the caller holds a reference
    // of its own.
    static void destroy(Context *context);

    // The registered context of the id, retained; null for 0, an unknown id or a destroyed context.
    static Context *from_id(uint32_t id);
    // Every registered context, each retained by the array; null when memory cannot be had.
    static Array *all_contexts();
    // The object registered under an object id by a context's owned ids, not retained. Nothing in
    // the library registers ids, so this finds nothing.
    static Object *registered_object(uint32_t id);

    uint32_t type() const override { return type_number; }

    uint32_t id() const { return _id; }
    OBDictionaryRef options() const { return _options; }
    uint32_t option_flags() const { return _option_flags; }
    uint32_t commit_seed() const { return _commit_seed; }
    bool is_destroyed() const { return has_flags(kFlagDestroyed); }

    // The commit's bracket: lock takes the hosting chain first, then the mutex, and asserts that no
    // host was left locked. unlock raises the commit seed, leaves the mutex, posts notification 0
    // when committed is set, and unlocks the hosting chain that lock took.
    void lock();
    void unlock(bool committed);
    // The mutex alone (recursive), without the hosting chain or the assertion.
    void lock_mutex() { x_mutex_lock(&_mutex); }
    void unlock_mutex() { x_mutex_unlock(&_mutex); }

    // The object installed for an id, not retained: for a handle, its committed layer when the type
    // asked is 0 or "layer"; for any other object, the object when the type asked is 0 or its own.
    Object *lookup_object(uint32_t id, uint32_t type);
    // Installs a committed object for an id and consumes the caller's reference. Id 0 or a null
    // object do nothing; a destroyed context only drops the object. An object that is not a layer
    // replaces the id's entry (the old one is released; the same object again only drops the
    // caller's reference).
    void commit_object(uint32_t id, Object *object, uint32_t changes);
    // Removes and releases the id's entry; a handle is invalidated first.
    void remove_object(uint32_t id);
    // The handle registered for an id, not retained: null when the entry is another object, or
    // when there is none and create is false or the context is destroyed; with create a new handle
    // of this context is registered.
    Handle *handle_for_id(uint32_t id, bool create);

    uint32_t root_layer_id() const { return _root_layer_id; }
    // A new root id: the old root's area becomes damage, the new root is marked changed, and the
    // cached root handle is dropped.
    void set_root_layer_id(uint32_t id);
    // The root layer's handle, looked up once and kept; null when the id is 0 or names no handle.
    Handle *root_handle();
    // The root handle's committed layer, or null.
    Layer *root_layer();
    // A new graphics-library region of the root handle's bounds; null without a root handle or
    // with empty bounds.
    DRSRegionRef copy_bounds_region();

    // Damage: a shape of what must be redrawn, or only its bounding rectangle once the shape would
    // grow beyond kDamageShapeMaxWords. Empty additions are ignored.
    void add_damage_rect(const IntRect &rect);
    void add_damage_shape(Shape *shape);
    // A layer's old area: rect limited by the shape (null: rect alone; the empty shape: nothing).
    void add_handle_damage(Shape *shape, const IntRect &rect);
    // The damage shape becomes the empty shape; the update calls this once it took the damage.
    void reset_damage();
    Shape *damage_shape() const { return _damage_shape; }
    const IntRect &damage_rect() const { return _damage_rect; }

    // The seed of the last update that recomputed any layer geometry of the context.
    uint32_t geometry_seed() const { return _geometry_seed; }
    // The root layer node the last update built, or null; read with the mutex held.
    LayerNode *root_node() const { return _root_node; }

    // The root's area becomes damage and the root is marked changed (flags 0x13), under the
    // mutex; nothing without a committed root layer.
    void invalidate_root();

    // Sets the last id handed out, so that the next context takes the one after; tests only.
    static void set_last_id(uint32_t id);

private:
    friend class Update;   // keeps the root node, visible shape and damage from frame to frame
    friend class LayerHost;   // keeps the hosting links

    explicit Context(OBDictionaryRef options);
    ~Context() override;

    static uint32_t take_id();
    void register_context();
    bool unregister_context();
    void release_owned_objects();
    void release_objects();

    // What a layer's handle adds to these operations.
    void release_entry(Object *entry);
    Object *handle_layer(Object *handle);
    void commit_layer(uint32_t id, Object *layer, uint32_t changes);
    void root_will_change(uint32_t new_id);

    // Layer hosts (contexts shown in a layer of another context).
    bool is_hosted() const;
    Context *lock_host_context();
    void unlock_host_context(Context *locked, bool committed);
    void unlink_hosting();

    void fold_damage_shape();
    void release_damage();

    uint32_t _id;
    OBDictionaryRef _options;
    uint32_t _option_flags;
    uint32_t _commit_seed;
    x_mutex _mutex;
    OBMutableDictionaryRef _objects;   // id ^ kObjectKeyBit -> object, one reference each
    x_list *_owned_ids;                // ids of the object-id registry this context registered
    uint32_t _root_layer_id;
    Object *_root_handle;              // the root layer's handle, retained, once looked up
    LayerHost *_host;                  // the layer host showing this context, no reference
    x_list *_hosts;                    // the layer hosts attached in this context, no references
    Context *_locked_host_ctx;         // the hosting context lock took, retained

    // Kept by the update.
    Shape *_damage_shape;
    IntRect _damage_rect;
    Shape *_visible_shape;             // the visible shape of the last update
    LayerNode *_root_node;             // one reference
    double _last_update_time;
    uint32_t _geometry_seed;
};

} // namespace Render
} // namespace TN

#endif
