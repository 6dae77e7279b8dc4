// The pixels of a shared-memory image: level layout, region copies and clears, and render images
// over them.

#include "render/images/image.h"
#include "geometry/pixel-format.h"
#include "render/images/shared-memory.h"

#include <Dravia/DRBlt.h>

#include <algorithm>
#include <cmath>

namespace TN {
namespace Render {

namespace {

uint32_t shmem_level_extent(uint32_t full, uint32_t level)
{
    return std::max<uint32_t>(level < 32 ? full >> level : 0, 1);
}

// A rectangle of whole pixels in one level, from x0, y0 up to (not including) x1, y1.
struct ShmemSpan {
    int64_t x0, y0, x1, y1;
};

// The level's pixels covered by a level-0 rectangle: unchanged at level 0, rounded outwards above,
// then clipped to the level.
ShmemSpan shmem_level_span(const DRRect &rect, uint32_t level, uint32_t width, uint32_t height)
{
    const int64_t x = int64_t(std::floor(rect.origin.x));
    const int64_t y = int64_t(std::floor(rect.origin.y));
    const int64_t right = int64_t(std::ceil(double(rect.origin.x) + rect.size.width));
    const int64_t top = int64_t(std::ceil(double(rect.origin.y) + rect.size.height));
    const int64_t round = (int64_t(1) << level) - 1;
    ShmemSpan span = {x >> level, y >> level, (right + round) >> level, (top + round) >> level};
    span.x0 = std::max<int64_t>(span.x0, 0);
    span.y0 = std::max<int64_t>(span.y0, 0);
    span.x1 = std::min<int64_t>(span.x1, width);
    span.y1 = std::min<int64_t>(span.y1, height);
    return span;
}

// Calls visit(span, level) for every rectangle of the region in every level of image.
template <class Visit>
void shmem_each_span(ShmemImage *image, DRSRegionRef region, Visit visit)
{
    DRSRegionEnumeratorRef rects = DRSRegionEnumerator(region);
    if (!rects)
        return;
    while (const DRRect *rect = DRSNextRect(rects)) {
        for (uint32_t level = 0; level < image->level_count; ++level) {
            const ShmemSpan span = shmem_level_span(*rect, level, image->level_width(level), image->level_height(level));
            if (span.x0 < span.x1 && span.y0 < span.y1)
                visit(span, level);
        }
    }
    DRSReleaseRegionEnumerator(rects);
}

// Rows are counted from the bottom: row y0 of a span is the level's last row in memory.
uint8_t *shmem_span_start(ShmemImage *image, uint32_t level, const ShmemSpan &span)
{
    const uint64_t bytes_per_pixel = pixel_format(image->format).bits_per_pixel / 8;
    const uint64_t row = image->level_height(level) - 1 - uint64_t(span.y0);
    return image->level_data(level) + row * image->row_bytes(level) + uint64_t(span.x0) * bytes_per_pixel;
}

size_t shmem_span_bytes(const ShmemImage *image, const ShmemSpan &span)
{
    return size_t(span.x1 - span.x0) * (pixel_format(image->format).bits_per_pixel / 8);
}

// The use of the pixels an image over the block holds.
void shmem_image_released(void *, void *header)
{
    static_cast<ShmemImage *>(header)->use_count.fetch_sub(1, std::memory_order_acq_rel);
}

} // namespace

uint32_t ShmemImage::level_width(uint32_t level) const
{
    return shmem_level_extent(width, level);
}

uint32_t ShmemImage::level_height(uint32_t level) const
{
    return shmem_level_extent(height, level);
}

uint32_t ShmemImage::row_bytes(uint32_t level) const
{
    return uint32_t(pixel_format_rowbytes(format, level_width(level)));
}

uint8_t *ShmemImage::level_data(uint32_t level)
{
    uint8_t *data = reinterpret_cast<uint8_t *>(this) + data_offset;
    for (uint32_t l = 0; l < level; ++l)
        data += uint64_t(row_bytes(l)) * level_height(l);
    return data;
}

uint64_t ShmemImage::block_size(uint32_t format, uint32_t width, uint32_t height, uint32_t level_count)
{
    if (pixel_format(format).bits_per_pixel == 0 || width == 0 || height == 0 || level_count == 0 ||
        level_count > Image::kMaxLevels)
        return 0;
    uint64_t total = kDataOffset;
    for (uint32_t level = 0; level < level_count; ++level)
        total += uint64_t(pixel_format_rowbytes(format, shmem_level_extent(width, level))) *
                 shmem_level_extent(height, level);
    return total;
}

void ShmemImage::copy_region(ShmemImage *destination, ShmemImage *source, DRSRegionRef region)
{
    if (destination->format != source->format || destination->level_count != source->level_count ||
        DRSRegionIsEmpty(region))
        return;
    // Both sides are clipped to the smaller of the two, so neither is read or written past its end.
    shmem_each_span(destination, region, [&](ShmemSpan span, uint32_t level) {
        span.x1 = std::min<int64_t>(span.x1, source->level_width(level));
        span.y1 = std::min<int64_t>(span.y1, source->level_height(level));
        if (span.x0 >= span.x1 || span.y0 >= span.y1)
            return;
        DRBlt_copyBytes(shmem_span_bytes(destination, span), size_t(span.y1 - span.y0),
                        shmem_span_start(source, level, span), shmem_span_start(destination, level, span),
                        -ptrdiff_t(source->row_bytes(level)), -ptrdiff_t(destination->row_bytes(level)));
    });
}

void ShmemImage::clear_region(ShmemImage *image, DRSRegionRef region)
{
    if (!region) {
        for (uint32_t level = 0; level < image->level_count; ++level)
            DRBlt_fillBytes(image->row_bytes(level), image->level_height(level), 0, image->level_data(level),
                            image->row_bytes(level));
        return;
    }
    shmem_each_span(image, region, [&](const ShmemSpan &span, uint32_t level) {
        DRBlt_fillBytes(shmem_span_bytes(image, span), size_t(span.y1 - span.y0), 0,
                        shmem_span_start(image, level, span), -ptrdiff_t(image->row_bytes(level)));
    });
}

Image *Image::new_with_shmem(Shmem *block, DRColorSpaceRef space)
{
    ShmemImage *header = block ? block->image() : nullptr;
    if (!header)
        return nullptr;
    uint32_t rows[kMaxLevels];
    const uint32_t levels = std::min<uint32_t>(header->level_count, kMaxLevels);
    for (uint32_t level = 0; level < levels; ++level)
        rows[level] = header->row_bytes(level);
    Image *image = new_image(space, header->format, header->width, header->height, levels,
                             reinterpret_cast<uint8_t *>(header) + header->data_offset, rows, shmem_image_released,
                             header);
    if (!image)
        return nullptr;
    header->use_count.fetch_add(1, std::memory_order_acq_rel);
    image->set_source(block);
    image->set_content_seed(header->seed.load(std::memory_order_acquire));
    return image;
}

Image *Image::new_with_shmem_source(DRColorSpaceRef space, Object *source, uint32_t format, uint32_t width,
                                    uint32_t height, uint32_t row_bytes)
{
    if (!source || source->type() != kTypeShmem)
        return nullptr;
    auto *block = static_cast<Shmem *>(source);
    if (block->image())
        return new_with_shmem(block, space);
    // The rows must lie inside the block: the last row up to its last pixel.
    const uint64_t bytes_per_pixel = pixel_format(format).bits_per_pixel / 8;
    if (height == 0 || uint64_t(row_bytes) * (height - 1) + uint64_t(width) * bytes_per_pixel > block->size())
        return nullptr;
    Image *image = new_image(space, format, width, height, 1, block->data(), &row_bytes, nullptr, nullptr);
    if (image)
        image->set_source(block);
    return image;
}

} // namespace Render
} // namespace TN
