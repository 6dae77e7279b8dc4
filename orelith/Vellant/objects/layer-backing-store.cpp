// How a layer reaches its backing store: the store is the layer's contents, the layer's display
// callback draws into it, and the conversion takes the store's current pixels as they are.

#include "objects/layer-backing-store.h"

#include "objects/backing-store.h"
#include "render/model/object.h"

namespace TN {

namespace {

void layer_store_draw(DRContextRef context, void *layer)
{
    layer_draw_contents(static_cast<TNXLayer *>(layer), context);
}

TNBackingStoreRef store_of(OBTypeRef object)
{
    return static_cast<TNBackingStoreRef>(const_cast<void *>(object));
}

} // namespace

bool is_backing_store(OBTypeRef object)
{
    return object && OBGetTypeID(object) == TNBackingStoreGetTypeID();
}

OBTypeRef backing_store_create()
{
    return TNBackingStoreCreate();
}

void backing_store_invalidate(OBTypeRef store, const DRRect *rect)
{
    TNBackingStoreInvalidate(store_of(store), rect);
}

void backing_store_set_color_space(OBTypeRef store, DRColorSpaceRef space)
{
    TNBackingStoreSetColorSpace(store_of(store), space);
}

void backing_store_update(OBTypeRef store, int32_t width, int32_t height, uint32_t flags, TNXLayer *layer)
{
    if (width <= 0 || height <= 0)
        return;
    TNBackingStoreUpdate(store_of(store), uint32_t(width), uint32_t(height), flags, layer_store_draw, layer);
}

Render::Object *backing_store_copy_render_image(OBTypeRef store)
{
    auto *image = reinterpret_cast<Render::Object *>(TNBackingStoreGetRenderImage(store_of(store)));
    return image ? Render::Object::ref(image) : nullptr;
}

} // namespace TN
