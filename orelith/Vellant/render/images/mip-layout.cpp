/*
 * Plans the memory of a pixel copy and fills its smaller levels. mip_layout works out the sizes
 * without touching pixels. Once the caller has allocated layout.size bytes and written level 0,
 * generate_mip_levels walks the same layout and scales each level from the one before.
 */
#include "render/images/mip-layout.h"

#include "geometry/bitmap-context.h"
#include "geometry/pixel-format.h"

#include <algorithm>

namespace TN {
namespace Render {

namespace {

constexpr uint64_t kMaxLayoutSize = uint64_t(1) << 62;

bool has_mip_levels(uint32_t format, bool mipmap)
{
    return mipmap && format != 6 && format != 7;
}

} // namespace

bool mip_layout(uint32_t format, uint32_t width, uint32_t height, bool mipmap, MipLayout *layout)
{
    const uint64_t bytes_per_pixel = pixel_format(format).bits_per_pixel / 8;
    if (bytes_per_pixel == 0 || width == 0 || height == 0)
        return false;
    layout->level_count = 0;
    layout->size = 0;
    const bool levels = has_mip_levels(format, mipmap);
    uint32_t w = width, h = height;
    // With 4-byte pixels, 100 x 20 gives rows of 416, 224, 128 and 64 bytes for heights 20, 10, 5
    // and 2, together 11328 bytes; the next size, 6 x 1, ends the loop.
    for (;;) {
        const uint64_t row_bytes = (uint64_t(w) * bytes_per_pixel + 31) & ~uint64_t(31);
        if (row_bytes > UINT32_MAX)
            return false;
        const uint32_t level = layout->level_count++;
        layout->width[level] = w;
        layout->height[level] = h;
        layout->row_bytes[level] = uint32_t(row_bytes);
        layout->size += row_bytes * h;
        // Tested at every level, so the sum cannot wrap around in 64 bits.
        if (layout->size > kMaxLayoutSize)
            return false;
        if (!levels || layout->level_count == kMaxImageLevels)
            break;
        // Both sides stay at least 1, so every level the drawing writes has rows in the block.
        w = std::max<uint32_t>(w >> 1, 1);
        h = std::max<uint32_t>(h >> 1, 1);
        if (w <= 8 && h <= 8)
            break;
    }
    return true;
}

void generate_mip_levels(uint32_t format, uint8_t *data, const MipLayout &layout)
{
    uint8_t *source = data;
    for (uint32_t level = 1; level < layout.level_count; ++level) {
        // This step must match what mip_layout adds per level, row bytes times height, or the
        // levels would overlap.
        uint8_t *destination = source + uint64_t(layout.row_bytes[level - 1]) * layout.height[level - 1];
        const DRRect rect = {{0, 0}, {float(layout.width[level]), float(layout.height[level])}};
        convert_pixels(format, source, layout.row_bytes[level - 1], layout.width[level - 1], layout.height[level - 1],
                       destination, layout.row_bytes[level], rect, 0);
        source = destination;
    }
}

} // namespace Render
} // namespace TN
