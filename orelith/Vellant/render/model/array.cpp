/*
 * Builds, patches and frees arrays whose slots, and for patched arrays a list of owned indices,
 * follow the object in the same block. A plain array holds a reference on each element it keeps. A
 * patched one refers to a plain array and holds references only on the slots that differ from it,
 * and the destructor must release by the same split.
 */
#include "render/model/array.h"

#include "render/model/show.h"
#include "x-log.h"

#include <cstring>
#include <new>

namespace TN {
namespace Render {

Array::Array(uint32_t count) : _shared(nullptr), _patched_from(nullptr), _count(count), _owned_count(0), _owned_capacity(0)
{
    live_count_add(type_number, 1);
}

Array::~Array()
{
    if (_shared) {
        for (uint32_t i = 0; i < _owned_count; ++i)
            Object::unref(slots()[owned()[i]]);
        Object::unref(_shared);
    } else if (!has_flags(kArrayRawValues)) {
        for (uint32_t i = 0; i < _count; ++i)
            if (Object *element = slots()[i])
                Object::unref(element);
    }
    live_count_add(type_number, -1);
}

Array *Array::new_array(uint32_t count, Object *const *source, bool retain)
{
    void *block = x_alloc(block_size(count));
    if (!block)
        return nullptr;
    Array *array = ::new (block) Array(count);
    Object **slots = array->slots();
    for (uint32_t i = 0; i < count; ++i) {
        Object *element = source ? source[i] : nullptr;
        // An element that is already dying cannot be kept: its slot stays empty rather than
        // holding a reference it does not own.
        if (element && retain)
            element = Object::ref(element);
        slots[i] = element;
    }
    return array;
}

Array *Array::new_patched(const Array *from, uint32_t changes, const uint32_t *indices, Object *const *objects)
{
    if (from->has_flags(kArrayRawValues))
        return nullptr;
    const uint32_t count = from->_count;
    const uint32_t owned_capacity = from->_owned_count + changes;
    // The sum is an upper bound taken before duplicates are dropped: 60 owned slots and 5 changes
    // make 65 and force a full copy, even if the changes hit slots already owned.
    if (owned_capacity > kMaxOwned) {
        // Too many differ to share: an array of its own, with a reference on every element.
        Array *array = new_array(count, from->slots(), false);
        if (!array)
            return nullptr;
        // Replacements go in before any reference is taken, so the elements they displace are
        // never counted.
        for (uint32_t i = 0; i < changes; ++i)
            array->slots()[indices[i]] = objects[i];
        for (uint32_t i = 0; i < count; ++i)
            if (Object *element = array->slots()[i])
                array->slots()[i] = Object::ref(element);
        array->_patched_from = from;
        return array;
    }
    void *block = x_alloc(block_size(count, owned_capacity));
    if (!block)
        return nullptr;
    Array *array = ::new (block) Array(count);
    array->_owned_capacity = uint16_t(owned_capacity);
    Object **slots = array->slots();
    std::memcpy(slots, from->slots(), size_t(count) * sizeof(Object *));
    for (uint32_t i = 0; i < changes; ++i)
        slots[indices[i]] = objects[i];
    // Taking from's own shared array keeps sharing one level deep, however often arrays are
    // patched. It must be set before own, which compares slots against it.
    array->_shared = static_cast<Array *>(Object::ref(from->_shared ? from->_shared : const_cast<Array *>(from)));
    // Slots from already owned are tested again, since a change may have put the original's object
    // back; such a slot leaves the list.
    for (uint32_t i = 0; i < from->_owned_count; ++i)
        array->own(from->owned()[i]);
    for (uint32_t i = 0; i < changes; ++i)
        array->own(indices[i]);
    // References are taken once the list is final, one per slot, so an index given twice counts
    // only the object that ended up there.
    for (uint32_t i = 0; i < array->_owned_count; ++i)
        Object::ref(slots[array->owned()[i]]);
    array->_patched_from = from;
    return array;
}

void Array::own(uint32_t index)
{
    if (slots()[index] == _shared->slots()[index])
        return;
    for (uint32_t i = 0; i < _owned_count; ++i)
        if (owned()[i] == index)
            return;
    owned()[_owned_count++] = index;
}

void Array::finalize()
{
    // Computed before the destructor ends the life of the two members it reads; it matches the
    // size the block was allocated with.
    const size_t size = block_size(_count, _owned_capacity);
    this->~Array();
    x_free(this, size);
}

void Array::show(int level, uint32_t flags)
{
    x_log("(array");
    const bool raw_values = has_flags(kArrayRawValues);
    for (uint32_t i = 0; i < _count; ++i) {
        show_indent(level + 1);
        if (raw_values)
            x_log("%p", static_cast<void *>(slots()[i]));
        else
            show_object(slots()[i], level + 1, flags);
    }
    x_log(")");
}

} // namespace Render
} // namespace TN
