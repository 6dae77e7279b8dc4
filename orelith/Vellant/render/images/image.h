#ifndef ORELITH_RENDER_IMAGES_IMAGE_H
#define ORELITH_RENDER_IMAGES_IMAGE_H

// render/images/: everything that carries pixels: textures, images (from memory, the graphics
// library, shared memory), tiled textures and images, pixel buffers, mip layout, image memory
// and copies, colour programs and the sub-image cache.
// May include render/model/, render/context/, render/update/, geometry/, util/, public headers.

#include "render/images/texture.h"

#include <Dravia/DRImage.h>

#include <atomic>
#include <cstdint>

namespace TN {
namespace Render {

class Shmem;
class TiledImage;

typedef void (*ImageReleaseCallback)(void *data, void *argument);

// The library's bitmap: width, height, a pixel format (geometry/pixel-format.h), one or more mipmap
// levels of pixels that follow each other in memory the image does not necessarily own, and a
// colour space. Immutable after construction except for its flags and content seed.
//
// Lifetime: the pixels live until the image and every tile cut from it are gone. The data use
// count is 1 for the image itself plus one per tile or graphics-library copy pointing into the
// pixels; the release callback runs (on whichever thread drops the last use) when it reaches 0.
// Finalising the image posts notification 3 (kNotificationPixelsFinalized) for it, so caches keyed
// by the image forget it.
class Image : public Texture, public ObjectType<kTypeImage> {
public:
    enum : uint16_t {
        kImageFormatShift = 6,          // the pixel format in flag bits 6-9
        kImageFormatMask = 0x3c0,
        kImagePrivateCopy = 0x400,      // the pixels are a copy this library made
        kImageMipmapped = 0x1000,       // made with mipmap generation
    };
    enum : uint32_t { kMaxLevels = 32 };

    // A new image (count 1) over data, whose levels follow each other, each level half the one
    // before and never below 1 x 1, with row_bytes[level]. Null when the format is unknown, a side,
    // the data or the row bytes are missing, a row is shorter than its pixels, there are more than
    // kMaxLevels levels, or memory is short; the caller then still owns the data. A level count of 0
    // is taken as 1. A colour space that needs no matching is not kept. release (may be null) runs
    // with (data, argument) once the pixels are no longer used.
    static Image *new_image(DRColorSpaceRef space, uint32_t format, uint32_t width, uint32_t height,
                            uint32_t level_count, void *data, const uint32_t *row_bytes, ImageReleaseCallback release,
                            void *argument);

    // The image for a graphics-library image, retained for the caller; null when it cannot be made.
    // The pixels are shared when their layout is a native format, else copied (and logged with
    // TN_LOG_IMAGE_COPIES). One image per DRImage is cached until the DRImage goes.
    static Image *image_for_dr_image(DRImageRef image, DRColorSpaceRef space, bool mipmap);

    // An image over the pixels of a shared-memory block holding an image (every level), with its
    // seed; it holds a use of the pixels (the header's use count) and the block while it lives.
    // Null when the block holds no image or the image cannot be made.
    static Image *new_with_shmem(Shmem *block, DRColorSpaceRef space);
    // A one-level image over the memory of source, which it retains; a block holding an image goes
    // to new_with_shmem. Null for a source that is not a shared-memory block or whose memory is
    // shorter than the rows.
    static Image *new_with_shmem_source(DRColorSpaceRef space, Object *source, uint32_t format, uint32_t width,
                                        uint32_t height, uint32_t row_bytes);

    // A graphics-library image sharing the pixels of level 0, retained for the caller; the same one
    // again while the content seed is unchanged. Null when it cannot be made.
    DRImageRef copy_dr_image();

    uint32_t format() const { return (flags() & kImageFormatMask) >> kImageFormatShift; }
    uint32_t level_count() const { return _level_count; }
    void *data() const { return _data; }
    uint32_t row_bytes(uint32_t level) const { return row_bytes_array()[level]; }
    uint32_t level_width(uint32_t level) const;
    uint32_t level_height(uint32_t level) const;
    // The first byte of a level (level below level_count()).
    uint8_t *level_data(uint32_t level) const;
    // Bytes spanned by all levels, the last row of the last level counted to its last pixel.
    uint64_t data_size() const;

    // The object owning the memory (a shared-memory block, a pixel buffer's buffer), retained and
    // released with the pixels; set by its maker before the image is shared.
    Object *source() const { return _source; }
    void set_source(Object *source);

    // A use of the pixels by a tile or a copy, and its end (the last end destroys the image).
    void retain_data() { _data_uses.fetch_add(1, std::memory_order_relaxed); }
    void release_data();

    void finalize() override;
    uint32_t type() const override { return type_number; }
    void visit(VisitCallback callback, void *context) override;
    void show(int level, uint32_t flags) override;
    bool is_opaque() const override;
    TiledTexture *tiled_view(bool flipped) override;

    // The storage goes back through release_data, which alone knows the block's size.
    static void operator delete(void *, size_t) { std::abort(); }

private:
    Image(DRColorSpaceRef space, uint32_t format, uint32_t width, uint32_t height, uint32_t level_count,
          void *data, const uint32_t *row_bytes, ImageReleaseCallback release, void *argument);
    ~Image() override;

    static size_t block_size(uint32_t level_count) { return sizeof(Image) + level_count * sizeof(uint32_t); }
    uint32_t *row_bytes_array() const { return reinterpret_cast<uint32_t *>(const_cast<Image *>(this) + 1); }

    uint32_t _level_count;
    std::atomic<int32_t> _data_uses;
    void *_data;
    ImageReleaseCallback _release;
    void *_release_argument;
    Object *_source;
    std::atomic<TiledImage *> _tiled_views[2];   // [flipped]
};

static_assert(sizeof(Image) % alignof(uint32_t) == 0, "row bytes follow the record");

} // namespace Render
} // namespace TN

#endif
