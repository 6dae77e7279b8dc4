// Small images resampled for drawing, one per source image, dropped after 5 s without use.

#include "render/images/subimage-cache.h"

#include "geometry/bitmap-context.h"
#include "render/images/image-memory.h"
#include "render/images/image.h"
#include "render/context/notification.h"
#include "render/update/update.h"
#include "x-alloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TN {
namespace Render {

// Kept in _entries under the source's address. On leaving the table it is linked through next into
// _pending and freed later, outside the lock.
struct SubimageCache::Entry : X::Allocator0 {
    Image *image = nullptr;      // one reference, or null
    double last_use = 0;
    float rect[4] = {0, 0, 0, 0};
    Entry *next = nullptr;       // on the pending list
};

namespace {

constexpr uint32_t kSubimageBytesPerPixel = 4;

// The argument is not an address but the allocated size itself, which redraw packs into the
// pointer.
void subimage_memory_release(void *data, void *argument)
{
    image_memory_free(data, uint32_t(reinterpret_cast<uintptr_t>(argument)));
}

// The needed extent of a rectangle edge in whole pixels, or 0 when it is not a usable size.
uint32_t subimage_extent(float far_edge)
{
    // 100.2 gives 101; a NaN fails both comparisons and gives 0.
    const float e = std::ceil(far_edge);
    return e >= 1 && e <= float(SubimageCache::kMaxSide) ? uint32_t(e) : 0;
}

bool subimage_rect_usable(float x, float y, float w, float h)
{
    return std::isfinite(x) && std::isfinite(y) && x >= 0 && y >= 0 && w > 0 && h > 0;
}

} // namespace

void SubimageCache::init(SubimageReleaseCallback release, void *argument)
{
    _release_argument = argument;
    _release = release;
    _entries = x_hash_table_create(nullptr, nullptr, nullptr);
    _pending = nullptr;
    _oldest_use = HUGE_VAL;
    _lock = 0;
    // Registered last, since the handler uses the lock, table and pending list set above.
    add_observer(kNotificationPixelsFinalized, nullptr, source_finalized, this);
}

// Returns the cached image without adding a reference, or null when the request is unsuitable or
// drawing fails. The lock covers only the table and the use times. The entry outlives it because
// source_finalized merely moves entries to the pending list; collect and destroy free them, so
// neither may run during a lookup.
Image *SubimageCache::lookup(Image *source, float x, float y, float w, float h, const Update *update)
{
    if (source == nullptr || !subimage_rect_usable(x, y, w, h) || source->format() > 3)
        return nullptr;
    const uint32_t width = source->width(), height = source->height();
    // The extent is measured from 0 to the far edge: x = 10 and w = 90.5 need 101 pixels. Both
    // extents have to be smaller than the source.
    const uint32_t nw = subimage_extent(x + w), nh = subimage_extent(y + h);
    if (width > kMaxSide || height > kMaxSide || nw == 0 || nh == 0 || nw >= width || nh >= height)
        return nullptr;

    const double time = update != nullptr ? update->time() : 0;
    Entry *entry;
    {
        X::SpinLockGuard guard(&_lock);
        entry = static_cast<Entry *>(x_hash_table_lookup(_entries, source));
        if (entry == nullptr) {
            entry = new Entry;
            x_hash_table_set(_entries, source, entry, false);
        }
        // A lookup without an update brings time 0 and leaves an existing entry's time alone.
        // _oldest_use is only a lower bound: using the oldest entry again does not raise it until
        // the next sweep.
        entry->last_use = std::max(entry->last_use, time);
        _oldest_use = std::min(_oldest_use, entry->last_use);
    }
    const float wanted[4] = {x, y, w, h};
    bool same = entry->image != nullptr;
    for (int i = 0; i < 4 && same; ++i)
        same = std::fabs(entry->rect[i] - wanted[i]) < kSameRect;
    if (same)
        return entry->image;
    return redraw(entry, source, x, y, w, h);
}

Image *SubimageCache::redraw(Entry *entry, Image *source, float x, float y, float w, float h)
{
    const uint32_t nw = subimage_extent(x + w), nh = subimage_extent(y + h);
    // The smallest level still covering the needed size.
    uint32_t level = 0;
    // Needing 200 x 150 from square levels of 1024, 512, 256 and 128 stops at 256, since 128 is
    // too small.
    while (level + 1 < source->level_count() && source->level_width(level + 1) >= nw &&
           source->level_height(level + 1) >= nh)
        ++level;
    const uint32_t lw = source->level_width(level), lh = source->level_height(level);

    if (entry->image != nullptr)
        _release(_release_argument, entry->image);      // its pixels are about to change
    if (entry->image == nullptr || entry->image->width() != lw || entry->image->height() != lh) {
        if (Image *old = entry->image) {
            // Cleared first, so that the failure returns below leave an entry without an image and
            // the next lookup draws again.
            entry->image = nullptr;
            _release(_release_argument, old);
            Object::unref(old);
        }
        const uint32_t row_bytes = (kSubimageBytesPerPixel * lw + 31) & ~31u;
        uint32_t allocated = 0;
        void *memory = image_memory_allocate(size_t(row_bytes) * lh, &allocated);
        if (memory == nullptr)
            return nullptr;
        std::memset(memory, 0, size_t(row_bytes) * lh);
        entry->image = Image::new_image(source->color_space(), source->format(), lw, lh, 1, memory, &row_bytes,
                                        subimage_memory_release, reinterpret_cast<void *>(uintptr_t(allocated)));
        // The image that would have freed the memory was not made, so it is freed here.
        if (entry->image == nullptr) {
            image_memory_free(memory, allocated);
            return nullptr;
        }
    }

    Image *image = entry->image;
    const size_t row_bytes = image->row_bytes(0);
    uint8_t *base = static_cast<uint8_t *>(image->data());
    // The drawn area takes the last nh rows: with lh = 256 and nh = 150 it starts at row 106,
    // leaving row 105 for the repeated edge.
    uint8_t *first_row = base + size_t(lh - nh) * row_bytes;
    const DRRect rect = {{x, y}, {w, h}};
    if (!convert_pixels(source->format(), source->level_data(level), source->row_bytes(level), lw, lh, first_row,
                        row_bytes, rect, 0)) {
        entry->rect[2] = -1;    // never matches: the next lookup draws again
        return nullptr;
    }

    // Edge replication: the row before the drawn area repeats its first row, the column after it
    // its last column, and the corner between them the last pixel of the first row.
    const size_t last_column = size_t(nw - 1) * kSubimageBytesPerPixel;
    // With nh equal to lh there is no row before first_row, and the copy would write ahead of the
    // buffer.
    if (nh < lh)
        std::memcpy(first_row - row_bytes, first_row, size_t(nw) * kSubimageBytesPerPixel);
    if (nw < lw) {
        for (uint32_t row = 0; row < nh; ++row) {
            uint8_t *p = first_row + size_t(row) * row_bytes + last_column;
            std::memcpy(p + kSubimageBytesPerPixel, p, kSubimageBytesPerPixel);
        }
    }
    if (nh < lh && nw < lw)
        std::memcpy(first_row - row_bytes + last_column + kSubimageBytesPerPixel, first_row + last_column,
                    kSubimageBytesPerPixel);

    entry->rect[0] = x;
    entry->rect[1] = y;
    entry->rect[2] = w;
    entry->rect[3] = h;
    // The same image object can be handed out again with new pixels, so the seed has to show the
    // change.
    image->raise_content_seed();
    return image;
}

void SubimageCache::collect(const Update *update)
{
    Entry *dropped;
    {
        X::SpinLockGuard guard(&_lock);
        // At time 20 with a limit of 5 s, an oldest use of 12 starts a sweep that removes entries
        // last used before 15. Without an update only the pending list is emptied.
        if (update != nullptr && update->time() - kIdleSeconds > _oldest_use) {
            const double limit = update->time() - kIdleSeconds;
            _oldest_use = HUGE_VAL;
            struct Sweep {
                SubimageCache *cache;
                double limit;
            } sweep = {this, limit};
            x_hash_table_foreach_remove(
                _entries,
                [](void *, void *value, void *context) -> int {
                    auto *s = static_cast<Sweep *>(context);
                    auto *e = static_cast<Entry *>(value);
                    if (e->last_use < s->limit) {
                        // Only linked here: dropping an entry calls the release callback and
                        // unref, which are kept out of the spin lock that source_finalized also
                        // takes.
                        e->next = s->cache->_pending;
                        s->cache->_pending = e;
                        return 1;
                    }
                    s->cache->_oldest_use = std::min(s->cache->_oldest_use, e->last_use);
                    return 0;
                },
                &sweep);
        }
        dropped = _pending;
        _pending = nullptr;
    }
    while (Entry *e = dropped) {
        dropped = e->next;
        drop_entry(e);
    }
}

void SubimageCache::destroy()
{
    // The handler goes first, so that it is not left registered for a table that is about to be
    // freed.
    remove_observer(kNotificationPixelsFinalized, nullptr, source_finalized, this);
    Entry *dropped;
    {
        X::SpinLockGuard guard(&_lock);
        x_hash_table_foreach_remove(
            _entries,
            [](void *, void *value, void *context) -> int {
                auto *cache = static_cast<SubimageCache *>(context);
                auto *e = static_cast<Entry *>(value);
                e->next = cache->_pending;
                cache->_pending = e;
                return 1;
            },
            this);
        dropped = _pending;
        _pending = nullptr;
    }
    while (Entry *e = dropped) {
        dropped = e->next;
        drop_entry(e);
    }
    x_hash_table_free(_entries);
    _entries = nullptr;
}

uint32_t SubimageCache::entry_count()
{
    X::SpinLockGuard guard(&_lock);
    uint32_t count = 0;
    x_hash_table_foreach(
        _entries, [](void *, void *, void *context) { ++*static_cast<uint32_t *>(context); }, &count);
    // Pending entries count too, as they are not yet freed.
    for (Entry *e = _pending; e != nullptr; e = e->next)
        ++count;
    return count;
}

// The entry must already be off the table and the pending list, and the caller must not hold the
// lock.
void SubimageCache::drop_entry(Entry *entry)
{
    if (Image *image = entry->image) {
        entry->image = nullptr;
        _release(_release_argument, image);
        Object::unref(image);
    }
    delete entry;
}

void SubimageCache::source_finalized(void *object, void *context, void *)
{
    auto *cache = static_cast<SubimageCache *>(context);
    X::SpinLockGuard guard(&cache->_lock);
    if (cache->_entries == nullptr)
        return;
    // The address may be reused by a new object, which would then find this entry. Its image is
    // not released here; that waits for collect or destroy.
    if (auto *e = static_cast<Entry *>(x_hash_table_remove(cache->_entries, object))) {
        e->next = cache->_pending;
        cache->_pending = e;
    }
}

} // namespace Render
} // namespace TN
