// Render images made from graphics-library images: the pixels are shared when their layout is one
// the renderers take as it is, otherwise drawn into a private copy. One image per DRImage is cached
// until the DRImage is deallocated.

#include "render/images/image.h"

#include "geometry/bitmap-context.h"
#include "geometry/color.h"
#include "render/model/debug-flags.h"
#include "render/images/image-memory.h"
#include "render/images/mip-layout.h"
#include "geometry/pixel-format.h"
#include "x-hash.h"
#include "x-log.h"
#include "x-thread.h"

#include <Dravia/DRBlt.h>
#include <Dravia/DRContext.h>

#include <cstdio>
#include <mutex>

namespace TN {
namespace Render {

namespace {

// DRImage -> Image (one reference each), with its own lock word.
x_spin_lock_t cache_lock;
// Each entry owns one reference, taken by hand before it is stored and dropped by hand after it is
// removed or replaced. Lookups, insertions and removals hold cache_lock.
x_hash_table *cache;
std::once_flag cache_made;

// The entry has to go with its DRImage: the keys are DRImage pointers, and a later DRImage at the
// same address would otherwise be answered with this one's pixels.
void image_will_deallocate(DRNotificationCenterRef, void *, DRNotificationName, const void *object, const void *)
{
    Object *image;
    {
        X::SpinLockGuard guard(&cache_lock);
        image = static_cast<Object *>(x_hash_table_remove(cache, object));
    }
    // The table's reference is dropped outside the lock, since the last unref can finalise the
    // image and run release callbacks.
    if (image)
        Object::unref(image);
}

void make_cache()
{
    cache = x_hash_table_create(nullptr, nullptr, nullptr);
    DRNotificationCenterAddCallback(DRImageNotificationCenter(), nullptr, image_will_deallocate,
                                    kDRImageWillDeallocate, nullptr);
}

void log_copy(DRImageRef image, const char *reason)
{
    if (TNGetDebugFlags() & kDebugLogImageCopies)
        x_log("Tarnel: copied DRImageRef %p - %s\n", static_cast<void *>(image), reason);
}

// The format a DRImage's pixels have, or -1 with the reason they must be drawn instead.
struct Reading {
    int32_t format;
    const char *reason;
    char text[64];
};

bool any_mask(DRImageRef image)
{
    return DRImageGetMask(image) || DRImageGetMatte(image) || DRImageGetMaskingColors(image);
}

Reading bad_format(size_t bits_per_pixel, size_t bits_per_component, uint32_t info)
{
    Reading reading = {-1, nullptr, {}};
    std::snprintf(reading.text, sizeof reading.text, "bad image format (%d bpp, %d bpc, %d info)",
                  int(bits_per_pixel), int(bits_per_component), int(info));
    reading.reason = reading.text;
    return reading;
}

Reading read_mask(DRImageRef image, size_t bits_per_pixel, size_t bits_per_component, uint32_t info)
{
    // Only a decode array running from 1 to 0 lets the bytes serve unchanged as format 8. A
    // missing array is turned away like a different one, and the null test has to come before the
    // elements are read.
    const DRFloat *decode = DRImageGetDecode(image);
    if (!decode || decode[0] != 1 || decode[1] != 0)
        return {-1, "bad decode array", {}};
    if (any_mask(image))
        return {-1, "bad mask", {}};
    if (bits_per_pixel == 8 && bits_per_component == 8 && (info & kDRBitmapAlphaInfoMask) == kDRImageAlphaNone)
        return {8, nullptr, {}};
    return bad_format(bits_per_pixel, bits_per_component, info);
}

Reading read_rgb(DRImageRef image, size_t bits_per_pixel, size_t bits_per_component, uint32_t info)
{
    if (DRImageGetDecode(image) || any_mask(image))
        return {-1, "decode or mask", {}};
    const uint32_t alpha = info & kDRBitmapAlphaInfoMask, order = info & kDRBitmapByteOrderMask;
    if (bits_per_pixel == 16 && bits_per_component == 5 && alpha == kDRImageAlphaNoneSkipFirst)
        return {order == kDRBitmapByteOrder16Little ? 5 : 4, nullptr, {}};
    if (bits_per_pixel == 32 && bits_per_component == 8 &&
        (alpha == kDRImageAlphaPremultipliedFirst || alpha == kDRImageAlphaNoneSkipFirst)) {
        // The alpha kind picks the pair and the byte order the member: premultiplied first gives
        // 0, or 1 when 32-bit little-endian, and skipped first gives 2 or 3. A little-endian image
        // with skipped alpha is 2 + 1 = 3.
        const int32_t base = alpha == kDRImageAlphaPremultipliedFirst ? 0 : 2;
        return {base + (order == kDRBitmapByteOrder32Little ? 1 : 0), nullptr, {}};
    }
    return bad_format(bits_per_pixel, bits_per_component, info);
}

// Without a colour space the image is read as a mask and space plays no part. Otherwise the spaces
// must match before the layout matters, since sharing keeps the stored values and cannot convert
// them.
Reading read_format(DRImageRef image, DRColorSpaceRef space)
{
    const size_t bits_per_pixel = DRImageGetBitsPerPixel(image);
    const size_t bits_per_component = DRImageGetBitsPerComponent(image);
    const uint32_t info = DRImageGetBitmapInfo(image);
    DRColorSpaceRef source_space = DRImageGetColorSpace(image);
    if (!source_space)
        return read_mask(image, bits_per_pixel, bits_per_component, info);
    if (!color_spaces_match(source_space, space))
        return {-1, "needs color matching", {}};
    if (DRColorSpaceGetModel(source_space) != kDRColorSpaceModelRGB)
        return {-1, "non-RGB color model", {}};
    return read_rgb(image, bits_per_pixel, bits_per_component, info);
}

// Release callback of private copies. The argument is no real pointer but the counted size carried
// in one, which the byte counters need back when the block is freed.
void free_image_memory(void *data, void *allocated)
{
    image_memory_free(data, uint32_t(reinterpret_cast<uintptr_t>(allocated)));
}

// Shared pixels keep the data provider, whose byte pointer is given back when they go.
void release_provider_bytes(void *data, void *provider)
{
    auto *p = static_cast<DRDataProviderRef>(provider);
    DRDataProviderUngetBytePointer(p, data);
    DRDataProviderRelease(p);
}

// Counted memory for a private copy in the layout, or null.
uint8_t *allocate_copy(const MipLayout &layout, uint32_t *allocated)
{
    if (layout.size > SIZE_MAX)
        return nullptr;
    return static_cast<uint8_t *>(image_memory_allocate(size_t(layout.size), allocated));
}

// Takes the memory over in every case: on success the image's release callback frees it, on
// failure it is freed here, because new_image leaves the data with its caller. Callers must not
// touch data after a null.
Image *new_private_image(DRColorSpaceRef space, uint32_t format, uint8_t *data, uint32_t allocated,
                         const MipLayout &layout)
{
    Image *result = Image::new_image(space, format, layout.width[0], layout.height[0], layout.level_count, data,
                                     layout.row_bytes, free_image_memory,
                                     reinterpret_cast<void *>(uintptr_t(allocated)));
    if (!result)
        image_memory_free(data, allocated);
    else
        Object::set_flags(result, Image::kImagePrivateCopy);
    return result;
}

// The provider's pixels copied byte for byte into new memory with generated mip levels.
Image *copy_bytes(DRImageRef image, uint32_t format, const uint8_t *bytes, DRColorSpaceRef space)
{
    const size_t width = DRImageGetWidth(image), height = DRImageGetHeight(image);
    MipLayout layout;
    uint32_t allocated;
    uint8_t *data;
    // The order of the tests matters: the sides are checked before they are narrowed to 32 bits,
    // and layout.size is complete only once mip_layout has succeeded.
    if (width > UINT32_MAX || height > UINT32_MAX || !mip_layout(format, uint32_t(width), uint32_t(height), true, &layout) ||
        !(data = allocate_copy(layout, &allocated)))
        return nullptr;
    // Each row copies only its pixel bytes, as the two strides can differ. With 4-byte pixels, 10
    // wide, 40 bytes move per row while level 0 of the copy steps by 64.
    DRBlt_copyBytes(width * (pixel_format(format).bits_per_pixel / 8), height, bytes, data,
                    ptrdiff_t(DRImageGetBytesPerRow(image)), ptrdiff_t(layout.row_bytes[0]));
    generate_mip_levels(format, data, layout);
    return new_private_image(space, format, data, allocated, layout);
}

// An image over the provider's pixels where they lie; it gives the byte pointer back when it goes
// (at once when it cannot be made).
Image *share_bytes(DRImageRef image, uint32_t format, const uint8_t *bytes, DRColorSpaceRef space)
{
    DRDataProviderRef provider = DRImageGetDataProvider(image);
    const size_t width = DRImageGetWidth(image), height = DRImageGetHeight(image);
    const size_t row_bytes = DRImageGetBytesPerRow(image);
    if (width > UINT32_MAX || height > UINT32_MAX || row_bytes > UINT32_MAX) {
        DRDataProviderUngetBytePointer(provider, bytes);
        return nullptr;
    }
    const uint32_t rows[1] = {uint32_t(row_bytes)};
    // This reference belongs to the image and is dropped by release_provider_bytes. A failed
    // new_image does not run that callback, so the bytes and the reference are both given back
    // below.
    DRDataProviderRetain(provider);
    Image *result = Image::new_image(space, format, uint32_t(width), uint32_t(height), 1,
                                     const_cast<uint8_t *>(bytes), rows, release_provider_bytes, provider);
    if (!result) {
        DRDataProviderUngetBytePointer(provider, bytes);
        DRDataProviderRelease(provider);
    }
    return result;
}

// Draws the image into new memory of format 1, or 3 for an opaque image with a colour space.
Image *draw_copy(DRImageRef image, DRColorSpaceRef space, bool mipmap)
{
    DRColorSpaceRef source_space = DRImageGetColorSpace(image);
    const uint32_t alpha = DRImageGetAlphaInfo(image);
    const bool opaque = alpha == kDRImageAlphaNone || alpha == kDRImageAlphaNoneSkipLast ||
                        alpha == kDRImageAlphaNoneSkipFirst;
    // These are the two little-endian 32-bit formats of read_rgb: 1 with premultiplied alpha, 3
    // without. A mask has no colour space and gets 1 even when it reports no alpha.
    const uint32_t format = source_space && opaque ? 3 : 1;
    // Pixels that need no matching (and masks) are drawn in the device space, others into the space
    // asked for; without one that space too.
    DRColorSpaceRef target = space && source_space && !color_space_is_native(source_space)
                                 ? space
                                 : get_standard_color_space(kStandardDeviceRGB);

    const size_t width = DRImageGetWidth(image), height = DRImageGetHeight(image);
    MipLayout layout;
    uint32_t allocated;
    uint8_t *data;
    if (width > UINT32_MAX || height > UINT32_MAX ||
        !mip_layout(format, uint32_t(width), uint32_t(height), mipmap, &layout) ||
        !(data = allocate_copy(layout, &allocated)))
        return nullptr;
    DRContextRef context = acquire_bitmap_context(format, data, width, height, layout.row_bytes[0], target);
    if (!context) {
        image_memory_free(data, allocated);
        return nullptr;
    }
    // The memory comes from malloc with undefined contents, so the draw must replace the pixels;
    // blending would mix transparent areas with what was there.
    DRContextSetCompositeOperation(context, kDRCompositeCopy);
    DRContextDrawImage(context, DRRect{{0, 0}, {float(width), float(height)}}, image);
    release_bitmap_context(context);
    generate_mip_levels(format, data, layout);
    return new_private_image(target, format, data, allocated, layout);
}

// Falls back to drawing at each step that rules sharing out: unsuitable layout, non-native format,
// no byte pointer. After that the pixels are shared, or copied when mip levels are wanted, as
// these must follow level 0 in memory. A failed share or copy gives null without trying to draw.
Image *make_image(DRImageRef image, DRColorSpaceRef space, bool mipmap)
{
    const Reading reading = read_format(image, space);
    if (reading.format < 0) {
        log_copy(image, reading.reason);
        return draw_copy(image, space, mipmap);
    }
    const uint32_t format = uint32_t(reading.format);
    if (!pixel_format(format).is_native) {
        char reason[40];
        std::snprintf(reason, sizeof reason, "non-native format (%d)", int(format));
        log_copy(image, reason);
        return draw_copy(image, space, mipmap);
    }
    DRDataProviderRef provider = DRImageGetDataProvider(image);
    const auto *bytes = static_cast<const uint8_t *>(provider ? DRDataProviderGetBytePointer(provider) : nullptr);
    if (!bytes) {
        log_copy(image, "no data pointer");
        return draw_copy(image, space, mipmap);
    }
    // share_bytes takes over the byte pointer, on failure too, so it must not be given back here.
    // copy_bytes only reads through it, which leaves the return of the pointer to this function.
    if (!mipmap)
        return share_bytes(image, format, bytes, DRImageGetColorSpace(image));
    log_copy(image, "mipmap generation");
    Image *result = copy_bytes(image, format, bytes, DRImageGetColorSpace(image));
    DRDataProviderUngetBytePointer(provider, bytes);
    return result;
}

} // namespace

// A miss makes the image outside the lock, so two threads can make one for the same DRImage at
// once. The later one replaces the earlier in the table, and each caller keeps its own.
Image *Image::image_for_dr_image(DRImageRef image, DRColorSpaceRef space, bool mipmap)
{
    if (!image)
        return nullptr;
    std::call_once(cache_made, [] { make_cache(); });
    {
        X::SpinLockGuard guard(&cache_lock);
        auto *cached = static_cast<Image *>(x_hash_table_lookup(cache, image));
        // A mipmapped image also serves a request without mip levels, but not the other way round.
        // The reference is taken under the lock, while the table's own still keeps the image
        // alive; a null from ref counts as a miss.
        if (cached && (!mipmap || cached->has_flags(kImageMipmapped)) &&
            color_spaces_match(cached->color_space(), space))
            if (Object *result = Object::ref(cached))
                return static_cast<Image *>(result);
    }

    Image *made = make_image(image, space, mipmap);
    if (!made)
        return nullptr;
    // The flag records the request, not the result: an 8 x 8 image gets a single level, yet
    // without the flag each mipmap request would make it anew. It is set before the table can show
    // the image to other threads.
    if (mipmap)
        set_flags(made, kImageMipmapped);
    // The count of 1 from new_image goes to the caller, this second one to the table.
    Object::ref(made);
    Object *previous;
    {
        X::SpinLockGuard guard(&cache_lock);
        previous = static_cast<Object *>(x_hash_table_lookup(cache, image));
        x_hash_table_set(cache, image, made, false);
    }
    if (previous)
        Object::unref(previous);
    return made;
}

} // namespace Render
} // namespace TN
