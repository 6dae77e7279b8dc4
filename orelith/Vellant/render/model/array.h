#ifndef ORELITH_RENDER_MODEL_ARRAY_H
#define ORELITH_RENDER_MODEL_ARRAY_H

#include "render/model/object.h"

namespace TN {
namespace Render {

// An immutable list of render objects (sublayers, animations, filters, keyframe values) in one
// block with its pointer-sized slots. With flag kArrayRawValues the slots hold raw values (ids
// of layers not yet resolved) that are neither released nor shown as objects.
class Array : public Object, public ObjectType<kTypeArray> {
public:
    enum : uint16_t { kArrayRawValues = 0x1 };

    // Slots copied from source (zero-filled when it is null); with retain every copied object
    // gains a reference. Null when the block cannot be had.
    static Array *new_array(uint32_t count, Object *const *source, bool retain);
    // The array from with the objects at changes indices replaced (indices below from's count,
    // objects not null; later entries win). Built without touching the elements that stay: while
    // few (kMaxOwned) differ from from's plain original, the new array shares it, the original
    // keeping the references on the shared elements. Null when from holds raw values or the block
    // cannot be had.
    static Array *new_patched(const Array *from, uint32_t changes, const uint32_t *indices,
                              Object *const *objects);

    // The array new_patched made this one from (for identity only: it may be gone), or null.
    const Array *patched_from() const { return _patched_from; }
    uint32_t count() const { return _count; }
    Object *get(uint32_t index) const { return slots()[index]; }
    uintptr_t raw(uint32_t index) const { return reinterpret_cast<uintptr_t>(slots()[index]); }
    Object *const *begin() const { return slots(); }
    Object *const *end() const { return slots() + _count; }

    void finalize() override;
    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

    // Only finalize frees an array: it alone knows the block's size.
    static void operator delete(void *, size_t) { std::abort(); }

private:
    explicit Array(uint32_t count);
    ~Array() override;

    static constexpr uint32_t kMaxOwned = 64;

    static size_t block_size(uint32_t count, uint32_t owned_capacity = 0)
    {
        return sizeof(Array) + size_t(count) * sizeof(Object *) + size_t(owned_capacity) * sizeof(uint32_t);
    }
    Object **slots() const { return reinterpret_cast<Object **>(const_cast<Array *>(this) + 1); }
    // Of an array sharing another's elements: the indices of the slots it holds references on.
    uint32_t *owned() const { return reinterpret_cast<uint32_t *>(slots() + _count); }
    // Adds index to the owned list unless the slot holds the original's object or is listed.
    void own(uint32_t index);

    // The plain array whose elements this one shares, one reference, or null. This array holds
    // references only on the slots its owned list names (those differing from the shared array's
    // slot at the same index); the shared array holds the rest.
    Array *_shared;
    const Array *_patched_from;
    uint32_t _count;
    uint16_t _owned_count;
    uint16_t _owned_capacity;
};

static_assert(sizeof(Array) % alignof(Object *) == 0, "slots follow the record");

} // namespace Render
} // namespace TN

#endif
