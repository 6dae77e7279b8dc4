#ifndef ORELITH_OBJECTS_LAYER_BACKING_STORE_H
#define ORELITH_OBJECTS_LAYER_BACKING_STORE_H

// How a layer reaches the backing store that holds the contents it draws itself: the one place
// where the layer calls meet the backing stores.

#include <Orelith/TNXObject.h>
#include <Dravia/DRColor.h>
#include <Dravia/DRContext.h>
#include <Dravia/DRGeometry.h>

#include <cstdint>

namespace TN {
namespace Render {
class Object;
}

// Flags of a redraw.
enum : uint32_t {
    kBackingStoreOpaque = 0x1,          // the layer is opaque
    kBackingStoreClears = 0x2,          // the layer clears the context before drawing
    kBackingStoreMipmaps = 0x4,         // the layer's minification filter needs mipmaps
};

// True when the object is a backing store.
bool is_backing_store(OBTypeRef object);
// A new backing store (the caller's reference), or null when none can be made.
OBTypeRef backing_store_create();
// Marks a rectangle of the store for redrawing; null or an infinite rectangle marks all of it.
void backing_store_invalidate(OBTypeRef store, const DRRect *rect);
void backing_store_set_color_space(OBTypeRef store, DRColorSpaceRef space);
// Redraws what is invalid at width x height through layer_draw_contents.
void backing_store_update(OBTypeRef store, int32_t width, int32_t height, uint32_t flags, TNXLayer *layer);

// The store's current render image, retained (its pixels are the store's own, not a copy), or
// null while it has none.
Render::Object *backing_store_copy_render_image(OBTypeRef store);

// Hands a drawing context of the store to the layer's display callback, when it has one.
void layer_draw_contents(TNXLayer *layer, DRContextRef context);

} // namespace TN

#endif
