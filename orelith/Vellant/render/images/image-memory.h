#ifndef ORELITH_RENDER_IMAGES_IMAGE_MEMORY_H
#define ORELITH_RENDER_IMAGES_IMAGE_MEMORY_H

#include <cstddef>
#include <cstdint>

// Pixel memory counted in the image byte counters (TNGetCurrentImageBytes and
// TNGetMaximumImageBytes). Any thread may allocate and free.

namespace TN {
namespace Render {

// Bytes a block adds to the counters beyond its size.
enum : uint32_t { kImageMemoryOverhead = 19 };

// size bytes aligned to 16, or null when memory is short or the counted size (size + 19) does not
// fit the 32-bit counters. *allocated receives the counted size, which image_memory_free takes back.
void *image_memory_allocate(size_t size, uint32_t *allocated);
// Frees a block of image_memory_allocate (null is ignored) and lowers the counters by allocated.
void image_memory_free(void *memory, uint32_t allocated);

} // namespace Render
} // namespace TN

#endif
