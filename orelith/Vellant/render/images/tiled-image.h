#ifndef ORELITH_RENDER_IMAGES_TILED_IMAGE_H
#define ORELITH_RENDER_IMAGES_TILED_IMAGE_H

#include "render/images/tiled-texture.h"
#include "x-hash.h"
#include "x-thread.h"

namespace TN {
namespace Render {

class Image;

// An image seen as 256 x 256 tiles of each of its levels, for the renderers' textures of images too
// large for one. A tile is an Image of one level pointing into the image's pixels (which it keeps
// alive through the image's data use count), cut on first use and kept. Without the flipped
// orientation, tile rows count from the bottom of the level.
//
// The view does not keep its image: when the image is finalised the view forgets it and drops every
// tile, and gives no tiles afterwards. Any thread may ask for tiles.
class TiledImage : public TiledTexture, public X::Allocator {
public:
    enum : uint32_t { kTileSize = 256 };

    // A new view (count 1) of the image, or null when memory is short.
    static TiledImage *new_view(Image *image, bool flipped);

    // Fade 1 and second value 0; null for a level or tile origin outside the image, or once the
    // image is gone.
    Texture *tile(uint32_t level, uint32_t column, uint32_t row, float *fade, float *second) override;

    // A view has no type number of its own, and is not an Image: code that finds type "image" takes
    // the object for an Image.
    uint32_t type() const override { return kTypeNil; }

private:
    TiledImage(Image *image, bool flipped, x_hash_table *tiles);
    ~TiledImage() override;

    Texture *cut_tile(uint32_t level, uint32_t column, uint32_t row);
    static void image_finalized(void *object, void *context, void *value);
    // Releases every tile of a table taken out of the view, and the table.
    static void release_tiles(x_hash_table *tiles);

    x_hash_table *_tiles;        // {level, column, row} -> tile Image, one reference each; null once
                                 // the image is finalised
    x_spin_lock_t _lock;
    bool _flipped;
    Image *_image;               // not retained; null once the image is finalised
    Image *_observed;            // the image the finalised observer was added for
};

} // namespace Render
} // namespace TN

#endif
