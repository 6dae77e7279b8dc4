#include "render/model/object.h"

#include "render/model/show.h"
#include "x-assert.h"
#include "x-hash.h"
#include "x-log.h"
#include "x-stack.h"
#include "x-thread.h"


namespace TN {
namespace Render {

std::atomic<int32_t> live_object_counts[kObjectTypeCount];

namespace {

// Counts above 0x7fff, keyed by object. Entries stay (with 0) after the last reference until
// the destructor removes them, so a dying object is never revived. This lock is the innermost
// of the library: nothing else is taken while it is held.
x_spin_lock_t side_table_lock;
x_hash_table *side_table;

const char kUnit[] = "..\\Vellant\\render-object";

const char type_names[kObjectTypeCount][24] = {
    "nil",
    "array",
    "basic-animation",
    "cf-object",
    "context",
    "dynamics-behavior",
    "emitter",
    "emitter-cell",
    "emitter-state",
    "filter",
    "force-field",
    "function",
    "function-animation",
    "gradient",
    "group-animation",
    "handle",
    "image",
    "image-provider",
    "image-queue",
    "interpolator",
    "keyframe-animation",
    "layer",
    "layer-host",
    "match-move-animation",
    "mesh",
    "path",
    "pattern",
    "pixel-buffer",
    "proxy",
    "replicator",
    "shape-image",
    "shape",
    "shmem",
    "spring",
    "surface",
    "timing",
    "transition",
    "transition-animation",
    "vector",
};

// Reads the side-table count; false when the object has no entry.
bool side_table_get(Object *object, uint32_t *count)
{
    void *stored = nullptr;
    void *value = x_hash_table_lookup(side_table, object, &stored);
    if (!stored)
        return false;
    *count = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    return true;
}

void side_table_put(Object *object, uint32_t count)
{
    x_hash_table_set(side_table, object, reinterpret_cast<void *>(uintptr_t(count)), false);
}

} // namespace

Object::~Object()
{
    if (_header.load(std::memory_order_relaxed) & kObjectCountInTable) {
        X::SpinLockGuard guard(&side_table_lock);
        if (side_table)
            x_hash_table_remove_pointer(side_table, this);
    }
}

void Object::finalize()
{
    delete this;
}

void Object::visit(VisitCallback, void *)
{
}

void Object::show(int, uint32_t)
{
    x_log("(%s)", type_name(type()));
}

Object *Object::interpolate(Object *, float)
{
    return nullptr;
}

Texture *Object::as_texture()
{
    return nullptr;
}

Object *Object::ref(Object *object)
{
    uint32_t header = object->_header.load(std::memory_order_relaxed);
    for (;;) {
        if ((header + 1) & kObjectCountInTable)
            return ref_slow(object);
        if ((header & kObjectCountMask) == 0)
            return nullptr;
        if (object->_header.compare_exchange_weak(header, header + 1, std::memory_order_relaxed))
            return object;
    }
}

// The count is 0x7fff or already in the side table. The move to the table is one
// compare-exchange from exactly 0x7fff references to bit 15, made under the table's lock, so a
// drop that lands first is never lost and a count that reached 0 is never raised.
Object *Object::ref_slow(Object *object)
{
    x_spin_lock(&side_table_lock);
    if (!side_table) {
        side_table = x_hash_table_create(nullptr, nullptr, nullptr);
        if (!side_table) {
            x_spin_unlock(&side_table_lock);
            return nullptr;
        }
    }
    uint32_t header = object->_header.load(std::memory_order_relaxed);
    for (;;) {
        if (header & kObjectCountInTable) {
            uint32_t count = 0;
            const bool found = side_table_get(object, &count);
            if (!found || count == 0 || count == UINT32_MAX) {
                x_spin_unlock(&side_table_lock);
                return nullptr;
            }
            side_table_put(object, count + 1);
            x_spin_unlock(&side_table_lock);
            return object;
        }
        const uint32_t count = header & kObjectCountMask;
        if (count != kObjectCountMask) {
            // A reference was dropped since the caller looked: the fast path serves again
            // (and refuses a count of 0).
            x_spin_unlock(&side_table_lock);
            return ref(object);
        }
        const uint32_t moved = (header & ~kObjectCountMask) | kObjectCountInTable;
        if (object->_header.compare_exchange_weak(header, moved, std::memory_order_relaxed)) {
            // Readers that see bit 15 take this lock first, so they find the entry.
            side_table_put(object, count + 1);
            x_spin_unlock(&side_table_lock);
            return object;
        }
    }
}

bool Object::deref(Object *object)
{
    uint32_t header = object->_header.load(std::memory_order_relaxed);
    for (;;) {
        if (header & kObjectCountInTable) {
            x_spin_lock(&side_table_lock);
            uint32_t count = 0;
            const bool found = side_table && side_table_get(object, &count);
            if (found && count != 0)
                side_table_put(object, count - 1);
            x_spin_unlock(&side_table_lock);
            if (!found || count == 0)
                x_assert_failed("count != 0", kUnit, __LINE__);
            if (count == 1)
                std::atomic_thread_fence(std::memory_order_acquire);
            return count == 1;
        }
        if ((header & kObjectCountMask) == 0)
            x_assert_failed("(header & 0x7fff) != 0", kUnit, __LINE__);
        if (object->_header.compare_exchange_weak(header, header - 1, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed))
            return (header & kObjectCountMask) == 1;
    }
}

void Object::unref(Object *object)
{
    // Finalising a layer releases its sublayers, and theirs in turn: one level per tree level.
    if (deref(object) && !x_stack_call([object] { object->finalize(); }))
        x_stack_report_refused("release of render objects");
}

uint32_t Object::ref_count(Object *object)
{
    const uint32_t header = object->_header.load(std::memory_order_relaxed);
    if (!(header & kObjectCountInTable))
        return header & kObjectCountMask;
    X::SpinLockGuard guard(&side_table_lock);
    uint32_t count = 0;
    if (side_table)
        side_table_get(object, &count);
    return count;
}

void Object::set_flags(Object *object, uint16_t flags)
{
    object->_header.fetch_or(uint32_t(flags) << kObjectFlagShift, std::memory_order_relaxed);
}

void Object::clear_flags(Object *object, uint16_t flags)
{
    object->_header.fetch_and(~(uint32_t(flags) << kObjectFlagShift), std::memory_order_relaxed);
}

size_t side_table_entries()
{
    X::SpinLockGuard guard(&side_table_lock);
    return side_table ? size_t(side_table->count) : 0;
}

const char *type_name(uint32_t type)
{
    if (type >= kObjectTypeCount || !type_names[type][0])
        return "<unknown>";
    return type_names[type];
}

Object *interpolate_objects(Object *from, Object *to, float t)
{
    if (!from || !to)
        return nullptr;
    if (!(t > 0))
        return Object::ref(from);
    if (t >= 1)
        return Object::ref(to);
    if (from->type() == kTypeInterpolator)
        from = interpolator_target(from);
    if (to->type() == kTypeInterpolator)
        to = interpolator_target(to);
    if (!from || !to || from->type() != to->type())
        return nullptr;
    return from->interpolate(to, t);
}

} // namespace Render
} // namespace TN
