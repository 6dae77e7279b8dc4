#ifndef ORELITH_X_ARRAY_H
#define ORELITH_X_ARRAY_H

#include <cstddef>

// Sized blocks for growable arrays: an 8-byte header in front of the bytes handed out records
// the block's total size, so the caller frees without remembering it.

void *x_array_alloc(size_t size);
void *x_array_calloc(size_t count, size_t element_size);
// A new block holding the first min(old size, new size) bytes of the old one, which is freed.
void *x_array_realloc(void *old, size_t size);
void x_array_free(void *block);

#endif
