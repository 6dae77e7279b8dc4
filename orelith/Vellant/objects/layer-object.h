#ifndef ORELITH_OBJECTS_LAYER_OBJECT_H
#define ORELITH_OBJECTS_LAYER_OBJECT_H

// The host's model of one layer and the operations on its tree that the flush and the other
// layer calls share. A layer holds one reference to each of its sublayers and to its mask (taken
// when they were attached); its context and superlayer are not retained. The change word records
// which property groups changed since the last commit, and the needs-commit flags lead the commit
// to every changed layer: a setter marks its layer and every ancestor up to the first that is
// already marked.
//
// Invariants the tree calls keep: a layer has at most one superlayer, is in its superlayer's
// sublayer array once or is its mask, and is never its own ancestor.

#include "objects/attribute-list.h"
#include "render/model/noted-list.h"

#include <Orelith/TNXLayer.h>
#include <Dravia/DRColor.h>
#include <Dravia/DRContext.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBDictionary.h>

#include <cstdint>

namespace TN {
namespace Render {
class Object;
}
} // namespace TN

struct TNXLayer {
    OBRuntimeBase base;
    TNXContext *context;                        // not retained
    TNXLayer *superlayer;                       // not retained
    DRPoint position;
    float z_position;
    DRRect bounds;
    OBTypeRef contents;                         // an image or a backing store, one reference
    OBMutableArrayRef sublayers;                // no callbacks; null when there are none
    TNXLayer *mask;
    DRColorRef background_color;                // one reference
    float opacity;
    TNAttributeList *attributes;                // the rarely set properties
    void *user_data;
    void (*display)(TNXLayerRef layer, DRContextRef context);
    TNXLayerLayoutCallback layout;
    TN::Render::Object *timing;                 // built from the timing properties when needed
    // Animations added while the layer had no context, by key (the null object for none): the
    // first one alone in the pair below, later ones with it in the dictionary, which the pair
    // then leaves empty. The pair holds one reference to each.
    OBMutableDictionaryRef pending_animations;
    OBTypeRef pending_key;
    OBTypeRef pending_animation;
    uint32_t changes;
    uint32_t packed;                            // contents gravity in bits 0-3, edge mask in bits 4-7
    uint8_t flags_a;
    uint8_t flags_b;
    uint8_t flags_c;
    uint32_t id;                                // the layer's name in the render model
    // The sublayers (and the mask) marked as needing a commit since this layer's last commit,
    // so that the commit visits them and not every sublayer; overflowed when it does not know.
    TN::NotedList<TNXLayer> marked_below;
};

