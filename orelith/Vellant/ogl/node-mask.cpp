// The mask node: the coverage of a layer's mask layer and/or of its (rounded) bounds.

#include "ogl/nodes.h"

#include "ogl/context.h"
#include "ogl/layer-content.h"
#include "ogl/layer-list.h"
#include "ogl/layer.h"
#include "ogl/shape.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"

namespace TN {
namespace OGL {

namespace MaskNodeDrawing {

FloatRect bounds_of(const Layer *r)
{
    const DRRect b = r->layer->get_bounds();
    return {float(b.origin.x), float(b.origin.y), float(b.size.width), float(b.size.height)};
}

} // namespace MaskNodeDrawing

// Frees records that compute_dod built but no drawing consumed. The next pointer is read before
// release_layer, which reuses that field to link the record into the context's free list.
MaskNode::~MaskNode()
{
    for (Layer *r = _mask_records, *next; r != nullptr; r = next) {
        next = r->next;
        release_layer(_context, r);
    }
}

void MaskNode::compute_dod(IntRect *out)
{
    // Starting from the infinite rect lets either source alone set the domain. With both, mask
    // domain (0,0,50,50) and mapped bounds (20,20,100,100) give (20,20,30,30); no overlap gives
    // the zero rect.
    IntRect d = kIntRectInfinite;
    if (_mask_layer) {
        // The flag, not the pointer, records that building was tried, because build_layer_graph
        // can return null and would otherwise be called again.
        if (!_mask_built) {
            _mask_built = true;
            _mask_records = build_layer_graph(_context, _owner->node->mask_node, _owner, &_gstate, Layer::kMaskSide);
        }
        d = _mask_records != nullptr && _mask_records->root != nullptr
                ? _mask_records->root->domain_of_definition()
                : kIntRectZero;
    }
    if (_bounds) {
        const FloatRect b = MaskNodeDrawing::bounds_of(_owner);
        const IntRect rect = node_map_forward(_gstate, DRRect{{b.x, b.y}, {b.width, b.height}});
        if (d.is_empty() || !d.intersect(rect))
            d = kIntRectZero;
    }
    *out = d;
}

void MaskNode::apply(Surface *[3])
{
    Context *c = _context;
    if (_mask_layer) {
        if (!_mask_built) {
            _mask_built = true;
            _mask_records = build_layer_graph(c, _owner->node->mask_node, _owner, &_gstate, Layer::kMaskSide);
        }
        // The list drawing releases the record: a later drawing builds it again.
        Layer *records = _mask_records;
        // Ownership passes to the list drawing, so the pointer must be cleared or the destructor
        // would release the same records again.
        _mask_records = nullptr;
        _mask_built = false;
        if (records != nullptr)
            render_layer_list(c, records, &_gstate);
        // Puts this node's gstate back in force after the list drawing, before the bounds are
        // drawn.
        set_gstate(c, &_gstate);
        // Blending is enabled here only when mask coverage has already been drawn, so the bounds
        // combine with it.
        if (_bounds)
            c->_state->flags |= TextureStageState::kBlendingEnabled;
    }
    if (_bounds) {
        const FloatRect b = MaskNodeDrawing::bounds_of(_owner);
        const float rect[4] = {b.x, b.y, b.width, b.height};
        QuadDesc desc = {};
        desc.rect = &b;
        desc.transform = _gstate.transform;
        desc.translation_only = _gstate.translation_only;
        desc.antialias = pixel_alignment(*_gstate.transform, rect, _gstate.translation_only) & QuadDesc::kAntialias;
        desc.edge_mask = _owner->edge_mask;
        c->_state->color = 0xffffffff;
        // Without the corner radius flag the radius is 0, which gives square corners.
        fill_rounded_rect(c, desc, (_owner->flags & Layer::kCornerRadius) ? _owner->layer->corner_radius() : 0);
        c->_state->flags &= ~TextureStageState::kBlendingEnabled;
    }
}

} // namespace OGL
} // namespace TN
