/*
 * Keeps the process-wide table of contexts and the life of each context from registration to
 * destroy, along with the dictionary of objects its commits install. A context starts with two
 * references, the creator's and the table's, and destroy gives up both. Commits run between lock
 * and unlock, which take the hosting chain before the context's own mutex. The spin lock covers
 * table work alone, while the mutex covers the dictionary and the root id, so references are
 * dropped after the spin lock is left.
 */
#include "render/context/context.h"

#include "render/model/array.h"
#include "render/update/layer-node.h"
#include "render/context/notification.h"
#include "x-assert.h"
#include "x-hash.h"

#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>

#include <atomic>
#include <new>
#include <vector>

namespace TN {
namespace Render {

namespace {

const char kUnit[] = "..\\Vellant\\render-context";

// The context lock guards the two tables below; it is held only around table operations, and
// references the tables hold are dropped after it is left.
x_spin_lock_t context_lock;
x_hash_table *context_table;     // id -> context, one reference each
x_hash_table *object_registry;   // object id -> object (nothing registers ids: stays null)
std::atomic<uint32_t> context_id_counter{0};

void *table_key(uint32_t id)
{
    return reinterpret_cast<void *>(uintptr_t(id));
}

const void *object_key(uint32_t id)
{
    // Id 1 is stored under 0x80000001. Every access to _objects must go through this function, or
    // it misses the entry.
    return reinterpret_cast<const void *>(uintptr_t(id ^ Context::kObjectKeyBit));
}

bool option_is_true(OBDictionaryRef options, const char *name)
{
    const void *value = OBDictionaryGetValue(options, __OBStringMakeConstantString(name));
    // The type is checked before the cast, so a number or a string under the name counts as false.
    return value && OBGetTypeID(value) == OBBooleanGetTypeID() &&
           OBBooleanGetValue(static_cast<OBBooleanRef>(value));
}

bool id_registered(uint32_t id)
{
    X::SpinLockGuard guard(&context_lock);
    return context_table && x_hash_table_lookup(context_table, table_key(id));
}

} // namespace

Context *Context::new_context(OBDictionaryRef options)
{
    // The constructor gives no value to fields such as _root_handle, _objects and _commit_seed;
    // they start from what this block holds, so a context must not be made in other storage.
    void *block = x_calloc(sizeof(Context));
    return block ? ::new (block) Context(options) : nullptr;
}

Context::Context(OBDictionaryRef options)
{
    live_count_add(kTypeContext, 1);
    _id = take_id();
    if (options) {
        _options = static_cast<OBDictionaryRef>(OBRetain(options));
        if (option_is_true(options, "disableGroupOpacity"))
            _option_flags |= kDisableGroupOpacity;
        if (option_is_true(options, "disableEdgeAA"))
            _option_flags |= kDisableEdgeAA;
    }
    _damage_shape = shape_empty();
    register_context();
    // Posted after registration, so from_id already finds the context while the notification goes
    // out.
    post_notification(kNotificationContextCreated, this, nullptr, false);
}

Context::~Context()
{
    release_objects();
    release_damage();
    LayerNode::unref(_root_node);
    OBRelease(_options);
    if (_root_handle)
        Object::unref(_root_handle);
    x_mutex_dispose(&_mutex);
    live_count_add(kTypeContext, -1);
}

// Skips 0 and every id still registered, also that of a context being destroyed, so a wrapped
// counter never hands out an id twice.
uint32_t Context::take_id()
{
    for (;;) {
        // fetch_add returns the old value, hence the + 1. With the counter at 0xffffffff the sum
        // wraps to 0, which is skipped, and the next round tries 1.
        const uint32_t id = context_id_counter.fetch_add(1, std::memory_order_relaxed) + 1;
        if (id != 0 && !id_registered(id))
            return id;
    }
}

void Context::set_last_id(uint32_t id)
{
    context_id_counter.store(id, std::memory_order_relaxed);
}

void Context::register_context()
{
    // This is the table's own reference, on top of the creation reference; destroy drops it once
    // unregister_context reports that the entry was removed.
    Object::ref(this);
    X::SpinLockGuard guard(&context_lock);
    if (!context_table)
        context_table = x_hash_table_create(nullptr, nullptr, nullptr);
    x_hash_table_set(context_table, table_key(_id), this, false);
}

// True when the table's entry was this context (its reference is then the caller's to drop).
bool Context::unregister_context()
{
    X::SpinLockGuard guard(&context_lock);
    bool registered = false;
    if (context_table && x_hash_table_lookup(context_table, table_key(_id)) == this) {
        x_hash_table_remove(context_table, table_key(_id));
        registered = true;
    }
    // Each node's value changes meaning here, from an id to the object taken out of the registry
    // or null. release_owned_objects depends on that and must run after this loop.
    for (x_list *node = _owned_ids; node; node = node->next) {
        const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(node->value));
        node->value = object_registry ? x_hash_table_remove(object_registry, table_key(id)) : nullptr;
    }
    return registered;
}

Context *Context::from_id(uint32_t id)
{
    if (id == 0)
        return nullptr;
    X::SpinLockGuard guard(&context_lock);
    if (!context_table)
        return nullptr;
    auto *context = static_cast<Context *>(x_hash_table_lookup(context_table, table_key(id)));
    if (!context || context->is_destroyed())
        return nullptr;
    // Retained while the spin lock is held: unregistering needs the same lock, so the table's
    // reference keeps the context alive up to this point.
    return static_cast<Context *>(Object::ref(context));
}

Array *Context::all_contexts()
{
    std::vector<Object *> contexts;
    {
        X::SpinLockGuard guard(&context_lock);
        const int32_t count = context_table ? context_table->count : 0;
        if (count > 0) {
            std::vector<void *> pairs(size_t(count) * 2);
            x_hash_table_get_pairs(context_table, pairs.data());
            // The pairs lie as key, value, key, value, so the context of pair i is at index 2 * i
            // + 1.
            for (int32_t i = 0; i < count; ++i)
                if (Object *context = Object::ref(static_cast<Object *>(pairs[size_t(i) * 2 + 1])))
                    contexts.push_back(context);
        }
    }
    // With false the array takes over the references made above; when there is no array they are
    // dropped here instead.
    Array *array = Array::new_array(uint32_t(contexts.size()), contexts.data(), false);
    if (!array)
        for (Object *context : contexts)
            Object::unref(context);
    return array;
}

Object *Context::registered_object(uint32_t id)
{
    X::SpinLockGuard guard(&context_lock);
    return object_registry ? static_cast<Object *>(x_hash_table_lookup(object_registry, table_key(id))) : nullptr;
}

void Context::destroy(Context *context)
{
    context->lock_mutex();
    if (context->is_destroyed()) {
        context->unlock_mutex();
        return;
    }
    // Set under the mutex before anything is torn down: from now on from_id returns null and
    // commit_object drops what it is given.
    Object::set_flags(context, kFlagDestroyed);
    if (context->_root_layer_id)
        context->set_root_layer_id(0);
    // This hold on the mutex ends before the hosting links, the observers and the table are dealt
    // with, because hosting contexts are locked before hosted ones.
    context->unlock_mutex();

    context->unlink_hosting();
    post_notification(kNotificationContextDestroyed, context, nullptr, true);
    if (context->unregister_context())
        Object::unref(context);

    context->lock_mutex();
    context->release_owned_objects();
    context->release_objects();
    context->unlock_mutex();
    // The creation reference goes last and after the mutex is left, since this may free the
    // context and the mutex with it.
    Object::unref(context);
}

void Context::release_owned_objects()
{
    for (x_list *node = _owned_ids; node; node = node->next)
        if (node->value)
            Object::unref(static_cast<Object *>(node->value));
    x_list_free(_owned_ids);
    _owned_ids = nullptr;
}

void Context::release_objects()
{
    OBMutableDictionaryRef objects = _objects;
    if (!objects)
        return;
    // The field is cleared before the entries are released, so code that reaches the context
    // during a release does not meet a dictionary being emptied. It also makes a second call
    // return at once, as when the destructor follows destroy.
    _objects = nullptr;
    OBDictionaryApplyFunction(
        objects,
        [](const void *, const void *value, void *context) {
            static_cast<Context *>(context)->release_entry(static_cast<Object *>(const_cast<void *>(value)));
        },
        this);
    OBRelease(objects);
}

void Context::lock()
{
    Context *host = lock_host_context();
    lock_mutex();
    X_ASSERT(!_locked_host_ctx, kUnit, 593);
    _locked_host_ctx = host;
}

void Context::unlock(bool committed)
{
    ++_commit_seed;
    // Taken out of the field while the mutex is held: once it is left, another thread may lock the
    // context and store its own host there, after asserting that the field is null.
    Context *host = _locked_host_ctx;
    _locked_host_ctx = nullptr;
    unlock_mutex();
    if (committed)
        post_notification(kNotificationContextCommitted, this, nullptr, false);
    if (is_hosted() || host)
        unlock_host_context(host, committed);
}

Object *Context::lookup_object(uint32_t id, uint32_t type)
{
    auto *entry = static_cast<Object *>(const_cast<void *>(OBDictionaryGetValue(_objects, object_key(id))));
    if (!entry)
        return nullptr;
    // A handle is never returned itself; it stands for its committed layer, so asking for the
    // handle type yields null.
    if (entry->type() == kTypeHandle)
        return type == 0 || type == kTypeLayer ? handle_layer(entry) : nullptr;
    return type == 0 || type == entry->type() ? entry : nullptr;
}

void Context::commit_object(uint32_t id, Object *object, uint32_t changes)
{
    if (id == 0 || !object)
        return;
    if (is_destroyed()) {
        Object::unref(object);
        return;
    }
    if (object->type() == kTypeLayer) {
        commit_layer(id, object, changes);
        return;
    }
    auto *old = static_cast<Object *>(const_cast<void *>(OBDictionaryGetValue(_objects, object_key(id))));
    // The dictionary already owns a reference to this object, so the caller's one is surplus.
    if (old == object) {
        Object::unref(object);
        return;
    }
    if (!_objects) {
        // Created without callbacks, so the dictionary stores bare pointers and the references are
        // counted by hand here, in remove_object and in release_objects.
        _objects = OBDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
        if (!_objects) {
            Object::unref(object);
            return;
        }
    }
    OBDictionarySetValue(_objects, object_key(id), object);
    if (OBDictionaryGetValue(_objects, object_key(id)) != object) {
        Object::unref(object);   // the dictionary could not take it; the old entry stays
        return;
    }
    // Released after the new entry is confirmed, so that a failed store leaves the old object
    // installed and alive.
    if (old)
        release_entry(old);
}

void Context::remove_object(uint32_t id)
{
    auto *entry = static_cast<Object *>(const_cast<void *>(OBDictionaryGetValue(_objects, object_key(id))));
    if (!entry)
        return;
    OBDictionaryRemoveValue(_objects, object_key(id));
    release_entry(entry);
}

void Context::set_root_layer_id(uint32_t id)
{
    if (id == _root_layer_id)
        return;
    // Called while _root_layer_id and _root_handle still describe the old root, whose area has to
    // become damage.
    root_will_change(id);
    if (_root_handle) {
        Object::unref(_root_handle);
        _root_handle = nullptr;
    }
    _root_layer_id = id;
}

} // namespace Render
} // namespace TN
