#ifndef ORELITH_RENDER_IMAGES_SUBIMAGE_CACHE_H
#define ORELITH_RENDER_IMAGES_SUBIMAGE_CACHE_H

// Small images resampled for drawing: when a renderer draws a small image minified, or only part of
// it, it draws from a separate Image holding the resampled pixels, padded by one replicated row and
// column so that texture filtering at its edges does not pick up whatever lies beyond. The cache
// keeps one such Image per source image, reuses it while the requested placement stays the same,
// and lets the renderer release its own resources for an Image before the cache drops it.
//
// Threads: lookup and collect run on the renderer's thread. Finalising a source image (on any
// thread) only queues its entry under the cache's spin lock; the release callback runs only on the
// thread that calls collect or destroy, never with the lock held.

#include "x-hash.h"
#include "x-thread.h"

#include <cstdint>

namespace TN {
namespace Render {

class Image;
class Update;

// Called for every Image the cache drops (and before one is redrawn), while it is still alive.
typedef void (*SubimageReleaseCallback)(void *argument, Image *image);

class SubimageCache {
public:
    enum : uint32_t {
        kMaxSide = 256,     // only sources up to 256 x 256 are cached
    };
    static constexpr double kIdleSeconds = 5;     // an entry unused this long goes at the next collect
    static constexpr float kSameRect = 0.001f;     // a rectangle this close to the stored one is reused

    // Storage may be zero-filled or garbage; sets every field and starts observing finalised images.
    void init(SubimageReleaseCallback release, void *argument);

    // The source's level drawn scaled into the rectangle (x, y, w, h) of a new image, in pixels of
    // that image counted from its bottom-left corner (the destination of TN::convert_pixels), or null
    // when the cache does not apply: the source is not 32 bits per pixel, is larger than 256 x 256,
    // or the rectangle reaches its full width or height (nw = ceil(x + w) >= W, likewise for y), or
    // the rectangle has a negative or non-finite origin or a size that is not positive (drawing it
    // would write outside the image). The result has the size of the smallest level of the source
    // still covering nw x nh; the rectangle lands in its first nw columns of its last nh buffer rows,
    // and the row before and the column after that area repeat its edge pixels. The result belongs
    // to the cache (no reference for the caller) and lives at least until the next collect. An
    // unchanged rectangle (within 0.001) returns the same image untouched; a changed one redraws it
    // and raises its content seed. update gives the time of use (0 when null).
    Image *lookup(Image *source, float x, float y, float w, float h, const Update *update);

    // Drops the entries unused for more than 5 s before the update's time (none when update is null)
    // and the queued ones of finalised sources, each image through the release callback first.
    void collect(const Update *update);

    // Stops observing and drops every entry, through the release callback.
    void destroy();

    // Entries held (queued ones included), for tests and statistics.
    uint32_t entry_count();

private:
    struct Entry;

    static void source_finalized(void *object, void *context, void *value);
    // Hands the entry's image to the callback, releases it and frees the entry.
    void drop_entry(Entry *entry);
    Image *redraw(Entry *entry, Image *source, float x, float y, float w, float h);

    void *_release_argument;
    SubimageReleaseCallback _release;
    x_hash_table *_entries;      // source Image -> Entry
    Entry *_pending;             // dropped entries waiting for collect
    double _oldest_use;          // HUGE_VAL when no entry counts
    x_spin_lock_t _lock;
};

} // namespace Render
} // namespace TN

#endif
