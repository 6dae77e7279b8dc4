#ifndef ORELITH_RENDER_MODEL_NOTED_LIST_H
#define ORELITH_RENDER_MODEL_NOTED_LIST_H

#include <cstdint>
#include <cstdlib>

namespace TN {

// The few members of a large group that something happened to since the group was last looked at
// (the sublayers of a layer that need a commit, the sublayers whose committed layer was replaced),
// so that the group's owner visits those and not every member. Up to kCapacity entries live in a
// block made on first use; past that, or when the block cannot be had, the list only remembers that
// it overflowed and its owner looks at every member again. Entries may repeat.
//
// Zero-filled memory is an empty list (records from calloc-like allocators hold one without a
// constructor). The list owns nothing it points at; one thread at a time, as its owner.
template <typename T> class NotedList {
public:
    static constexpr uint32_t kCapacity = 16;

    // True when item was stored (false once the list overflowed).
    bool note(T *item)
    {
        if (_overflowed)
            return false;
        if (!_block && !(_block = static_cast<Block *>(std::calloc(1, sizeof(Block))))) {
            _overflowed = true;
            return false;
        }
        if (_block->count == kCapacity) {
            _overflowed = true;
            return false;
        }
        _block->items[_block->count++] = item;
        return true;
    }
    // From now on the owner must look at every member, until clear.
    void overflow() { _overflowed = true; }
    bool overflowed() const { return _overflowed; }
    bool empty() const { return !_overflowed && count() == 0; }
    uint32_t count() const { return _block ? _block->count : 0; }
    T *at(uint32_t index) const { return _block->items[index]; }
    // Forgets the entries and the overflow; the block stays for the next ones.
    void clear()
    {
        if (_block)
            _block->count = 0;
        _overflowed = false;
    }
    // Forgets the one entry item (every copy of it); an overflowed list stays overflowed.
    void forget(T *item)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count(); ++i)
            if (_block->items[i] != item)
                _block->items[kept++] = _block->items[i];
        if (_block)
            _block->count = kept;
    }
    // Frees the block; the list is empty afterwards.
    void free()
    {
        std::free(_block);
        _block = nullptr;
        _overflowed = false;
    }

private:
    struct Block {
        uint32_t count;
        T *items[kCapacity];
    };
    Block *_block;
    bool _overflowed;
};

} // namespace TN

#endif
