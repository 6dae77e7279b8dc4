/*
 * Each block taken from x_alloc starts with an 8-byte header that records its total size, and
 * callers hold the address just past it. Freeing and resizing step back to that header, so they
 * accept only pointers handed out here.
 */
#include "x-array.h"
#include "x-alloc.h"

#include <cstdint>
#include <cstring>

namespace {

struct x_array_header {
    uint32_t total;      // requested size + header
    uint32_t marker;
};
static_assert(sizeof(x_array_header) == 8, "the header keeps the bytes 8-aligned");

constexpr uint32_t array_marker = 0xfefefefe;
// The largest size whose total still fits the 32-bit field: 4294967295 - 8 = 4294967287.
constexpr size_t array_limit = UINT32_MAX - sizeof(x_array_header);

void *finish(void *block, size_t total)
{
    if (!block)
        return nullptr;
    auto *header = static_cast<x_array_header *>(block);
    header->total = static_cast<uint32_t>(total);
    header->marker = array_marker;
    return header + 1;
}

x_array_header *header_of(void *pointer) { return static_cast<x_array_header *>(pointer) - 1; }

} // namespace

void *x_array_alloc(size_t size)
{
    if (size > array_limit)
        return nullptr;
    const size_t total = size + sizeof(x_array_header);
    return finish(x_alloc(total), total);
}

void *x_array_calloc(size_t count, size_t element_size)
{
    // Dividing avoids a product that wraps; a zero element size skips the division and gives a
    // header-only block.
    if (element_size && count > array_limit / element_size)
        return nullptr;
    const size_t total = count * element_size + sizeof(x_array_header);
    return finish(x_calloc(total), total);
}

void *x_array_realloc(void *old, size_t size)
{
    // When this fails the old block is untouched and still the caller's.
    void *block = x_array_alloc(size);
    if (!block)
        return nullptr;
    if (old) {
        const size_t old_size = header_of(old)->total - sizeof(x_array_header);
        std::memmove(block, old, old_size < size ? old_size : size);
        x_array_free(old);
    }
    return block;
}

void x_array_free(void *block)
{
    if (!block)
        return;
    x_array_header *header = header_of(block);
    x_free(header, header->total);
}
