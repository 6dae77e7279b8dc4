#include "x-arena.h"
#include "x-alloc.h"
#include "x-log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t normalised_block_size(uint32_t block_size)
{
    if (block_size == 0)
        return X_ARENA_DEFAULT_BLOCK;
    return block_size < X_ARENA_MIN_BLOCK ? uint32_t(X_ARENA_MIN_BLOCK) : block_size;
}

// The rounded size is a multiple of 8 strictly greater than the request.
size_t rounded_size(size_t size) { return (size & ~size_t(7)) + 8; }

void *checked(void *block)
{
    if (!block) {
        x_warn("Tarnel: out of memory for an arena block\n");
        std::abort();
    }
    return block;
}

void record_block(x_arena *arena, void *block)
{
    auto *node = static_cast<x_list *>(x_alloc(sizeof(x_list)));
    node->value = block;
    node->next = arena->blocks;
    arena->blocks = node;
}

// Returns where r bytes may be written; zero asks for cleared memory.
void *take(x_arena *arena, size_t size, bool zero)
{
    // A size whose rounding would wrap to a tiny block can never be had.
    if (size > SIZE_MAX - 8)
        checked(nullptr);
    const size_t r = rounded_size(size);
    // A request larger than a block of its own kind gets a block of exactly its size, so that
    // no request ever runs past the end of a block.
    if (r > X_ARENA_LARGE || r > arena->block_size) {
        void *block = checked(zero ? std::calloc(1, r) : std::malloc(r));
        record_block(arena, block);
        return block;
    }
    if (r > arena->left) {
        char *block = static_cast<char *>(checked(std::malloc(arena->block_size)));
        record_block(arena, block);
        arena->next = block;
        arena->left = arena->block_size;
    }
    void *result = arena->next;
    arena->next += r;
    arena->left -= static_cast<uint32_t>(r);
    if (zero)
        std::memset(result, 0, r);
    return result;
}

} // namespace

x_arena *x_arena_create(uint32_t block_size)
{
    block_size = normalised_block_size(block_size);
    void *block = std::malloc(block_size);
    if (!block)
        return nullptr;
    auto *arena = static_cast<x_arena *>(block);
    arena->blocks = nullptr;
    arena->next = static_cast<char *>(block) + sizeof(x_arena);
    arena->left = block_size - sizeof(x_arena);
    arena->block_size = block_size;
    record_block(arena, block);
    return arena;
}

x_arena *x_arena_init(void *buffer, size_t buffer_size, uint32_t block_size)
{
    // A host's buffer may start anywhere (a char array on its stack): the header and every block
    // handed out from the buffer start at the next multiple of 8.
    const size_t skip = (8 - reinterpret_cast<uintptr_t>(buffer) % 8) % 8;
    if (!buffer || buffer_size < skip + sizeof(x_arena))
        return x_arena_create(block_size);
    buffer = static_cast<char *>(buffer) + skip;
    buffer_size -= skip;
    auto *arena = static_cast<x_arena *>(buffer);
    arena->blocks = nullptr;
    arena->next = static_cast<char *>(buffer) + sizeof(x_arena);
    const size_t rest = buffer_size - sizeof(x_arena);
    arena->left = rest > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(rest);
    arena->block_size = normalised_block_size(block_size);
    return arena;
}

void *x_arena_alloc(x_arena *arena, size_t size)
{
    return take(arena, size, false);
}

void *x_arena_calloc(x_arena *arena, size_t size)
{
    return take(arena, size, true);
}

void x_arena_free(x_arena *arena)
{
    if (!arena)
        return;
    // The list head lives in the header, which may sit in one of the blocks about to be freed.
    x_list *blocks = arena->blocks;
    for (x_list *node = blocks; node; node = node->next)
        std::free(node->value);
    x_free_chain(blocks, sizeof(x_list), offsetof(x_list, next));
}
