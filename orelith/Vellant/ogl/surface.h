#ifndef ORELITH_OGL_SURFACE_H
#define ORELITH_OGL_SURFACE_H

// Offscreen surfaces as the shared renderer sees them: the target stack through which drawing is
// redirected, the free list that recycles released surfaces, the null surface and the pool hooks.
//
// Everything here runs on the renderer's thread during a frame or a collect.

#include "geometry/int-rect.h"

#include <cstdint>

namespace TN {
namespace OGL {

class Context;

// An offscreen drawing target. Back ends make and delete them (Context::new_surface,
// delete_surface) and keep their pixels behind this leading part. A surface's count is held by its
// users (an evaluation result, a cache entry, a ping-pong slot); at 0 it goes to the context's
// free-surface list to be aged and reused.
struct Surface {
    enum : uint32_t {
        kSurfaceCleared = 0x1,  // still transparent outside what is drawn: no outside clearing
    };

    IntRect rect;               // device pixels the surface covers
    int32_t count;
    uint32_t flags;
    uint32_t age;               // collects left on the free list
    Surface *next;              // free list link
    Surface *previous_target;   // the target below this one on the target stack
    // Set when pushed while never cleared: the back end clears the surface to transparent at its
    // next set_target, clears this flag and sets cleared.
    uint8_t needs_clear;
    uint8_t cleared;
};

// Makes surface the top of the target stack (nothing when it already is). Binding is lazy: drawing
// code calls bind_target, which calls set_target only when the top differs from the bound target.
void push_target(Context *context, Surface *surface);
// Removes the top; a top that still needs clearing is bound (and so cleared) first, so that its
// consumers never sample stale pixels.
void pop_target(Context *context);
// Binds the top of the target stack when it is not the bound target.
void bind_target(Context *context);
// Drops a use of the surface: at 0 it goes to the free list with age 4; when it is still the bound
// target, the top of the stack is bound first. Null is ignored.
void release_surface(Context *context, Surface *surface);

// The 1 x 1 transparent surface, made on first need, with one more reference for the caller; null
// when the back end cannot make it.
Surface *null_surface(Context *context);

// A pool entry: an idle pool surface (seed 0) may be taken again; age counts collects.
struct PoolSurface {
    PoolSurface *next;
    Surface *surface;
    uint32_t seed;              // update that took it, 0 when idle
    uint16_t age;
};
// Reuses an idle pool surface of at least width x height (through recycle_pool_surface) or asks the
// back end for a new one (new_pool_surface); null when it has none. Nothing calls this yet and no
// back end makes pool surfaces, so the pool stays empty.
Surface *take_pool_surface(Context *context, uint32_t width, uint32_t height);

// The surface steps of a collect, after the surface cache: the free list ages (with an update each
// surface's age goes down by 1, deleted at 0, purge hint 2 at 1 or 2; without one all are deleted),
// the null surface is deleted by a collect of everything, and pool entries age (seed cleared when
// not above reference_seed; removed at age 0 or by a collect of everything).
void collect_surfaces(Context *context, uint32_t reference_seed, bool everything);

} // namespace OGL
} // namespace TN

#endif
