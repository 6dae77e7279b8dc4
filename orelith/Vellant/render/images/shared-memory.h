#ifndef ORELITH_RENDER_IMAGES_SHARED_MEMORY_H
#define ORELITH_RENDER_IMAGES_SHARED_MEMORY_H

#include "render/model/object.h"

#include <Dravia/DRImage.h>
#include <Dravia/DRRegion.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace TN {
namespace Render {

// The header at the start of a shared-memory block that holds an image: eight little-endian 32-bit
// words that the client side (which draws the pixels) and the render side (which wraps them in
// images) both read, followed by every mipmap level, each half the one before and never below
// 1 x 1, rows from the top, row bytes (bytes per pixel x level width + 31) & ~31.
//
// The use count and seed change only atomically: images on the render thread and the client's
// drawing share them. The other words are written once, before the block is shared.
struct ShmemImage {
    enum : uint32_t { kDataOffset = 32 };

    std::atomic<uint32_t> use_count;   // images and graphics-library images pointing into the pixels
    std::atomic<uint32_t> seed;        // raised by the writer whenever the pixels change
    uint32_t reserved;
    uint32_t data_offset;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t level_count;

    uint32_t level_width(uint32_t level) const;
    uint32_t level_height(uint32_t level) const;
    uint32_t row_bytes(uint32_t level) const;
    // The level's first byte (level below level_count).
    uint8_t *level_data(uint32_t level);
    bool in_use() const { return use_count.load(std::memory_order_acquire) != 0; }

    // Bytes of a block holding such an image (header included), computed in 64 bits; 0 for an
    // unknown format, an empty side or no levels.
    static uint64_t block_size(uint32_t format, uint32_t width, uint32_t height, uint32_t level_count);

    // Copies the pixels of region (in level-0 pixels, y counted from the bottom row) from source to
    // destination in every level; upper levels take the region's rectangles rounded outwards. Does
    // nothing unless both have the same format and level count. Pixels outside a level are skipped.
    static void copy_region(ShmemImage *destination, ShmemImage *source, DRSRegionRef region);
    // Zeroes the region of every level as above, or every level whole without a region.
    static void clear_region(ShmemImage *image, DRSRegionRef region);
};

static_assert(sizeof(std::atomic<uint32_t>) == 4, "the header words are 32-bit");
static_assert(offsetof(ShmemImage, use_count) == 0, "shared header layout");
static_assert(offsetof(ShmemImage, seed) == 4, "shared header layout");
static_assert(offsetof(ShmemImage, reserved) == 8, "shared header layout");
static_assert(offsetof(ShmemImage, data_offset) == 12, "shared header layout");
static_assert(offsetof(ShmemImage, format) == 16, "shared header layout");
static_assert(offsetof(ShmemImage, width) == 20, "shared header layout");
static_assert(offsetof(ShmemImage, height) == 24, "shared header layout");
static_assert(offsetof(ShmemImage, level_count) == 28, "shared header layout");
static_assert(sizeof(ShmemImage) == ShmemImage::kDataOffset, "the pixels follow the header");

// A block of memory the client side writes and the render side reads without copying: the pixels
// of backing stores (holding a ShmemImage) and of client buffers registered with image queues.
//
// Lifetime: reference counted like every render object. When the last reference goes, notification
// 3 (kNotificationPixelsFinalized) is posted for the block (so caches keyed by it forget it), then
// the destroy hook runs, then the release callback with (data, release argument).
class Shmem : public Object, public ObjectType<kTypeShmem>, public X::Allocator {
public:
    enum : uint16_t {
        kShmemKeepCounted = 0x4,   // set by the owner: the counted size stays in the image byte counters
        kShmemHoldsImage = 0x8,    // the block starts with a ShmemImage
        kShmemCalloced = 0x10,     // the block came from calloc and goes back with free
        kShmemCounted = 0x20,      // the size is counted in the image byte counters
    };
    // Blocks above this size are refused, as any size the 32-bit size word cannot hold.
    static constexpr uint64_t kMaxSize = 0x7fffffff;

    typedef void (*ReleaseCallback)(void *data, void *argument);
    typedef void (*DestroyHook)(Shmem *block, void *argument);

    // A block over data of size bytes, count 1; flags are ORed into the header. release (may be
    // null) runs with (data, argument) at destruction; the caller keeps the memory otherwise.
    Shmem(uint32_t size, void *data, uint16_t flags, ReleaseCallback release, void *argument);

    // size zeroed bytes from calloc, released with free; null (after the line "Tarnel: failed to
    // allocate %ld bytes") when they cannot be had or size is above kMaxSize.
    static Shmem *new_shmem(uint64_t size);
    // A zero-filled block holding a ShmemImage of the format, size and level count (0 taken as 1),
    // counted in the image byte counters. Null (with the same line, naming the whole size) when
    // the size is above kMaxSize, memory is short, or the format or a side is not usable.
    static Shmem *new_image(uint32_t format, uint32_t width, uint32_t height, uint32_t level_count);

    uint32_t size() const { return _size; }
    void *data() const { return _data; }
    // The image header, or null when the block holds none.
    ShmemImage *image() const
    {
        return has_flags(kShmemHoldsImage) ? static_cast<ShmemImage *>(_data) : nullptr;
    }

    // Set by the owner before the block is shared.
    void set_destroy_hook(DestroyHook hook, void *argument)
    {
        _destroy_hook = hook;
        _destroy_argument = argument;
    }

    // A graphics-library image over level 0 of the block's image, retained for the caller; it holds
    // a use of the pixels and a reference to the block while it lives. Null without an image.
    DRImageRef copy_dr_image();

    void finalize() override;
    uint32_t type() const override { return type_number; }
    void visit(VisitCallback callback, void *context) override;
    void show(int level, uint32_t flags) override;

private:
    ~Shmem() override;

    uint32_t _size;
    void *_data;
    ReleaseCallback _release;
    void *_release_argument;
    DestroyHook _destroy_hook;
    void *_destroy_argument;
};

} // namespace Render
} // namespace TN

#endif
