#ifndef ORELITH_OGL_NODES_H
#define ORELITH_OGL_NODES_H

// The node classes of the imaging graph (ogl/imaging-node.h). Builders (ogl/layer-graph.cpp) make
// them with new_node and set their gstates; everything else about them is in the base's contract.

#include "ogl/imaging-node.h"

#include <Dravia/DRGeometry.h>

namespace TN {
namespace Render {
class Transition;
}
namespace OGL {

struct FilterRecord;

// A layer's own drawing: background, contents, sublayers, border (ogl/layer-node.cpp). Its
// sublayer records are built on first need (domain or drawing) and dropped after drawing.
class LayerNode : public ImagingNode {
public:
    using ImagingNode::ImagingNode;
    ~LayerNode() override;
    bool renders_in_place() const override { return true; }
    void compute_dod(IntRect *out) override;
    Surface *evaluate() override;
    void apply(Surface *inputs[3]) override;

    // The sublayer records, topmost first (built under this node's gstate on first need).
    Layer *sublayers();

    Layer *_sublayers = nullptr;
    bool _sublayers_built = false;
};

// Coverage of a layer's bounds (rounded by its corner radius) and/or its mask layer, drawn white
// into the current target with blend 3 (ogl/node-mask.cpp).
class MaskNode : public ImagingNode {
public:
    using ImagingNode::ImagingNode;
    ~MaskNode() override;
    bool needs_combine(bool) const override { return true; }
    bool renders_in_place() const override { return true; }
    void compute_dod(IntRect *out) override;
    void apply(Surface *inputs[3]) override;

    Layer *_mask_records = nullptr;     // the mask layer's record, built on first need
    bool _mask_built = false;
    bool _bounds = false;               // record flag 0x1
    bool _mask_layer = false;           // record flag 0x2
};

// A rasterisation kept across frames under a key in the context's surface cache (ogl/node-cache.cpp):
// the input is drawn only when the entry has no surface covering this node's region, the back end lost
// its content or a refresh is asked for. Made by the transition builder for sides that carry a key.
class CacheNode : public ImagingNode {
public:
    CacheNode(Context *context, Layer *owner, uint32_t key) : ImagingNode(context, owner), _key(key) {}
    void compute_dod(IntRect *out) override;
    void propagate_roi(const IntRect &rect) override;
    Surface *evaluate() override;
    void apply(Surface *inputs[3]) override;

    uint32_t _key;              // surface-cache key; 0 caches nothing
    bool _refresh = false;      // draw the input again at the next evaluation

private:
    Surface *evaluate_input();
};

// One filter of a layer or of its backdrop (ogl/node-filter.cpp).
class FilterNode : public ImagingNode {
public:
    FilterNode(Context *context, Layer *owner, const FilterRecord *filter)
        : ImagingNode(context, owner), _filter(filter)
    {
    }
    bool needs_combine(bool) const override;
    void compute_dod(IntRect *out) override;
    void propagate_roi(const IntRect &rect) override;
    void apply(Surface *inputs[3]) override;

    const FilterRecord *_filter;
};

// What lies under a layer: the target being drawn into, given by the list drawing while the layer
// is drawn (ogl/node-filter.cpp).
class BackdropNode : public ImagingNode {
public:
    using ImagingNode::ImagingNode;
    bool renders_in_place() const override { return true; }
    void compute_dod(IntRect *out) override { *out = kIntRectInfinite; }
    Surface *evaluate() override;

    Surface *_source = nullptr;
};

// Its input's surface drawn as a quad through the node's transform: scaled drawing space mapped
// back, a 3-D layer (ogl/node-quad.cpp).
class QuadNode : public ImagingNode {
public:
    using ImagingNode::ImagingNode;
    void compute_dod(IntRect *out) override;
    void propagate_roi(const IntRect &rect) override;
    void apply(Surface *inputs[3]) override;

    uint16_t _min_filter = 0x2601;
    uint16_t _mag_filter = 0x2601;
};

// Inputs combined over the clip by a combiner function (ogl/node-combine.cpp). Kinds: 1 one input
// as is, 2 an offscreen group, 3 content masked by a mask, 4 and 5 two inputs (5: cross-fade by the
// fraction), 6 blend result inside a mask over the backdrop outside it, 7 colour x alpha.
class CombineNode : public ImagingNode {
public:
    CombineNode(Context *context, Layer *owner, uint8_t kind, float fraction = 0)
        : ImagingNode(context, owner), _kind(kind), _fraction(fraction)
    {
    }
    void compute_dod(IntRect *out) override;
    void propagate_roi(const IntRect &rect) override;
    void apply(Surface *inputs[3]) override;

    uint8_t _kind;
    float _fraction;
};

// The backdrop (input 0) and then the content (input 1) in the layer's compositing mode
// (ogl/node-combine.cpp).
class BlendNode : public ImagingNode {
public:
    using ImagingNode::ImagingNode;
    void compute_dod(IntRect *out) override;
    void propagate_roi(const IntRect &rect) override;
    void apply(Surface *inputs[3]) override;
};

// Compositing filters without a blend mode of their own; never made, draws nothing.
class CompositeNode : public ImagingNode {
public:
    using ImagingNode::ImagingNode;
    void compute_dod(IntRect *out) override;
    void propagate_roi(const IntRect &rect) override;
};

// A transition drawn by a registered effect from its old (input 0) and new (input 1) sides
// (ogl/node-transition.cpp).
class TransitionNode : public ImagingNode {
public:
    TransitionNode(Context *context, Layer *owner, Render::Transition *transition)
        : ImagingNode(context, owner), _transition(transition)
    {
    }
    bool needs_combine(bool) const override;
    void propagate_roi(const IntRect &rect) override;
    void apply(Surface *inputs[3]) override;

    Render::Transition *_transition;
};

// The renderer entries of a transition effect: draw (entry 0) and region (entry 1).
using TransitionDrawFunction = void (*)(Context *context, const DRRect &bounds, Surface *old_side,
                                        Surface *new_side);
using TransitionRegionFunction = void (*)(const DRRect &bounds, float fraction, const IntRect &rect,
                                          IntRect *old_rect, IntRect *new_rect);

// The layer's content over its blurred shadow (ogl/node-shadow.cpp).
class ShadowNode : public ImagingNode {
public:
    using ImagingNode::ImagingNode;
    bool needs_combine(bool) const override { return true; }
    void compute_dod(IntRect *out) override;
    void add_roi(const IntRect &rect) override;
    void propagate_roi(const IntRect &rect) override;
    void apply(Surface *inputs[3]) override;

    // The shadow rect of q: q in layer space, grown by 2.8 x radius, moved by the offset (against
    // it when for_roi), back in device space; empty when the transform cannot be inverted.
    IntRect shadow_rect(const IntRect &q, bool for_roi) const;

    uint32_t _color = 0;
    float _opacity = 0;
    float _offset[2] = {0, 0};
    float _radius = 0;
};

} // namespace OGL
} // namespace TN

#endif