namespace TN {

// Change word: one bit per property group changed since the last commit.
enum : uint32_t {
    kLayerChangeContents = 0x1,
    kLayerChangeSublayers = 0x2,
    kLayerChangeMask = 0x4,
    kLayerChangePosition = 0x8,            // position, zPosition, hidden, opacity
    kLayerChangeGeometry = 0x10,           // bounds, anchor point, geometryFlipped, masksToBounds, sortsSublayers
    kLayerChangeTransform = 0x20,
    kLayerChangeSublayerTransform = 0x40,
    kLayerChangeContentsTransform = 0x80,
    kLayerChangeContentsRect = 0x100,
    kLayerChangeFilters = 0x200,
    kLayerChangeBackgroundFilters = 0x400,
    kLayerChangeCompositingFilter = 0x800,
    kLayerChangeTiming = 0x1000,
    kLayerChangeShadow = 0x2000,
    kLayerChangeAppearance = 0x8000,       // doubleSided, contents placement and filters, colours, name
    kLayerChangeContentsCenter = 0x20000,
    kLayerChangeInContext = 0x40000,       // set by the commit on every layer that has a context
    kLayerChangeAll = 0xffffffff,
};

// Flag byte A.
enum : uint8_t {
    kLayerHidden = 0x01,
    kLayerGeometryFlipped = 0x02,
    kLayerDoubleSided = 0x04,
    kLayerMasksToBounds = 0x08,
    kLayerSortsSublayers = 0x10,
    kLayerOpaque = 0x20,
    kLayerClearsContext = 0x40,
    kLayerHasTransform = 0x80,
    kLayerInitialFlagsA = kLayerDoubleSided | kLayerSortsSublayers | kLayerClearsContext,
};

// Flag byte B. The "has" flags are set by the setters and never cleared.
enum : uint8_t {
    kLayerHasSublayerTransform = 0x01,
    kLayerHasContentsTransform = 0x02,
    kLayerHasContentsRect = 0x04,
    kLayerHasContentsCenter = 0x08,
    kLayerHasAnchorPoint = 0x10,
    kLayerHasTiming = 0x20,
    kLayerNeedsCommit = 0x40,
    kLayerDescendantNeedsCommit = 0x80,
};

// Flag byte C.
enum : uint8_t {
    kLayerNeedsDisplay = 0x01,
    kLayerDescendantNeedsDisplay = 0x02,
    kLayerNeedsLayout = 0x04,
    kLayerDescendantNeedsLayout = 0x08,
    kLayerCommitted = 0x10,      // converted at least once since it last joined a context
    kLayerTransformLayer = 0x20,
};

enum : uint32_t {
    kLayerInitialPacked = 9 | (0xf << 4),   // gravity "resize", every edge antialiased
};

// Marks the layer as needing a commit, and its ancestors as having a descendant that does,
// stopping at the first ancestor already marked so. Each layer newly marked is noted with its
// superlayer (marked_below).
void layer_mark_needs_commit(TNXLayer *layer);
// The marks of a layer that has just been marked as needing a commit carried up: the layer is
// noted with its superlayer, and every ancestor up to the first already marked as having a
// descendant that needs one is marked so (and noted with its own superlayer when newly marked).
void layer_mark_ancestors_for_commit(TNXLayer *layer);
// ORs the change bits into the layer's change word and marks it.
void layer_mark_changed(TNXLayer *layer, uint32_t changes);

// Attaches a layer without a superlayer to superlayer: retains it, gives its tree the superlayer's
// context and carries its pending marks up. False (nothing done) when it has a superlayer.
bool layer_attach(TNXLayer *layer, TNXLayer *superlayer);
// Gives the tree a null context, clears the superlayer and drops the reference attach took.
void layer_detach(TNXLayer *layer);
// Gives the layer's tree (sublayers and masks) a context, or none. A layer in another context
// keeps it.
void layer_set_context(TNXLayer *layer, TNXContext *context);

// True when candidate is the layer itself or one of its ancestors. Walks up from the layer only when
// candidate has sublayers or a mask; for any other it is a comparison.
bool layer_is_self_or_ancestor(const TNXLayer *layer, const TNXLayer *candidate);

// The same answer for a layer and a top: true when the layer is top or lies below it (among its
// sublayers or masks at any depth), so that putting top under the layer would make a layer its
// own ancestor. Costs the smaller of the layer's depth and the size of top's tree, whatever their
// shapes, and uses a bounded amount of the caller's stack: what the tree calls check before they
// attach a layer.
bool layer_is_within(const TNXLayer *layer, const TNXLayer *top);

// Runs the layout callbacks of every layer that needs layout, superlayers before sublayers, until
// none is left needing it (a callback may mark layers again).
void layer_layout_pass(TNXLayer *layer);

// Draws the contents of every layer that needs display (TNXLayerDisplay), superlayers before
// sublayers, until none is left needing it; masks are not visited.
void layer_display_pass(TNXLayer *layer);
// The layer's tree (sublayers, not masks) is shown in another colour space: backing-store contents
// take it and are redrawn, image contents are converted again at the next commit.
void layer_color_space_changed(TNXLayer *layer, DRColorSpaceRef space);

// Converts one changed layer with its change word into the render model; the flush provides it.
typedef void (*LayerConverter)(TNXLayer *layer, uint32_t changes, void *context);
// Converts every layer that needs a commit, sublayers and then the mask before their layer, and
// clears the marks: the change word becomes 0 and the layer counts as committed. Below a layer it
// visits the sublayers its marked_below list names (in the order they were marked), or every
// sublayer in array order when the list overflowed.
void layer_commit_pass(TNXLayer *layer, LayerConverter convert, void *context);

} // namespace TN

#endif
