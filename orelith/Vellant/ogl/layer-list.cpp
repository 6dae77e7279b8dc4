// Record lists: building one record per node of a level, the visibility pass with occlusion culling,
// and drawing bottom first.

#include "ogl/layer-list.h"

#include "render/model/debug-flags.h"
#include "ogl/context.h"
#include "ogl/layer.h"
#include "ogl/nodes.h"
#include "ogl/primitive.h"
#include "render/context/handle.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"

#include <Orelith/TNGeometry.h>

namespace TN {
namespace OGL {

namespace {

// The layer's bounds through its record transform (and the parent's for a 3-D layer, whose record
// transform stops at the parent's plane), as the enclosing integer rect.
IntRect layer_list_bounds_rect(const Layer *r, const Gstate *g)
{
    DRRect b = r->layer->get_bounds();
    TN_DRRectApplyTransform_(&b, &r->transform);
    if (r->flags & Layer::kThreeD)
        TN_DRRectApplyTransform_(&b, g->transform);
    IntRect out;
    out.set_enclosing(b);
    return out;
}

// Replaces *clip by its intersection with rect; true when something is left.
bool layer_list_narrow(Shape **clip, const IntRect &rect)
{
    shape_intersect_rect_into(clip, rect);
    return !shape_is_empty(*clip);
}

// Renderer flag 0x10: regions of more than one rectangle become their bounds.
void layer_list_simplify(Context *c, Shape **v)
{
    if (!(c->_effective_flags & 0x10) || shape_is_empty(*v) || shape_is_single_rect(*v))
        return;
    const IntRect bounds = shape_get_bounds(*v);
    shape_release(*v);
    *v = shape_new_rect(bounds);
}

// Draws a record's graph into the current target; its backdrop reads the target being drawn into.
void layer_list_draw(Context *c, Layer *r)
{
    ImagingNode *root = r->root;
    if ((c->_debug_flags & kDebugColorOffscreen) && !root->renders_in_place())
        root->_tint = ImagingNode::kTintOffscreen;
    if (r->backdrop != nullptr) {
        if (c->_bound_target != c->_target) {
            c->set_target(c->_target);
            c->_bound_target = c->_target;
        }
        r->backdrop->_source = c->_target;
    }
    ImagingNode::draw(root, nullptr);
    if (r->backdrop != nullptr)
        r->backdrop->_source = nullptr;
}

} // namespace

Layer *build_layer_list(Context *c, Render::LayerNode *node, Layer *list, const Gstate *gstate, Layer *parent)
{
    const Gstate *g = gstate != nullptr ? gstate : c->_gstate;
    if (g == nullptr)
        return list;
    Layer *r = build_layer_graph(c, node, parent, g, 0);
    if (r == nullptr)
        return list;
    r->next = list;
    return r;
}

void render_layer_list(Context *c, Layer *list, Gstate *g)
{
    bool culling = g->axis_aligned && !(c->_debug_flags & kDebugDisableOcclusionCulling);
    Shape *v = shape_retain(g->clip != nullptr ? g->clip : shape_empty());
    Layer *kept = nullptr;
    for (Layer *r = list, *next; r != nullptr; r = next) {
        next = r->next;
        if (shape_is_empty(v)) {
            release_layer(c, r);
            continue;
        }
        r->clip = shape_retain(v);
        bool keep = true;
        Render::Handle *handle = r->node->handle;
        if (g->axis_aligned && handle != nullptr) {
            if (c->_effective_flags & 0x10)
                keep = shape_intersects_rect(v, handle->bounds());
            else
                keep = layer_list_narrow(&r->clip, handle->bounds());
        }
        if (keep && r->layer->has_flags(Render::Layer::kLayerMasksToBounds))
            keep = layer_list_narrow(&r->clip, layer_list_bounds_rect(r, g));
        if (!keep) {
            release_layer(c, r);
            continue;
        }
        if (r->root == nullptr) {
            release_layer(c, r);
            continue;
        }
        ImagingNode::prepare_graph(r->root, shape_get_bounds(r->clip));
        r->root->_gstate.clip = r->clip;

        const Shape *opaque = r->node->opaque_shape;
        if (next != nullptr && (r->flags & (Layer::kBackgroundFilters | Layer::kCompositeNode)) &&
            r->backdrop != nullptr) {
            // The pixels under the layer that its backdrop reads must be drawn.
            Shape *more = shape_union_rect(v, r->backdrop->roi_bounds());
            shape_release(v);
            v = more;
        } else if (next != nullptr && culling && !(r->flags & Layer::kUnboundedBlend) && opaque != nullptr &&
                   shape_intersects(v, opaque)) {
            Shape *rest = shape_subtract(v, const_cast<Shape *>(opaque));
            if (shape_word_count(rest) > kCullingShapeWords) {
                shape_release(rest);
                if (handle != nullptr)
                    handle->add_flag_word(kHandleCullingOverflow);
                culling = false;
            } else {
                shape_release(v);
                v = rest;
            }
        }
        layer_list_simplify(c, &v);
        r->next = kept;
        kept = r;
    }
    shape_release(v);

    for (Layer *r = kept, *next; r != nullptr; r = next) {
        next = r->next;
        layer_list_draw(c, r);
        release_layer(c, r);
    }
}

} // namespace OGL
} // namespace TN
