#ifndef ORELITH_RENDER_IMAGES_MIP_LAYOUT_H
#define ORELITH_RENDER_IMAGES_MIP_LAYOUT_H

#include <cstdint>

namespace TN {
namespace Render {

enum : uint32_t { kMaxImageLevels = 32 };

// Where the levels of a new private copy of pixels lie: one after the other from level 0, each
// with its rows padded to 32 bytes.
struct MipLayout {
    uint32_t level_count;
    uint32_t width[kMaxImageLevels];
    uint32_t height[kMaxImageLevels];
    uint32_t row_bytes[kMaxImageLevels];
    uint64_t size;   // bytes of all levels
};

// One level without mipmap (and always for the YCbCr formats 6 and 7); with it, a level for every
// size while either side is above 8, each level half the one before and never below 1 x 1, at least
// one level. False when the format is unknown, a side is 0 or a row or the total does not fit.
bool mip_layout(uint32_t format, uint32_t width, uint32_t height, bool mipmap, MipLayout *layout);

// Draws every level after the first from the level before, scaled to its size.
void generate_mip_levels(uint32_t format, uint8_t *data, const MipLayout &layout);

} // namespace Render
} // namespace TN

#endif
