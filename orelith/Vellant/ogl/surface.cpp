// The target stack, the free-surface list, the null surface and the pool of offscreen surfaces.

#include "ogl/surface.h"

#include "ogl/context.h"
#include "render/update/update.h"
#include "x-alloc.h"

namespace TN {
namespace OGL {

namespace SurfaceList {

// Redirects drawing to offscreen surfaces and recycles them. Pushed surfaces form a stack through
// previous_target, while _bound_target records what the back end last bound, and the two may
// differ until a bind. A surface whose count reaches 0 moves to the free list, where each collect
// ages it until it is deleted. Pool surfaces stay on their own list and are marked idle there by a
// collect.
constexpr uint32_t kFreeAge = 4;
constexpr uint16_t kPoolAge = 4;

} // namespace SurfaceList

void push_target(Context *c, Surface *surface)
{
    // Pushing the current top again would make previous_target point to itself, and popping would
    // never get below it. The single link also means a surface can be on the stack only once.
    if (surface == nullptr || c->_target == surface)
        return;
    if (!surface->cleared)
        surface->needs_clear = 1;
    surface->previous_target = c->_target;
    c->_target = surface;
}

void pop_target(Context *c)
{
    Surface *top = c->_target;
    if (top == nullptr)
        return;
    if (top->needs_clear && c->_bound_target != top) {
        c->set_target(top);
        c->_bound_target = top;
    }
    c->_target = top->previous_target;
    top->previous_target = nullptr;
}

void bind_target(Context *c)
{
    if (c->_bound_target != c->_target) {
        c->set_target(c->_target);
        c->_bound_target = c->_target;
    }
}

void release_surface(Context *c, Surface *surface)
{
    if (surface == nullptr || --surface->count > 0)
        return;
    // A released surface may still be bound after its pop, since popping does not rebind the one
    // below; the back end must leave it before it is aged and deleted.
    if (c->_bound_target == surface && c->_target != surface) {
        c->set_target(c->_target);
        c->_bound_target = c->_target;
    }
    surface->age = SurfaceList::kFreeAge;
    surface->next = c->_free_surfaces;
    c->_free_surfaces = surface;
}

Surface *null_surface(Context *c)
{
    if (c->_null_surface == nullptr) {
        c->_null_surface = c->new_null_surface();
        if (c->_null_surface == nullptr)
            return nullptr;
        c->_null_surface->count = 1;    // the context's own, kept until a collect of everything
    }
    // The first caller sees a count of 2, so balanced releases stop at 1 and this surface stays
    // off the free list.
    ++c->_null_surface->count;
    return c->_null_surface;
}

Surface *take_pool_surface(Context *c, uint32_t width, uint32_t height)
{
    const uint32_t seed = c->_update != nullptr ? c->_update->seed() : 0;
    for (PoolSurface *p = c->_pool_surfaces; p != nullptr; p = p->next) {
        const IntRect &r = p->surface->rect;
        if (p->seed == 0 && uint32_t(r.width) >= width && uint32_t(r.height) >= height) {
            c->recycle_pool_surface(p->surface);
            p->seed = seed;
            p->age = SurfaceList::kPoolAge;
            return p->surface;
        }
    }
    Surface *s = c->new_pool_surface(width, height);
    if (s == nullptr)
        return nullptr;
    auto *p = static_cast<PoolSurface *>(x_calloc(sizeof(PoolSurface)));
    p->surface = s;
    p->seed = seed;
    p->age = SurfaceList::kPoolAge;
    p->next = c->_pool_surfaces;
    c->_pool_surfaces = p;
    return s;
}

void collect_surfaces(Context *c, uint32_t r, bool everything)
{
    for (Surface **link = &c->_free_surfaces; *link != nullptr;) {
        Surface *s = *link;
        // A surface released at age 4 drops to 3, then to 2 and 1 with a purge hint each time, and
        // is deleted by the fourth collect.
        if (everything || s->age <= 1) {
            *link = s->next;
            c->delete_surface(s);
            continue;
        }
        if (--s->age <= 2)
            c->surface_purge_hint(s, 2);
        link = &s->next;
    }
    if (everything && c->_null_surface != nullptr) {
        c->delete_surface(c->_null_surface);
        c->_null_surface = nullptr;
    }
    for (PoolSurface **link = &c->_pool_surfaces; *link != nullptr;) {
        PoolSurface *p = *link;
        if (!everything) {
            --p->age;
            // A take stamped with the reference seed or an earlier one is over, so the entry may
            // be taken again.
            if (p->seed != 0 && p->seed <= r)
                p->seed = 0;
        }
        if (everything || p->age == 0) {
            *link = p->next;
            c->delete_pool_surface(p->surface);
            x_free(p, sizeof(PoolSurface));
            continue;
        }
        link = &p->next;
    }
}

} // namespace OGL
} // namespace TN
