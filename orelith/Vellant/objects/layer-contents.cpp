// What a layer shows: its contents object, the drawing of contents through the display callback
// into a backing store, and the display pass of the flush.

#include "objects/context-object.h"
#include "render/model/layer-atoms.h"
#include "objects/layer-backing-store.h"
#include "objects/layer-object.h"
#include "objects/property-rules.h"
#include "x-callback.h"
#include "x-stack.h"
#include "x-truncate.h"

#include <Dravia/DRImage.h>

using namespace TN;

namespace {

// Keeps what a layer shows up to date: marks travel up the tree, and a later pass travels down to
// redraw. TNXLayerSetNeedsDisplay invalidates the layer's store, flags the layer and leaves a
// descendant flag on its superlayers. layer_display_pass follows those flags down and calls
// TNXLayerDisplay, which finds or creates the store, updates it and keeps it as the layer's
// contents. Contents set directly through TNXLayerSetContents cancel a pending display. The flags
// in flags_c are the state these functions share.
TNXLayer *sublayer_at(TNXLayer *layer, OBIndex i)
{
    return static_cast<TNXLayer *>(const_cast<void *>(OBArrayGetValueAtIndex(layer->sublayers, i)));
}

// The minification filter keeps mipmaps in the store.
bool wants_mipmaps(const TNXLayer *layer)
{
    OBTypeRef filter = attribute_object(layer->attributes, kAtomMinificationFilter);
    if (!filter || OBGetTypeID(filter) != OBStringGetTypeID())
        return false;
    const TNAtom atom = TNInternAtom(static_cast<OBStringRef>(filter), false);
    return atom == kAtomTrilinear || atom == kAtomLanczos;
}

// Opaque wins over clearing, and mipmaps are added to either: a layer that is opaque, clears its
// context and minifies with the trilinear filter gives kBackingStoreOpaque | kBackingStoreMipmaps.
uint32_t update_flags(const TNXLayer *layer)
{
    uint32_t flags = 0;
    if (layer->flags_a & kLayerOpaque)
        flags = kBackingStoreOpaque;
    else if (layer->flags_a & kLayerClearsContext)
        flags = kBackingStoreClears;
    if (wants_mipmaps(layer))
        flags |= kBackingStoreMipmaps;
    return flags;
}

} // namespace

namespace TN {

void layer_draw_contents(TNXLayer *layer, DRContextRef context)
{
    if (layer->display)
        X::call_host("a layer's display callback", "what it drew is kept",
                     [layer, context] { layer->display(layer, context); });
}

void layer_display_pass(TNXLayer *layer)
{
    // A display callback may mark layers again while the pass runs, so both flags are read anew
    // until neither is set.
    while (layer->flags_c & (kLayerNeedsDisplay | kLayerDescendantNeedsDisplay)) {
        if (layer->flags_c & kLayerNeedsDisplay)
            TNXLayerDisplay(layer);
        if (layer->flags_c & kLayerDescendantNeedsDisplay) {
            // Cleared before the sublayers are visited: a mark made by one of their callbacks can
            // then set it again and bring the loop round. Cleared afterwards, that mark would be
            // lost.
            layer->flags_c &= uint8_t(~kLayerDescendantNeedsDisplay);
            const OBIndex count = OBArrayGetCount(layer->sublayers);
            // One tree level per call, on a stack with room left.
            for (OBIndex i = 0; i < count; ++i) {
                TNXLayer *sublayer = sublayer_at(layer, i);
                if (!x_stack_call([sublayer] { layer_display_pass(sublayer); }))
                    x_stack_report_refused("display pass");
            }
        }
    }
}

void layer_color_space_changed(TNXLayer *layer, DRColorSpaceRef space)
{
    if (is_backing_store(layer->contents)) {
        backing_store_set_color_space(layer->contents, space);
        // What the store holds was drawn for the old space, so all of it is drawn again; an image
        // has nothing to redraw and is only marked changed.
        TNXLayerSetNeedsDisplay(layer, nullptr);
    } else if (layer->contents && OBGetTypeID(layer->contents) == DRImageGetTypeID()) {
        layer_mark_changed(layer, kLayerChangeContents);
    }
    const OBIndex count = OBArrayGetCount(layer->sublayers);
    for (OBIndex i = 0; i < count; ++i) {
        TNXLayer *sublayer = sublayer_at(layer, i);
        if (!x_stack_call([sublayer, space] { layer_color_space_changed(sublayer, space); }))
            x_stack_report_refused("colour space change");
    }
}

} // namespace TN

