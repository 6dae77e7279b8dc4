/*
 * Cuts an image's levels into tiles on demand and hands out the same tile object for the same
 * level, column and row. A request takes the view's spin lock, looks in the table and, on a miss,
 * cuts a tile that points into the image's pixels and holds one use of them until it is released.
 * An observer on the image clears the image pointer and the table under the same lock, after which
 * requests return null.
 */
#include "render/images/tiled-image.h"

#include "render/images/image.h"
#include "render/context/notification.h"
#include "geometry/pixel-format.h"

#include <algorithm>

namespace TN {
namespace Render {

namespace {

// A tile's key: level, column and row packed into one word (a column or row of a 2^32-pixel level
// needs 24 bits), with the top bit set so that no key is null.
void *tile_key(uint32_t level, uint32_t column, uint32_t row)
{
    const uint64_t key = uint64_t(1) << 63 | uint64_t(level & 0x3f) << 48 | uint64_t(column & 0xffffff) << 24 |
                         (row & 0xffffff);
    return reinterpret_cast<void *>(uintptr_t(key));
}

uint32_t tile_key_hash(const void *key)
{
    uint64_t k = reinterpret_cast<uintptr_t>(key);
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return uint32_t(k);
}

// Drops the table's own reference; a tile that a caller still holds lives on.
void release_tile_value(void *, void *value, void *)
{
    Object::unref(static_cast<Object *>(value));
}

// A tile's pixels are the image's: the tile holds one use of them.
void tile_released(void *, void *image)
{
    static_cast<Image *>(image)->release_data();
}

} // namespace

TiledImage *TiledImage::new_view(Image *image, bool flipped)
{
    // Made before the view, so that a failure here leaves nothing to undo. The table gets no
    // release functions, which is why tiles are released by hand before it is freed.
    x_hash_table *tiles = x_hash_table_create(tile_key_hash, nullptr, nullptr);
    if (!tiles)
        return nullptr;
    return new TiledImage(image, flipped, tiles);
}

TiledImage::TiledImage(Image *image, bool flipped, x_hash_table *tiles)
    : TiledTexture(image->width(), image->height(), image->color_space(), kTileSize, kTileSize,
                   image->level_count(), 0),
      _tiles(tiles), _lock(0), _flipped(flipped), _image(image), _observed(image)
{
    add_observer(kNotificationPixelsFinalized, image, image_finalized, this);
}

TiledImage::~TiledImage()
{
    // The image pointer may already be null here, so the observer is removed with the pointer it
    // was added under. The table may be null too, which the release accepts.
    remove_observer(kNotificationPixelsFinalized, _observed, image_finalized, this);
    release_tiles(_tiles);
}

void TiledImage::release_tiles(x_hash_table *tiles)
{
    if (!tiles)
        return;
    x_hash_table_foreach(tiles, release_tile_value, nullptr);
    x_hash_table_free(tiles);
}

void TiledImage::image_finalized(void *, void *context, void *)
{
    auto *view = static_cast<TiledImage *>(context);
    x_hash_table *tiles;
    {
        // The table is only detached under the lock; the tiles are released after it is dropped,
        // since that can run their release callbacks, which should not happen while a spin lock is
        // held.
        X::SpinLockGuard guard(&view->_lock);
        view->_image = nullptr;
        tiles = view->_tiles;
        view->_tiles = nullptr;
    }
    release_tiles(tiles);
}

Texture *TiledImage::tile(uint32_t level, uint32_t column, uint32_t row, float *fade, float *second)
{
    if (fade)
        *fade = 1;
    if (second)
        *second = 0;
    // Held across the cut as well, so two threads asking for the same tile cannot both make one,
    // and the image pointer cannot be cleared midway.
    X::SpinLockGuard guard(&_lock);
    if (!_image || !_tiles)
        return nullptr;
    void *key = tile_key(level, column, row);
    if (auto *cached = static_cast<Texture *>(x_hash_table_lookup(_tiles, key)))
        return static_cast<Texture *>(Object::ref(cached));
    Texture *tile = cut_tile(level, column, row);
    if (!tile)
        return nullptr;
    // The table keeps the reference the tile was created with; the caller gets a second one.
    x_hash_table_set(_tiles, key, tile, false);
    return static_cast<Texture *>(Object::ref(tile));
}

// A new tile Image pointing into the level's pixels, or null outside the level.
Texture *TiledImage::cut_tile(uint32_t level, uint32_t column, uint32_t row)
{
    if (level >= _image->level_count())
        return nullptr;
    const uint64_t level_width = _image->level_width(level), level_height = _image->level_height(level);
    const uint64_t x = uint64_t(column) * kTileSize, y = uint64_t(row) * kTileSize;
    if (x >= level_width || y >= level_height)
        return nullptr;
    const uint32_t width = uint32_t(std::min<uint64_t>(kTileSize, level_width - x));
    const uint32_t height = uint32_t(std::min<uint64_t>(kTileSize, level_height - y));
    // Unflipped rows count from the bottom. In a level 600 high, row 0 starts at buffer row 600 -
    // 0 - 256 = 344, and row 2 (y = 512, height 88) starts at 0, so the short tile lies at the
    // top.
    const uint64_t top = _flipped ? y : level_height - y - height;
    const uint32_t row_bytes = _image->row_bytes(level);
    uint8_t *data = _image->level_data(level) + top * row_bytes +
                    x * (pixel_format(_image->format()).bits_per_pixel / 8);

    // Taken before the tile exists, because the tile's release callback gives it back; when no
    // tile is made, it is given back by hand.
    _image->retain_data();
    Image *tile = Image::new_image(_image->color_space(), _image->format(), width, height, 1, data, &row_bytes,
                                   tile_released, _image);
    if (!tile) {
        _image->release_data();
        return nullptr;
    }
    tile->set_content_seed(_image->content_seed());
    return tile;
}

} // namespace Render
} // namespace TN
