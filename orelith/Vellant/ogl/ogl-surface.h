#ifndef ORELITH_OGL_SURFACE_H
#define ORELITH_OGL_SURFACE_H

#include "geometry/int-rect.h"

#include <cstdint>

namespace TN {
namespace OGL {

class Context;

// An offscreen drawing target. Back ends make and delete them (Context::new_surface,
// delete_surface) and keep their pixels behind this header. A surface's count is held by its users;
// at 0 it goes to the context's free-surface list to be aged and reused.
struct Surface {
    enum : uint32_t {
        kSurfaceCleared = 0x1,  // already transparent outside what is drawn: no outside clearing
    };

    IntRect rect;               // device pixels the surface covers
    int32_t count;
    uint32_t flags;
    uint32_t age;               // frames left on the free list
    Surface *next;              // free list or target stack link
    Surface *previous_target;   // the target below this one on the target stack
};

// Makes surface the current target, remembering the one before.
void push_target(Context *context, Surface *surface);
// Returns to the target before the last push.
void pop_target(Context *context);
// Drops a use of the surface: at 0 it goes to the free list with age 4; when it is still the bound
// target, the target on top of the stack is bound first.
void release_surface(Context *context, Surface *surface);

// Ages the free surfaces at the end of a collect: each collect lowers a surface's age and deletes it
// at 0; a collect of everything deletes them all and the null surface.
void age_surfaces(Context *context, bool everything);

} // namespace OGL
} // namespace TN

#endif
