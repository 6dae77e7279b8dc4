// The exported C functions of the render model: thin calls into the operations they name.

#include <Orelith/TNRender.h>

#include "render/model/globals.h"
#include "render/context/notification.h"
#include "render/model/object.h"
#include "geometry/pixel-format.h"
#include "render/model/show.h"
#include "x-log.h"
#include "x-stack.h"

using TN::Render::Object;

// Null passes straight through, so callers need no check of their own. A non-null pointer must be
// a render Object, since the cast from void * checks nothing.
void *TNRenderRetain(void *object)
{
    return object ? Object::ref(static_cast<Object *>(object)) : nullptr;
}

void TNRenderRelease(void *object)
{
    // Releasing a tree goes as deep as the tree.
    if (object)
        x_stack_enter([&] { Object::unref(static_cast<Object *>(object)); });
}

// Prints from indent level 0 with no flags, then ends the line, which show_object leaves open.
void TNRenderShow(void *object)
{
    TN::Render::show_object(static_cast<Object *>(object), 0, 0);
    x_log("\n");
}

void TNRenderShowStatistics(void)
{
    TN::Render::show_statistics();
}

void TNRenderNotificationAddObserver(uint32_t kind, void *object, TNRenderNotificationCallback callback,
                                     void *context)
{
    TN::Render::add_observer(kind, object, callback, context);
}

// Takes the same four arguments as the call that added the observer.
void TNRenderNotificationRemoveObserver(uint32_t kind, void *object, TNRenderNotificationCallback callback,
                                        void *context)
{
    TN::Render::remove_observer(kind, object, callback, context);
}

// Matches on context alone, whatever the kind, object or callback, so an owner can drop all its
// observers in one call.
void TNRenderNotificationRemoveEveryObserver(void *context)
{
    TN::Render::remove_every_observer(context);
}

void TNRenderNotificationPostNotification(uint32_t kind, void *object, void *value, bool remove)
{
    TN::Render::post_notification(kind, object, value, remove);
}

void TNRenderCollect(int32_t level)
{
    // Negative levels post nothing, so observers of this call see 0 or more.
    if (level < 0)
        return;
    // The level travels in the pointer itself: level 3 arrives as the pointer value 3, which an
    // observer must convert back to an integer and not dereference.
    TN::Render::post_notification(TN::Render::kNotificationCollect, nullptr,
                                  reinterpret_cast<void *>(intptr_t(level)), false);
}

uint32_t TNRenderGetGlobalFeatureFlags(void)
{
    return TN::Render::global_feature_flags.load(std::memory_order_relaxed);
}

void TNRenderSetGlobalFeatureFlags(uint32_t flags)
{
    // Replaces the whole word: to change one bit, read the flags first and pass the others back.
    // Relaxed order publishes nothing but the word itself.
    TN::Render::global_feature_flags.store(flags, std::memory_order_relaxed);
}

uint32_t TNRenderImageBitsPerPixel(uint32_t format)
{
    return TN::Render::pixel_format(format).bits_per_pixel;
}

uint32_t TNRenderImageBitsPerComponent(uint32_t format)
{
    return TN::Render::pixel_format(format).bits_per_component;
}

bool TNRenderImageHasAlpha(uint32_t format)
{
    return TN::Render::pixel_format(format).has_alpha;
}

uint32_t TNRenderImageDRBitmapInfo(uint32_t format)
{
    return TN::Render::pixel_format(format).bitmap_info;
}

bool TNRenderImageIsNative(uint32_t format)
{
    return TN::Render::pixel_format(format).is_native;
}

const char *TNRenderImageFormatName(uint32_t format)
{
    return TN::Render::pixel_format(format).name;
}

// Takes the width in pixels and returns a length in bytes for one row.
size_t TNRenderImageRowbytes(uint32_t format, size_t width)
{
    return TN::Render::pixel_format_rowbytes(format, width);
}