OBTypeRef TNXLayerGetContents(TNXLayerRef layer)
{
    return layer ? layer->contents : nullptr;
}

void TNXLayerSetContents(TNXLayerRef layer, OBTypeRef contents)
{
    if (!layer)
        return;
    if (contents != layer->contents) {
        OBTypeRef old = layer->contents;
        // The new contents are retained before the old are released, because the old object may
        // hold the last other reference to the new one.
        layer->contents = contents ? OBRetain(contents) : nullptr;
        OBRelease(old);
        layer_mark_changed(layer, kLayerChangeContents);
    }
    // Runs even when the contents are the same. A flag left set would let the next display pass
    // replace an image given here with a backing store.
    layer->flags_c &= uint8_t(~kLayerNeedsDisplay);
}

void TNXLayerSetNeedsDisplay(TNXLayerRef layer, const DRRect *rect)
{
    if (!layer)
        return;
    if (is_backing_store(layer->contents)) {
        if (!rect || DRRectIsInfinite(*rect)) {
            backing_store_invalidate(layer->contents, nullptr);
        } else {
            // The store's origin is the corner of the bounds: with a bounds origin of (10, 20), a
            // rectangle at (15, 25) is invalidated at (5, 5).
            const DRRect moved = DRRectOffset(*rect, -layer->bounds.origin.x, -layer->bounds.origin.y);
            backing_store_invalidate(layer->contents, &moved);
        }
    }
    layer->flags_c |= kLayerNeedsDisplay;
    for (TNXLayer *ancestor = layer->superlayer; ancestor; ancestor = ancestor->superlayer) {
        // The mark that flagged this ancestor has already gone on to the ones above it, so the
        // walk can stop.
        if (ancestor->flags_c & kLayerDescendantNeedsDisplay)
            break;
        ancestor->flags_c |= kLayerDescendantNeedsDisplay;
    }
}

void TNXLayerSetDisplayCallback(TNXLayerRef layer, TNXLayerDisplayCallback callback)
{
    if (layer)
        layer->display = callback;
}

void TNXLayerDisplay(TNXLayerRef layer)
{
    if (!layer)
        return;
    // Bounds that are not numbers, or too large for a store, count as smaller than a pixel.
    const int32_t width = x_truncate_i32(layer->bounds.size.width);
    const int32_t height = x_truncate_i32(layer->bounds.size.height);
    if (width <= 0 || height <= 0) {
        // Dropping the contents also clears the display flag, which lets the display pass finish.
        // A layer of 100 by 0.5 comes here, its height being cut to 0.
        TNXLayerSetContents(layer, nullptr);
        return;
    }
    OBTypeRef store = is_backing_store(layer->contents) ? layer->contents : nullptr;
    OBTypeRef created = nullptr;
    if (!store && (store = created = backing_store_create())) {
        if (layer->context)
            backing_store_set_color_space(store, layer->context->color_space);
        backing_store_invalidate(store, nullptr);
    }
    if (store)
        x_stack_enter_with_room([&] { backing_store_update(store, width, height, update_flags(layer), layer); });
    if (store != layer->contents) {
        TNXLayerSetContents(layer, store);
    } else {
        // TNXLayerSetContents marks no change for contents that are already set, so a store that
        // was drawn again in place is marked here.
        layer_mark_changed(layer, kLayerChangeContents);
        layer->flags_c &= uint8_t(~kLayerNeedsDisplay);
    }
    // The contents hold the store now; the reference creation gave goes.
    OBRelease(created);
}

bool TNXLayerIsOpaque(TNXLayerRef layer)
{
    return layer && (layer->flags_a & kLayerOpaque);
}

void TNXLayerSetOpaque(TNXLayerRef layer, bool opaque)
{
    // Neither marks a change nor asks for display; update_flags reads the bit at the next
    // TNXLayerDisplay.
    if (layer)
        layer->flags_a = opaque ? uint8_t(layer->flags_a | kLayerOpaque) : uint8_t(layer->flags_a & ~kLayerOpaque);
}

bool TNXLayerGetClearsContext(TNXLayerRef layer)
{
    return layer && (layer->flags_a & kLayerClearsContext);
}

void TNXLayerSetClearsContext(TNXLayerRef layer, bool clearsContext)
{
    if (layer)
        layer->flags_a = clearsContext ? uint8_t(layer->flags_a | kLayerClearsContext)
                                       : uint8_t(layer->flags_a & ~kLayerClearsContext);
}
