/*
 * Registers each Dravia class with the base-object library on first use and lays out instances so
 * that library can finalize, compare and hash them. create_instance takes the id from type_id and
 * stores a pointer to the Class behind the header; the callbacks given at registration read it
 * back and call the class's own functions. A Class must therefore outlive its instances.
 */
#include "dr-object.h"

#include <Obrion/OBBase.h>

#include <cstring>
#include <mutex>
#include <new>

namespace dr {

namespace {

// An instance is the base-object header, then a word naming the Dravia class (padded to keep bodies
// 16-byte aligned), then the body.
constexpr size_t class_slot = 16;

// Meaningful only for objects from create_instance, which fills this slot.
const Class *class_of(OBTypeRef object)
{
    const Class *cls;
    std::memcpy(&cls, static_cast<const char *>(object) + sizeof(OBRuntimeBase), sizeof cls);
    return cls;
}

void finalize_object(OBTypeRef object)
{
    const Class *cls = class_of(object);
    if (cls->finalize != nullptr)
        cls->finalize(object);
}

// Dispatches on the class of `a` alone, so `b` must be of the same kind.
bool equal_objects(OBTypeRef a, OBTypeRef b)
{
    const Class *cls = class_of(a);
    return cls->equal != nullptr ? cls->equal(a, b) : a == b;
}

OBHashCode hash_object(OBTypeRef object)
{
    const Class *cls = class_of(object);
    const uint64_t h = cls->hash != nullptr ? cls->hash(object) : uint64_t(reinterpret_cast<uintptr_t>(object) >> 4);
    // Folds the upper half into the lower, so those bits still count if OBHashCode is narrower.
    return OBHashCode(h ^ (h >> 32));
}

} // namespace

DRTypeID type_id(const Class &cls)
{
    DRTypeID id = cls.id.load(std::memory_order_acquire);
    if (id != 0)
        return id;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    // Checked again under the lock, since another thread may have registered the class while this
    // one waited.
    id = cls.id.load(std::memory_order_relaxed);
    if (id == 0) {
        // The record lives as long as the process: the base-object library keeps a pointer to it.
        auto *record = new (std::nothrow) OBRuntimeClassRecord{0, cls.name, nullptr, nullptr, finalize_object,
                                                               equal_objects, hash_object, nullptr, nullptr};
        if (record == nullptr)
            return 0; // asked again next time
        id = _OBRuntimeRegisterClass(record);
        // Pairs with the acquire load above: a thread that sees the id without locking also sees
        // the finished registration.
        cls.id.store(id, std::memory_order_release);
    }
    return id;
}

void *create_instance(const Class &cls, size_t body_size)
{
    const DRTypeID id = type_id(cls);
    // The 1 GiB cap also keeps the addition of class_slot from overflowing.
    if (id == kOBNotATypeID || body_size > (size_t(1) << 30))
        return nullptr;
    void *object = const_cast<void *>(_OBRuntimeCreateInstance(nullptr, id, OBIndex(class_slot + body_size)));
    if (object == nullptr)
        return nullptr;
    const Class *pointer = &cls;
    // Stored before the object is handed out, because finalizing, comparing and hashing all start
    // from this pointer.
    std::memcpy(static_cast<char *>(object) + sizeof(OBRuntimeBase), &pointer, sizeof pointer);
    return object;
}

void *body_of(const void *object)
{
    return static_cast<char *>(const_cast<void *>(object)) + sizeof(OBRuntimeBase) + class_slot;
}

const void *retain(const void *object)
{
    return object == nullptr ? nullptr : OBRetain(object);
}

void release(const void *object)
{
    if (object != nullptr)
        OBRelease(object);
}

DRTypeID object_type_id(const void *object)
{
    return object == nullptr ? 0 : OBGetTypeID(object);
}

bool is_kind(const void *object, const Class &cls)
{
    return object != nullptr && OBGetTypeID(object) == type_id(cls);
}

} // namespace dr
