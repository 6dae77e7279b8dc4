#ifndef ORELITH_RENDER_IMAGES_TILED_TEXTURE_H
#define ORELITH_RENDER_IMAGES_TILED_TEXTURE_H

#include "render/images/texture.h"

namespace TN {
namespace Render {

// A texture delivered in tiles per mipmap level, for pixels too large to upload as one texture.
// Level l is the full size shifted right by l - first level (left when that is negative), never
// below one pixel.
class TiledTexture : public Texture {
public:
    uint32_t tile_width() const { return _tile_width; }
    uint32_t tile_height() const { return _tile_height; }
    uint32_t level_count() const { return _level_count; }
    int32_t first_level() const { return _first_level; }

    // The tile at (column, row) of a level, retained for the caller, or null when there is none.
    // fade receives the tile's opacity and second a value the renderer does not use.
    virtual Texture *tile(uint32_t level, uint32_t column, uint32_t row, float *fade, float *second) = 0;

    TiledTexture *as_tiled_texture() override { return this; }

    // The pixel size of a level.
    uint32_t level_width(int32_t level) const { return level_extent(width(), level); }
    uint32_t level_height(int32_t level) const { return level_extent(height(), level); }
    // The level's size over the full size; the zero size for a level outside 0 to level count - 1.
    DRSize level_scale(int32_t level) const;

protected:
    TiledTexture(uint32_t width, uint32_t height, DRColorSpaceRef space, uint32_t tile_width, uint32_t tile_height,
                 uint32_t level_count, int32_t first_level)
        : Texture(width, height, space), _tile_width(tile_width), _tile_height(tile_height),
          _level_count(level_count), _first_level(first_level)
    {
    }

private:
    uint32_t level_extent(uint32_t full, int32_t level) const;

    uint32_t _tile_width;
    uint32_t _tile_height;
    uint32_t _level_count;
    int32_t _first_level;
};

} // namespace Render
} // namespace TN

#endif
