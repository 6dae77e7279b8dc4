#ifndef ORELITH_RENDER_MODEL_SCRATCH_LIST_H
#define ORELITH_RENDER_MODEL_SCRATCH_LIST_H

#include "render/model/object.h"

#include <cstddef>
#include <cstdlib>

namespace TN {
namespace Render {

// Object pointers gathered for the length of one operation: on the stack up to 4096 bytes, from
// malloc above that. When malloc fails the list holds nothing (ok() is false).
class ScratchList {
public:
    explicit ScratchList(size_t capacity)
        : _items(capacity <= kStackItems ? _stack
                                         : static_cast<Object **>(std::malloc(capacity * sizeof(Object *)))),
          _count(0)
    {
    }
    ~ScratchList()
    {
        if (_items != _stack)
            std::free(_items);
    }
    ScratchList(const ScratchList &) = delete;
    ScratchList &operator=(const ScratchList &) = delete;

    bool ok() const { return _items != nullptr; }
    void add(Object *object) { _items[_count++] = object; }
    Object *const *items() const { return _items; }
    Object **items() { return _items; }
    size_t count() const { return _count; }
    void set_count(size_t count) { _count = count; }

private:
    enum : size_t { kStackItems = 4096 / sizeof(Object *) };

    Object *_stack[kStackItems];
    Object **_items;
    size_t _count;
};

} // namespace Render
} // namespace TN

#endif
