#ifndef ORELITH_X_ARENA_H
#define ORELITH_X_ARENA_H

#include "x-list.h"

#include <cstddef>
#include <cstdint>

// A bump allocator released all at once: the render update keeps one for an update and the
// renderer one for each frame, so the many small records of a frame cost no frees and no locks.

struct x_arena {
    x_list *blocks;          // malloc'd blocks the arena frees
    char *next;              // next free byte of the current block
    uint32_t left;           // bytes left in the current block
    uint32_t block_size;     // size of new blocks
};
static_assert(sizeof(x_arena) == 24, "arena header");

enum { X_ARENA_DEFAULT_BLOCK = 0x4000, X_ARENA_MIN_BLOCK = 512, X_ARENA_LARGE = 2048 };

// Block size 0 means 16384; sizes below 512 are raised to 512. Null when out of memory.
x_arena *x_arena_create(uint32_t block_size);
// Places the arena in a caller's buffer (never freed by the arena), from its first 8-byte aligned
// byte; a buffer too small for the header there gives x_arena_create(block_size).
x_arena *x_arena_init(void *buffer, size_t buffer_size, uint32_t block_size);
// 8-byte aligned, not zero-filled.
void *x_arena_alloc(x_arena *arena, size_t size);
void *x_arena_calloc(x_arena *arena, size_t size);
void x_arena_free(x_arena *arena);

#endif
