// The target stack and the free-surface list of offscreen surfaces.

#include "ogl/ogl-surface.h"

#include "ogl/ogl-context.h"

namespace TN {
namespace OGL {

namespace {
// A released surface survives three collects and is deleted by the fourth, unless something takes
// it off the list first.
constexpr uint32_t kSurfaceFreeAge = 4;
}

void push_target(Context *context, Surface *surface)
{
    surface->previous_target = context->_target;
    context->_target = surface;
}

void pop_target(Context *context)
{
    // Popping an empty stack does nothing. Only the stack moves here; the bound target is left as
    // it was.
    if (Surface *top = context->_target) {
        context->_target = top->previous_target;
        top->previous_target = nullptr;
    }
}

void release_surface(Context *context, Surface *surface)
{
    if (surface == nullptr || --surface->count > 0)
        return;
    // pop_target leaves the device target bound, so a surface can reach count 0 while still bound.
    // It must be unbound before the list may delete it.
    if (context->_bound_target == surface) {
        context->set_target(context->_target);
        context->_bound_target = context->_target;
    }
    surface->age = kSurfaceFreeAge;
    surface->next = context->_free_surfaces;
    context->_free_surfaces = surface;
}

void age_surfaces(Context *context, bool everything)
{
    // link points at the pointer that leads to the current surface, so unlinking needs no special
    // case for the list head.
    for (Surface **link = &context->_free_surfaces; *link != nullptr;) {
        Surface *surface = *link;
        if (everything || surface->age <= 1) {
            *link = surface->next;
            context->delete_surface(surface);
        } else {
            --surface->age;
            link = &surface->next;
        }
    }
    if (everything && context->_null_surface != nullptr) {
        context->delete_surface(context->_null_surface);
        context->_null_surface = nullptr;
    }
}

} // namespace OGL
} // namespace TN
