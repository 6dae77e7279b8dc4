/*
 * Works out mipmap level sizes by shifting the full size by the level's distance from the first
 * level, and the scale of a level from those sizes.
 */
#include "render/images/tiled-texture.h"

#include <algorithm>

namespace TN {
namespace Render {

uint32_t TiledTexture::level_extent(uint32_t full, int32_t level) const
{
    const int64_t shift = int64_t(level) - _first_level;
    uint64_t extent = full;
    // With first level 0, a size of 1000 gives 125 at level 3 and 0 at level 12, which is then
    // raised to 1. The bounds on the shift keep it defined.
    if (shift >= 0)
        extent = shift < 64 ? extent >> shift : 0;
    else
        extent = -shift < 32 ? extent << -shift : UINT32_MAX;
    return uint32_t(std::min<uint64_t>(std::max<uint64_t>(extent, 1), UINT32_MAX));
}

DRSize TiledTexture::level_scale(int32_t level) const
{
    if (level < 0 || uint32_t(level) >= _level_count || width() == 0 || height() == 0)
        return DRSizeZero;
    return DRSize{float(level_width(level)) / float(width()), float(level_height(level)) / float(height())};
}

} // namespace Render
} // namespace TN
