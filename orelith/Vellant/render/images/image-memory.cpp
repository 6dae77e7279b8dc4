#include "render/images/image-memory.h"

#include "render/model/debug-counters.h"

#include <cstdint>
#include <cstdlib>

namespace TN {
namespace Render {

namespace {

// The block malloc gave is kept in the pointer-sized word before the aligned memory.
constexpr size_t kSlack = sizeof(void *) + 15;

} // namespace

void *image_memory_allocate(size_t size, uint32_t *allocated)
{
    if (size > UINT32_MAX - kImageMemoryOverhead)
        return nullptr;
    void *block = std::malloc(size + kSlack);
    if (!block)
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + kSlack) & ~uintptr_t(15);
    reinterpret_cast<void **>(aligned)[-1] = block;
    *allocated = uint32_t(size) + kImageMemoryOverhead;
    image_bytes_add(*allocated);
    return reinterpret_cast<void *>(aligned);
}

void image_memory_free(void *memory, uint32_t allocated)
{
    if (!memory)
        return;
    std::free(static_cast<void **>(memory)[-1]);
    image_bytes_remove(allocated);
}

} // namespace Render
} // namespace TN
