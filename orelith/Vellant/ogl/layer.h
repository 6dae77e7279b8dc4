#ifndef ORELITH_OGL_LAYER_H
#define ORELITH_OGL_LAYER_H

// A layer record: what the renderer decided about one layer node for one frame (which parts it
// draws, whether it is visible, its blend mode) and the gstate it draws under. Records are made
// from the frame arena by build_layer_graph, recycled through the context's frame free list and die
// with the frame. Everything here runs on the renderer's thread during Context::render.

#include "geometry/shape.h"
#include "ogl/gstate.h"

#include <Orelith/TNTransform3D.h>

#include <cstdint>

namespace TN {
namespace Render {
class Layer;
struct LayerNode;
} // namespace Render
namespace OGL {

class BackdropNode;
class Context;
class ImagingNode;
class LayerNode;
struct FilterRecord;
struct FogRecord;
struct LightingRecord;

// The record of one layer node for one frame: what the layer draws (its flags), how (blend mode,
// edge mask, transform) and the imaging graph that draws it. Its own drawing is layer_node, the
// graph's bottom node; root is the graph's top, drawn into the target by the record list.
struct Layer {
    enum : uint32_t {
        kBoundsMask = 0x1,
        kMaskLayer = 0x2,
        kTranslucent = 0x4,
        kInvisible = 0x8,
        kCornerRadius = 0x10,
        kBackground = 0x20,
        kBorder = 0x40,
        kContents = 0x80,
        kSublayers = 0x300,
        kShadow = 0x400,
        kSubclassContent = 0x800,
        kGradient = 0x1000,
        kOnePart = 0x4000,          // draws at least one of the parts 0x20-0x2000
        kSeveralParts = 0x8000,     // draws more than one
        kFilters = 0x10000,
        kBackgroundFilters = 0x20000,
        kUnboundedBlend = 0x40000,
        kCompositingBlend = 0x80000,
        kCompositeNode = 0x100000,
        kOffscreenGroup = 0x200000,
        kThreeD = 0x400000,
        kNoFilters = 0x1000000,
        kMaskSide = 0x2000000,      // the record of a mask layer or a transition's old side
    };
    static constexpr uint32_t kPartFlags = 0x3fe0;

    Layer *next;                    // in a record list
    Layer *parent;                  // the superlayer's record, or null
    Render::LayerNode *node;
    Render::Layer *layer;
    uint32_t flags;
    uint8_t blend_mode;
    uint8_t edge_mask;
    float opacity;
    Shape *clip;                    // one reference while set; the root's clip when drawing
    ImagingNode *root;              // one reference, or null (a transition's old side)
    BackdropNode *backdrop;         // one reference, or null
    LayerNode *layer_node;          // inside root's graph (no reference of its own)
    // The record transform: the layer's placement in device space, or in its parent's plane when
    // the layer is 3-D (0x400000) and a quad node maps that plane to the device.
    TNTransform3D transform;
    uint8_t translation_only;       // of transform
    Layer *old_side;                // a transition's old side, released with this record
    // Filters (ogl/filter.h), owned: the layer's filter records and background-filter records, and
    // the depth cues and colour gradient that its filters fold into the drawing state (each null
    // when absent). The cues apply to the record's sublayers. The gradient may also be the record's
    // copy of its superlayer's, taking the layer's opacity and colour.
    FilterRecord *filters;
    FilterRecord *background_filters;
    LightingRecord *lighting;
    FogRecord *fog;
    Gradient *gradient_filter;
};

// Makes the record of node under gstate with the initial flags, or null: no render layer, empty
// handle bounds, or no memory.
Layer *build_layer_graph(Context *context, Render::LayerNode *node, Layer *parent, const Gstate *gstate,
                         uint32_t flags);
// Fills the record's flags, opacity, transform and colour from its layer and node, and puts the
// filter, shadow, quad and group nodes its drawing needs over its root.
void prepare_layer_image(Context *context, Layer *record, const Gstate *gstate);
// The node that masks the record to its bounds and/or its mask layer, or null when none is needed.
ImagingNode *build_bounds_mask(Context *context, Layer *record, const Gstate *gstate);
// The gstate of the record's root node.
Gstate *root_gstate(Layer *record);
// The gradient colour filter that colours what g draws, as the record's own: a ramp g shares with
// the superlayer's drawing is copied for the record first (g then points at the copy), so that
// the superlayer and its other sublayers keep theirs. Null when g has no ramp, when the record
// already owns another, or without memory.
Gradient *layer_own_gradient(Layer *record, Gstate *g);
// True and out = a x b (row vectors: a first) when a is affine, when b is affine and a has no
// perspective column, or when a differs from affine only by its z translation (which is dropped);
// false otherwise (the result is 3-D).
bool concat_flat_transform(const TNTransform3D &a, const TNTransform3D &b, TNTransform3D *out);

// Frame free list.
Layer *new_layer(Context *context);
void release_layer(Context *context, Layer *record);

// c x (k + 1) >> 8 for each byte of a packed colour.
uint32_t scale_color(uint32_t color, uint32_t k);
// Per-byte product of two packed colours, as c x (m + 1) >> 8.
uint32_t multiply_colors(uint32_t a, uint32_t b);

} // namespace OGL
} // namespace TN

#endif
