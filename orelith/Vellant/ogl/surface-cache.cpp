// The surface cache: rendered surfaces kept by key, aged by update seeds within a byte budget.

#include "ogl/surface-cache.h"

#include "ogl/context.h"
#include "ogl/surface.h"
#include "render/update/update.h"
#include "x-alloc.h"

namespace TN {
namespace OGL {

namespace SurfaceCache {

// Keeps rendered surfaces by key on a circular list whose head is the oldest use and whose
// head->previous is the newest. A lookup restamps an entry and moves it to the newest end, so a
// collect can work from the head and stop at the first entry worth keeping. The context's byte
// count moves with each surface stored in or dropped from an entry, and the budget test relies on
// it.
constexpr uint32_t kUnusedSeeds = 4;

uint64_t bytes_of(const Surface *s)
{
    // Widening to 64 bits before multiplying keeps large sizes from wrapping; 100 x 50 pixels
    // count as 20000 bytes.
    return s == nullptr ? 0 : 4 * uint64_t(uint32_t(s->rect.width)) * uint64_t(uint32_t(s->rect.height));
}

uint32_t current_seed(const Context *c)
{
    return c->_update != nullptr ? c->_update->seed() : 0;
}

void unlink(Context *c, SurfaceCacheEntry *e)
{
    // An entry that links to itself is the last one, so the list becomes empty.
    if (e->next == e) {
        c->_surface_cache = nullptr;
    } else {
        e->previous->next = e->next;
        e->next->previous = e->previous;
        if (c->_surface_cache == e)
            c->_surface_cache = e->next;
    }
    e->previous = e->next = e;
}

// Appends at the most-recent end (just before the oldest).
void append(Context *c, SurfaceCacheEntry *e)
{
    SurfaceCacheEntry *head = c->_surface_cache;
    if (head == nullptr) {
        e->previous = e->next = e;
        c->_surface_cache = e;
        return;
    }
    e->previous = head->previous;
    e->next = head;
    head->previous->next = e;
    head->previous = e;
}

void drop_surface(Context *c, SurfaceCacheEntry *e)
{
    if (e->surface == nullptr)
        return;
    // The size is read from the surface's rectangle, so the bytes come off while the entry still
    // holds its reference.
    c->_surface_cache_bytes -= bytes_of(e->surface);
    release_surface(c, e->surface);
    e->surface = nullptr;
}

} // namespace SurfaceCache

SurfaceCacheEntry *lookup_cached_surface(Context *c, uint32_t key)
{
    using namespace SurfaceCache;
    if (key == 0)
        return nullptr;
    SurfaceCacheEntry *found = nullptr;
    if (SurfaceCacheEntry *head = c->_surface_cache) {
        SurfaceCacheEntry *e = head;
        do {
            if (e->key == key) {
                found = e;
                break;
            }
            e = e->next;
        } while (e != head);
    }
    if (found != nullptr) {
        unlink(c, found);
    } else {
        found = static_cast<SurfaceCacheEntry *>(x_calloc(sizeof(SurfaceCacheEntry)));
        found->key = key;
    }
    found->seed = current_seed(c);
    append(c, found);
    return found;
}

bool check_cached_surface(Context *c, SurfaceCacheEntry *e)
{
    if (e->surface != nullptr && !c->surface_purge_hint(e->surface, 0))
        SurfaceCache::drop_surface(c, e);
    return e->surface != nullptr;
}

void set_cached_surface(Context *c, SurfaceCacheEntry *e, Surface *surface)
{
    // Without this test the drop below could put on the free list the very surface being stored.
    if (e->surface == surface)
        return;
    SurfaceCache::drop_surface(c, e);
    e->surface = surface;
    c->_surface_cache_bytes += SurfaceCache::bytes_of(surface);
}

void collect_surface_cache(Context *c, uint32_t seed, bool everything)
{
    using namespace SurfaceCache;
    while (SurfaceCacheEntry *e = c->_surface_cache) {
        // With seed 10, an entry stamped 6 is not recent (6 + 4 > 10 is false) and goes, while one
        // stamped 7 stays if the budget allows. The 64-bit sum cannot wrap.
        const bool recent = uint64_t(e->seed) + kUnusedSeeds > uint64_t(seed);
        if (!everything && recent && c->_surface_cache_bytes <= c->_surface_budget)
            break;
        unlink(c, e);
        drop_surface(c, e);
        x_free(e, sizeof(SurfaceCacheEntry));
    }
    if (SurfaceCacheEntry *head = c->_surface_cache) {
        SurfaceCacheEntry *e = head;
        do {
            if (e->seed < seed && e->surface != nullptr)
                c->surface_purge_hint(e->surface, 1);
            e = e->next;
        } while (e != head);
    }
}

} // namespace OGL
} // namespace TN
