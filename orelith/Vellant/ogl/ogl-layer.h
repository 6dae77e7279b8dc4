#ifndef ORELITH_OGL_LAYER_H
#define ORELITH_OGL_LAYER_H

// A layer record: what the renderer decided about one layer node for one frame (which parts it
// draws, whether it is visible, its blend mode) and the gstate it draws under. Records are made
// from the frame arena by build_layer_graph, recycled through the context's frame free list and die
// with the frame. Everything here runs on the renderer's thread during Context::render.

#include "geometry/shape.h"
#include "ogl/ogl-gstate.h"

#include <Orelith/TNTransform3D.h>

#include <cstdint>

namespace TN {
namespace Render {
class Layer;
struct LayerNode;
} // namespace Render
namespace OGL {

class Context;
struct FilterRecord;
struct FogRecord;
struct LightingRecord;

// A node with a transition object and the old layer beside it is drawn as a pair: a cross-fade of
// the two sides by the transition's progress when no effect draws the transition.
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
    Render::LayerNode *node;
    Render::Layer *layer;
    uint32_t flags;
    uint8_t blend_mode;
    uint8_t edge_mask;
    float opacity;
    Shape *clip;                    // one reference while set; the root's clip when drawing
    Gstate gstate;                  // the record's drawing state (its transform points at transform)
    TNTransform3D transform;
    Layer *old_side;                // a transition's old layer, drawn with this one (released with it)
    float progress;                 // the transition's progress, for a cross-fade
    // Filters (ogl-filter.h), owned: the layer's filter records and background-filter records, and
    // the depth cues and colour gradient that its filters fold into the drawing state (each null
    // when absent). The cues apply to the record's sublayers.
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
// Fills the record's flags, opacity, transform and colour from its layer and node.
void prepare_layer_image(Context *context, Layer *record, const Gstate *gstate);
// True and out = a x b (row vectors: a first) when a is affine, when b is affine and a has no
// perspective column, or when a differs from affine only by its z translation (which is dropped);
// false otherwise (the result is 3-D).
bool concat_flat_transform(const TNTransform3D &a, const TNTransform3D &b, TNTransform3D *out);

// Draws the layer's own pixels, its sublayers and its border under the record's gstate.
void draw_layer(Context *context, Layer *record);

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
