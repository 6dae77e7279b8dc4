#ifndef ORELITH_OGL_SURFACE_CACHE_H
#define ORELITH_OGL_SURFACE_CACHE_H

// Rendered surfaces kept across frames by key (the rasterisation key of a layer or a transition
// side), within a budget of Context::kSurfaceBudget bytes, on a circular list with the oldest use
// first.
//
// Runs on the renderer's thread (frame and collect).

#include <cstdint>

namespace TN {
namespace OGL {

class Context;
struct Surface;

struct SurfaceCacheEntry {
    SurfaceCacheEntry *previous;
    SurfaceCacheEntry *next;
    Surface *surface;           // null, or one reference owned by the entry
    uint32_t key;
    uint32_t seed;              // update seed of the last lookup
};

// The entry of key (null for key 0), stamped with the current update's seed and moved to the
// most-recent end; a new entry without a surface when there was none.
SurfaceCacheEntry *lookup_cached_surface(Context *context, uint32_t key);
// Drops the entry's surface when the back end says its content was lost (purge hint level 0);
// true when a surface remains.
bool check_cached_surface(Context *context, SurfaceCacheEntry *entry);
// Stores surface (taking over the caller's reference) in place of the old one, which is released;
// the byte count follows (4 bytes a pixel). Storing the same surface changes nothing.
void set_cached_surface(Context *context, SurfaceCacheEntry *entry, Surface *surface);

// The cache step of a collect (seed = the update's seed): oldest first, entries unused for 4 seeds,
// and more while the cache holds more than the budget, are removed; the rest not used in this
// update get purge hint 1. A collect of everything empties the cache.
void collect_surface_cache(Context *context, uint32_t seed, bool everything);

} // namespace OGL
} // namespace TN

#endif
