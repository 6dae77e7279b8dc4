// The renderer exports: thin calls into TN::OGL::Context.

#include <Orelith/TNRenderOGL.h>

#include "ogl/context.h"
#include "ogl/backends.h"
#include "render/update/update.h"
#include "x-callback.h"
#include "x-guard.h"
#include "x-stack.h"

using TN::OGL::Context;
using TN::Render::Update;

namespace {

// The opaque handle is the Context's own address, so this cast is the whole conversion. It pairs
// with the casts in the two create functions, which must go on handing out a Context pointer and
// nothing wrapped around it.
Context *renderer_of(TNRenderOGLRef renderer)
{
    return reinterpret_cast<Context *>(renderer);
}

Update *renderer_update_of(TNRenderUpdateRef update)
{
    return reinterpret_cast<Update *>(update);
}

TNRenderOGLRef renderer_create_dx9(void *device, void *argument)
{
    return reinterpret_cast<TNRenderOGLRef>(TN::OGL::new_dx9_context(device, argument));
}

TNRenderOGLRef renderer_create_software(void *device, void *argument)
{
    return reinterpret_cast<TNRenderOGLRef>(TN::OGL::new_software_context(device, argument));
}

} // namespace

// A caller picks its back end by passing one of these two tables to TNRenderOGLNew; the create
// entry is the only one read there.
const TNRenderCallbacks kTNRenderDX9Callbacks = {renderer_create_dx9};
const TNRenderCallbacks kTNRenderSoftwareCallbacks = {renderer_create_software};

TNRenderOGLRef TNRenderOGLNew_(const TNRenderCallbacks *callbacks, void *device, void *argument, uint32_t flags)
{
    // The null reference passed to guard has the same type as the body's result, so both lambdas
    // return one type.
    return X::guard(TNRenderOGLRef(nullptr), [&] {
        return x_stack_enter_with_room([&] {
            TNRenderOGLRef renderer = X::call_host("a renderer's create function", "no renderer is made",
                                                   TNRenderOGLRef(nullptr),
                                                   [&] { return callbacks->create(device, argument); });
            // The create function may give null. Flags are set only on a real context, and null
            // goes back to the caller as it is.
            if (renderer != nullptr)
                renderer_of(renderer)->set_feature_flags(flags);
            return renderer;
        });
    });
}

TNRenderOGLRef TNRenderOGLNew(const TNRenderCallbacks *callbacks, void *device, uint32_t flags)
{
    return TNRenderOGLNew_(callbacks, device, nullptr, flags);
}

void TNRenderOGLDestroy(TNRenderOGLRef renderer)
{
    X::guard([&] {
        x_stack_enter_with_room([&] {
            Context *context = renderer_of(renderer);
            // The purge needs a live context, so it comes before the delete. The handle dangles
            // once this returns.
            context->purge();
            delete context;
        });
    });
}

void TNRenderOGLRender(TNRenderOGLRef renderer, TNRenderUpdateRef update)
{
    X::guard([&] { x_stack_enter_with_room([&] { renderer_of(renderer)->render(renderer_update_of(update)); }); });
}

void TNRenderOGLCollect(TNRenderOGLRef renderer, TNRenderUpdateRef update)
{
    X::guard([&] { x_stack_enter_with_room([&] { renderer_of(renderer)->collect(renderer_update_of(update)); }); });
}

void TNRenderOGLPurge(TNRenderOGLRef renderer)
{
    X::guard([&] { x_stack_enter_with_room([&] { renderer_of(renderer)->purge(); }); });
}

void *TNRenderOGLGetGLContext(TNRenderOGLRef renderer)
{
    // This reads the same field that TNRenderOGLSetGLContext replaces. It is whatever device
    // pointer the back end holds, passed back untyped.
    return renderer_of(renderer)->_device;
}

void TNRenderOGLSetGLContext(TNRenderOGLRef renderer, void *device)
{
    Context *context = renderer_of(renderer);
    // Setting the device already in use returns here, so will_change_device does not run for a
    // change that is none.
    if (device == context->_device)
        return;
    X::guard([&] {
        x_stack_enter_with_room([&] {
            // The context is told first, while _device still holds the old device; the field is
            // overwritten only afterwards. Swapping the two lines would have it handle the change
            // with the new pointer in place.
            context->will_change_device();
            context->_device = device;
        });
    });
}

uint32_t TNRenderOGLGetFeatureFlags(TNRenderOGLRef renderer)
{
    // The value comes from _effective_flags, not from a stored copy of the argument last given to
    // TNRenderOGLSetFeatureFlags.
    return renderer_of(renderer)->_effective_flags;
}

void TNRenderOGLSetFeatureFlags(TNRenderOGLRef renderer, uint32_t flags)
{
    X::guard([&] { renderer_of(renderer)->set_feature_flags(flags); });
}

void TNRenderOGLSetColorSpace(TNRenderOGLRef renderer, DRColorSpaceRef space)
{
    X::guard([&] { renderer_of(renderer)->set_color_space(space); });
}

void TNRenderOGLPrepareUpdateShape(TNRenderOGLRef renderer, TNRenderUpdateRef update)
{
    X::guard([&] {
        x_stack_enter_with_room([&] { TN::OGL::prepare_update_shape(renderer_of(renderer), renderer_update_of(update)); });
    });
}

bool TNRenderSoftwareSetDestination(TNRenderOGLRef renderer, void *pixels, size_t rowBytes, uint32_t bitsPerPixel,
                                    void *plane, size_t planeRowBytes, int32_t x, int32_t y, int32_t width,
                                    int32_t height)
{
    // The answer is set_destination's own, and false is the value given to guard for this call.
    return X::guard(false, [&] {
        return renderer_of(renderer)->set_destination(pixels, rowBytes, bitsPerPixel, plane, planeRowBytes, x, y,
                                                      width, height);
    });
}
