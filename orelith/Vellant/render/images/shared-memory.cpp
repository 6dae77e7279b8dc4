/*
 * Creates blocks of zeroed memory, lends their pixels to graphics-library images and takes the
 * blocks down again. new_image sizes a block with ShmemImage::block_size and writes the header
 * that copy_dr_image later reads. Two counts work side by side: the object's references keep the
 * block alive, while the header's use_count tells that something still points into the pixels.
 */
#include "render/images/shared-memory.h"

#include "geometry/color.h"
#include "render/model/debug-counters.h"
#include "render/context/notification.h"
#include "geometry/pixel-format.h"
#include "x-log.h"

#include <cstdlib>
#include <new>

namespace TN {
namespace Render {

namespace {

void shmem_free_block(void *data, void *)
{
    std::free(data);
}

// From new_image a size of 0 means that block_size refused the format, a side or the level count.
void shmem_report_failure(uint64_t size)
{
    x_log("Tarnel: failed to allocate %ld bytes\n", long(size));
}

// The graphics-library image's provider holds one use of the pixels and one block reference.
void shmem_provider_released(void *block, const void *, size_t)
{
    auto *shmem = static_cast<Shmem *>(block);
    // The use count lies inside the block, so it is dropped first: the unref may free that memory.
    shmem->image()->use_count.fetch_sub(1, std::memory_order_acq_rel);
    Object::unref(shmem);
}

} // namespace

Shmem::Shmem(uint32_t size, void *data, uint16_t flags, ReleaseCallback release, void *argument)
    : _size(size), _data(data), _release(release), _release_argument(argument), _destroy_hook(nullptr),
      _destroy_argument(nullptr)
{
    set_flags(this, flags);
    live_count_add(type_number, 1);
}

Shmem::~Shmem()
{
    // The hook comes before the release callback, so it still finds the data in place.
    if (_destroy_hook)
        _destroy_hook(this, _destroy_argument);
    if (_release)
        _release(_data, _release_argument);
    if (has_flags(kShmemCounted) && !has_flags(kShmemKeepCounted))
        image_bytes_remove(_size);
    live_count_add(type_number, -1);
}

void Shmem::finalize()
{
    post_notification(kNotificationPixelsFinalized, this, nullptr, true);
    delete this;
}

Shmem *Shmem::new_shmem(uint64_t size)
{
    void *data = size <= kMaxSize ? std::calloc(1, size_t(size)) : nullptr;
    if (!data) {
        shmem_report_failure(size);
        return nullptr;
    }
    return new Shmem(uint32_t(size), data, kShmemCalloced, shmem_free_block, nullptr);
}

Shmem *Shmem::new_image(uint32_t format, uint32_t width, uint32_t height, uint32_t level_count)
{
    if (level_count == 0)
        level_count = 1;
    // With 4 bytes per pixel, 100 x 50 in one level needs rows of (400 + 31) & ~31 = 416 bytes, so
    // 32 + 416 * 50 = 20832 in total.
    const uint64_t size = ShmemImage::block_size(format, width, height, level_count);
    void *data = size && size <= kMaxSize ? std::calloc(1, size_t(size)) : nullptr;
    if (!data) {
        shmem_report_failure(size);
        return nullptr;
    }
    // calloc has already left use_count, seed and reserved at 0.
    auto *header = static_cast<ShmemImage *>(data);
    header->data_offset = ShmemImage::kDataOffset;
    header->format = format;
    header->width = width;
    header->height = height;
    header->level_count = level_count;
    // Balanced by image_bytes_remove in the destructor, unless kShmemKeepCounted has been set by
    // then.
    image_bytes_add(uint32_t(size));
    return new Shmem(uint32_t(size), data, kShmemCalloced | kShmemHoldsImage | kShmemCounted, shmem_free_block,
                     nullptr);
}

DRImageRef Shmem::copy_dr_image()
{
    ShmemImage *header = image();
    if (!header)
        return nullptr;
    const PixelFormat &format = pixel_format(header->format);
    // The reference and the use are taken before the provider exists, because its release callback
    // gives both back.
    Object::ref(this);
    header->use_count.fetch_add(1, std::memory_order_acq_rel);
    DRDataProviderRef provider =
        DRDataProviderCreateWithData(this, static_cast<uint8_t *>(_data) + header->data_offset,
                                     _size - header->data_offset, shmem_provider_released);
    // Without a provider the callback would not run later, so it is called by hand to undo the two
    // counts.
    if (!provider) {
        shmem_provider_released(this, nullptr, 0);
        return nullptr;
    }
    DRImageRef result = DRImageCreate(header->width, header->height, format.bits_per_component,
                                      format.bits_per_pixel, header->row_bytes(0),
                                      get_standard_color_space(kStandardDisplayRGB), format.bitmap_info, provider,
                                      nullptr, true, kDRRenderingIntentDefault);
    DRDataProviderRelease(provider);
    return result;
}

void Shmem::visit(VisitCallback callback, void *context)
{
    callback(this, context);
}

void Shmem::show(int, uint32_t)
{
    x_log("(shmem %lu bytes)", static_cast<unsigned long>(_size));
}

} // namespace Render
} // namespace TN
