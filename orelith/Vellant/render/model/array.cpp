#include "render/model/array.h"

#include "render/model/show.h"
#include "x-log.h"

#include <new>

namespace TN {
namespace Render {

Array::Array(uint32_t count) : _count(count)
{
    live_count_add(type_number, 1);
}

Array::~Array()
{
    if (!has_flags(kArrayRawValues)) {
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

void Array::finalize()
{
    const size_t size = block_size(_count);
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
