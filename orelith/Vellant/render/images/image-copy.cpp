// Graphics-library images over the pixels of render images, kept per image while its content seed
// stays the same, and forgotten when the image is finalised.

#include "render/images/image.h"

#include "geometry/color.h"
#include "render/context/notification.h"
#include "geometry/pixel-format.h"
#include "x-hash.h"
#include "x-thread.h"

#include <mutex>

namespace TN {
namespace Render {

namespace {

struct CopyEntry {
    DRImageRef image;   // one reference
    uint32_t seed;      // the image's content seed when the copy was made
};

// Image -> CopyEntry, with its own lock word.
x_spin_lock_t copy_lock;
x_hash_table *copies;
std::once_flag copies_made;

void release_entry(CopyEntry *entry)
{
    if (!entry)
        return;
    DRImageRelease(entry->image);
    x_free(entry, sizeof(CopyEntry));
}

void image_finalized(void *object, void *, void *)
{
    CopyEntry *entry;
    {
        X::SpinLockGuard guard(&copy_lock);
        entry = static_cast<CopyEntry *>(x_hash_table_remove(copies, object));
    }
    release_entry(entry);
}

void make_copies()
{
    copies = x_hash_table_create(nullptr, nullptr, nullptr);
    add_observer(kNotificationPixelsFinalized, nullptr, image_finalized, &copies);
}

// The copy's provider holds one use of the image's pixels.
void provider_released(void *image, const void *, size_t)
{
    static_cast<Image *>(image)->release_data();
}

DRImageRef new_copy(Image *image)
{
    const uint64_t size = image->data_size();
    if (size > SIZE_MAX)
        return nullptr;
    image->retain_data();
    DRDataProviderRef provider = DRDataProviderCreateWithData(image, image->data(), size_t(size), provider_released);
    if (!provider) {
        image->release_data();
        return nullptr;
    }
    const PixelFormat &format = pixel_format(image->format());
    DRColorSpaceRef space = image->color_space() ? image->color_space() : get_standard_color_space(kStandardDisplayRGB);
    DRImageRef copy = DRImageCreate(image->width(), image->height(), format.bits_per_component, format.bits_per_pixel,
                                    image->row_bytes(0), space, format.bitmap_info, provider, nullptr, true,
                                    kDRRenderingIntentDefault);
    DRDataProviderRelease(provider);
    return copy;
}

} // namespace

DRImageRef Image::copy_dr_image()
{
    std::call_once(copies_made, [] { make_copies(); });
    CopyEntry *stale = nullptr;
    DRImageRef result = nullptr;
    {
        X::SpinLockGuard guard(&copy_lock);
        auto *entry = static_cast<CopyEntry *>(x_hash_table_lookup(copies, this));
        const uint32_t seed = content_seed();
        if (entry && entry->seed == seed)
            return DRImageRetain(entry->image);
        if (entry)
            stale = static_cast<CopyEntry *>(x_hash_table_remove(copies, this));
        if (DRImageRef copy = new_copy(this)) {
            auto *made = static_cast<CopyEntry *>(x_alloc(sizeof(CopyEntry)));
            *made = CopyEntry{copy, seed};
            x_hash_table_set(copies, this, made, false);
            result = DRImageRetain(copy);
        }
    }
    release_entry(stale);
    return result;
}

} // namespace Render
} // namespace TN
