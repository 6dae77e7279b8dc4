// The object base of every reference-counted Dravia kind. Every kind is a class of the base-object
// library, so hosts retain, release, compare and hash Dravia objects with the base-object calls and tell
// their kinds apart by type id.
#pragma once

#include <Dravia/DRBase.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace dr {

struct Class
{
    const char *name;
    void (*finalize)(const void *object);
    bool (*equal)(const void *a, const void *b);
    uint64_t (*hash)(const void *object);
    mutable std::atomic<DRTypeID> id{0}; // registered on first use
};

// Type id of a class, registered on first use; 0 while memory for its record cannot be had.
DRTypeID type_id(const Class &cls);
// New instance with one reference and `body_size` zeroed body bytes; null when memory is short.
void *create_instance(const Class &cls, size_t body_size);
void *body_of(const void *object);
const void *retain(const void *object);
void release(const void *object);
DRTypeID object_type_id(const void *object);

template <class T> T *body(const void *object)
{
    return static_cast<T *>(body_of(object));
}

// Instance whose body is a T constructed from args; the class's finalizer must call destroy<T>.
template <class Ref, class T, class... Args> Ref create(const Class &cls, Args &&...args)
{
    void *object = create_instance(cls, sizeof(T));
    if (object == nullptr)
        return nullptr;
    new (body_of(object)) T{std::forward<Args>(args)...};
    return static_cast<Ref>(object);
}

template <class T> void destroy(const void *object)
{
    body<T>(object)->~T();
}

// True when `object` is an instance of `cls` (null gives false).
bool is_kind(const void *object, const Class &cls);

} // namespace dr
