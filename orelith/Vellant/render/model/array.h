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

    static size_t block_size(uint32_t count) { return sizeof(Array) + size_t(count) * sizeof(Object *); }
    Object **slots() const { return reinterpret_cast<Object **>(const_cast<Array *>(this) + 1); }

    uint32_t _count;
};

static_assert(sizeof(Array) % alignof(Object *) == 0, "slots follow the record");

} // namespace Render
} // namespace TN

#endif
