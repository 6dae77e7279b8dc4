/*
 * Builds and checks a bitmap record, answers where its levels lie, and takes it apart in two
 * stages. new_image puts the object and its row-bytes array in one block. When the last reference
 * goes, finalize drops the cached tiled views, posts the notification and gives up the image's own
 * use of the pixels. release_data destroys the object only when the last use ends, so the record
 * can outlive its references while a tile still needs the pixels.
 */
#include "render/images/image.h"

#include "geometry/color.h"
#include "render/context/notification.h"
#include "geometry/pixel-format.h"
#include "render/images/tiled-image.h"
#include "x-callback.h"
#include "x-log.h"

#include <algorithm>
#include <new>

namespace TN {
namespace Render {

namespace {

// The YCbCr formats and formats without alpha are opaque.
bool format_is_opaque(uint32_t format)
{
    return format >= 2 && format <= 7;
}

// Pixels that need no colour matching keep no colour space.
DRColorSpaceRef kept_space(DRColorSpaceRef space)
{
    return color_space_is_native(space) ? nullptr : space;
}

uint32_t level_extent(uint32_t full, uint32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the test. A side of 5 gives 5, 2,
    // 1 and then stays at 1 instead of reaching 0.
    return std::max<uint32_t>(level < 32 ? full >> level : 0, 1);
}

bool rows_hold_pixels(uint32_t format, uint32_t width, uint32_t level_count, const uint32_t *row_bytes)
{
    const uint64_t bytes_per_pixel = pixel_format(format).bits_per_pixel / 8;
    for (uint32_t level = 0; level < level_count; ++level)
        if (row_bytes[level] < level_extent(width, level) * bytes_per_pixel)
            return false;
    return true;
}

} // namespace

Image *Image::new_image(DRColorSpaceRef space, uint32_t format, uint32_t width, uint32_t height,
                        uint32_t level_count, void *data, const uint32_t *row_bytes, ImageReleaseCallback release,
                        void *argument)
{
    if (level_count == 0)
        level_count = 1;
    // A format beyond the table would spill out of its four flag bits into the others.
    if (format >= kPixelFormatCount || width == 0 || height == 0 || !data || !row_bytes || level_count > kMaxLevels ||
        !rows_hold_pixels(format, width, level_count, row_bytes))
        return nullptr;
    void *block = x_alloc(block_size(level_count));
    if (!block)
        return nullptr;
    return ::new (block) Image(space, format, width, height, level_count, data, row_bytes, release, argument);
}

Image::Image(DRColorSpaceRef space, uint32_t format, uint32_t width, uint32_t height, uint32_t level_count,
             void *data, const uint32_t *row_bytes, ImageReleaseCallback release, void *argument)
    : Texture(width, height, kept_space(space)), _level_count(level_count), _data_uses(1),
      _data(data), _release(release), _release_argument(argument), _source(nullptr), _tiled_views{}
{
    uint16_t image_flags = uint16_t(format << kImageFormatShift);
    if (format_is_opaque(format))
        image_flags |= kTextureOpaque;
    set_flags(this, image_flags);
    // The array lies right behind the object, in the room block_size added for it.
    std::copy(row_bytes, row_bytes + level_count, row_bytes_array());
    live_count_add(type_number, 1);
}

Image::~Image()
{
    if (_release)
        X::call_host("a render image's release callback", "the image is freed all the same",
                     [this] { _release(_data, _release_argument); });
    // The source owns the memory, so it is let go only after the release callback has run with the
    // pixels.
    if (_source)
        Object::unref(_source);
    live_count_add(type_number, -1);
}

void Image::finalize()
{
    for (std::atomic<TiledImage *> &slot : _tiled_views)
        if (TiledImage *view = slot.exchange(nullptr, std::memory_order_acq_rel))
            Object::unref(view);
    // Listeners still get a whole object here. release_data must come last, as it can free this.
    post_notification(kNotificationPixelsFinalized, this, nullptr, true);
    release_data();
}

void Image::release_data()
{
    if (_data_uses.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Worked out before the destructor runs, since _level_count may not be read afterwards.
    const size_t size = block_size(_level_count);
    this->~Image();
    x_free(this, size);
}

void Image::set_source(Object *source)
{
    // Taking the new reference first keeps the object alive when the same source is set again.
    if (source)
        Object::ref(source);
    if (_source)
        Object::unref(_source);
    _source = source;
}

uint32_t Image::level_width(uint32_t level) const
{
    return level_extent(width(), level);
}

uint32_t Image::level_height(uint32_t level) const
{
    return level_extent(height(), level);
}

uint8_t *Image::level_data(uint32_t level) const
{
    uint8_t *data = static_cast<uint8_t *>(_data);
    for (uint32_t l = 0; l < level; ++l)
        data += uint64_t(row_bytes(l)) * level_height(l);
    return data;
}

uint64_t Image::data_size() const
{
    // The last row counts without its padding. One level of 10 x 4 pixels of 4 bytes with 64-byte
    // rows spans 3 * 64 + 40 = 232 bytes, not 256.
    const uint32_t last = _level_count - 1;
    const uint64_t last_row = uint64_t(level_width(last)) * (pixel_format(format()).bits_per_pixel / 8);
    return uint64_t(level_data(last) - static_cast<uint8_t *>(_data)) +
           uint64_t(row_bytes(last)) * (level_height(last) - 1) + last_row;
}

void Image::visit(VisitCallback callback, void *context)
{
    if (_source)
        _source->visit(callback, context);
}

void Image::show(int, uint32_t)
{
    x_log("(image [%d %d] [%d] %s)", int(width()), int(height()), int(_level_count), pixel_format(format()).name);
}

bool Image::is_opaque() const
{
    const uint32_t f = format();
    return !(f <= 1 || (f >= 8 && f <= 13));
}

// Makes each view on first use and keeps it in its slot, whose reference finalize drops. The
// returned pointer carries no reference of its own, so the caller must hold on to the image while
// using it.
TiledTexture *Image::tiled_view(bool flipped)
{
    std::atomic<TiledImage *> &slot = _tiled_views[flipped ? 1 : 0];
    TiledImage *view = slot.load(std::memory_order_acquire);
    if (view)
        return view;
    TiledImage *made = TiledImage::new_view(this, flipped);
    if (!made)
        return nullptr;
    // A view a racing thread stored first wins; ours goes.
    if (slot.compare_exchange_strong(view, made, std::memory_order_acq_rel))
        return made;
    // The failed exchange has put the winner into view, so that is what gets returned.
    Object::unref(made);
    return view;
}

} // namespace Render
} // namespace TN
