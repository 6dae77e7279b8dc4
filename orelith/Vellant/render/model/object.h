#ifndef ORELITH_RENDER_MODEL_OBJECT_H
#define ORELITH_RENDER_MODEL_OBJECT_H

// render/model/: the plain values of the render model, the base of every other render/ folder:
// the object header and its reference counts, arrays, vectors, media timing and timing functions,
// value functions, interpolators, key paths, filters, paths and Bezier arcs, colours, patterns, atom names,
// debug flags and counters, process-wide words, debug printing and scratch lists.
// May include geometry/, util/ and the public headers; of the other render/ folders only what
// pattern.cpp (its cell image, render/images/) and interface.cpp (notifications) need.

#include "x-alloc.h"

#include <atomic>
#include <cstdint>

// The base of every render-model object: a virtual table and one 32-bit header word.
//
//   bits 0-14   reference count (0 to 0x7fff)
//   bit 15      the count lives in the process-wide side table; bits 0-14 are then 0
//   bits 16-31  sixteen flags whose meaning belongs to each class (flag 0x8 is header bit 19)
//
// The header only ever changes by compare-exchange on the whole word, so counts and flags may
// change on any thread at once without a lock. Once a count reaches 0 it is never raised again:
// that is how a thread that finds an object through a weak table tells a dying one from a live one.

namespace TN {
namespace Render {

class Texture;

enum : uint32_t {
    kObjectCountMask = 0x7fff,
    kObjectCountInTable = 0x8000,
    kObjectFlagShift = 16,
    kObjectTypeCount = 39,
};

// Type numbers of every kind of render object (the names are in type_name).
enum ObjectTypeNumber : uint32_t {
    kTypeNil = 0,
    kTypeArray = 1,
    kTypeBasicAnimation = 2,
    kTypeContext = 4,
    kTypeEmitter = 6,
    kTypeEmitterCell = 7,
    kTypeEmitterState = 8,
    kTypeFilter = 9,
    kTypeFunction = 11,
    kTypeGradient = 13,
    kTypeGroupAnimation = 14,
    kTypeHandle = 15,
    kTypeImage = 16,
    kTypeInterpolator = 19,
    kTypeKeyframeAnimation = 20,
    kTypeLayer = 21,
    kTypeLayerHost = 22,
    kTypeMatchMoveAnimation = 23,
    kTypePath = 25,
    kTypePattern = 26,
    kTypePixelBuffer = 27,
    kTypeShmem = 32,
    kTypeSurface = 34,
    kTypeTiming = 35,
    kTypeTransition = 36,
    kTypeTransitionAnimation = 37,
    kTypeVector = 38,
};

class Shmem;
typedef void (*VisitCallback)(Shmem *block, void *context);

class Object : X::Uncopyable {
public:
    // A new object holds one reference, owned by its creator, and no flags.
    Object() : _header(1) {}

    // Removes the side-table entry when the count lives there.
    virtual ~Object();

    // Runs when the last reference goes: destroys and frees. Classes whose size varies
    // override it, because only they know the size of their block.
    virtual void finalize();

    virtual uint32_t type() const = 0;

    // Reports every shared-memory block the object depends on.
    virtual void visit(VisitCallback callback, void *context);

    // Debug print through x_log; the default prints "(<type name>)".
    virtual void show(int level, uint32_t flags);

    // A new object between this one and other (of the same type) at fraction t, or null.
    virtual Object *interpolate(Object *other, float t);

    virtual Texture *as_texture();

    // Adds a reference; null (and nothing added) when the count is already 0 or saturated.
    static Object *ref(Object *object);
    // Drops a reference; true when it was the last, and the caller then calls finalize.
    static bool deref(Object *object);
    // The ordinary release: deref and finalize after the last reference.
    static void unref(Object *object);
    static uint32_t ref_count(Object *object);

    static void set_flags(Object *object, uint16_t flags);
    static void clear_flags(Object *object, uint16_t flags);

    uint16_t flags() const
    {
        return static_cast<uint16_t>(_header.load(std::memory_order_relaxed) >> kObjectFlagShift);
    }
    bool has_flags(uint16_t mask) const { return (flags() & mask) != 0; }
    uint32_t header() const { return _header.load(std::memory_order_relaxed); }

protected:
    // Set-up of flags by a constructor, before the object is shared.
    void init_flags(uint16_t flags)
    {
        _header.store(_header.load(std::memory_order_relaxed) | (uint32_t(flags) << kObjectFlagShift),
                      std::memory_order_relaxed);
    }

private:
    static Object *ref_slow(Object *object);

    std::atomic<uint32_t> _header;
};

// What was made while `refusals` watched, or null (its reference dropped) when a request for
// memory was refused meanwhile: some part of it is missing.
template <class T> T *whole_or_null(T *made, const X::Refusals &refusals)
{
    if (made && refusals.any()) {
        Object::unref(made);
        return nullptr;
    }
    return made;
}

// Names a concrete class's type number. Constructors and destructors keep the live counters
// themselves (live_count_add), so a class derived from a concrete class counts only once.
template <uint32_t N>
struct ObjectType {
    static constexpr uint32_t type_number = N;
};

// Live objects of each type; statistics only.
extern std::atomic<int32_t> live_object_counts[kObjectTypeCount];

inline void live_count_add(uint32_t type, int32_t delta)
{
    if (type < kObjectTypeCount)
        live_object_counts[type].fetch_add(delta, std::memory_order_relaxed);
}

// Objects whose count lives in the side table (including dying ones not yet destroyed).
size_t side_table_entries();

// The type's name, or "<unknown>" past the table.
const char *type_name(uint32_t type);

// A new reference to an object between from and to at t, or null.
Object *interpolate_objects(Object *from, Object *to, float t);

// The texture an interpolator blends towards (null when it has none); an interpolator stands
// for that texture when two objects are interpolated.
Object *interpolator_target(Object *interpolator);

} // namespace Render
} // namespace TN

#endif
