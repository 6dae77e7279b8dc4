// Building a record's imaging graph: the record itself, the mask of its bounds, blending with the
// backdrop through background filters, user clip planes, and transition pairs.

#include "ogl/layer.h"

#include "geometry/transform-measure.h"
#include "ogl/context.h"
#include "ogl/filter.h"
#include "ogl/nodes.h"
#include "ogl/primitive.h"
#include "render/context/handle.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/animation/transition-effect.h"
#include "x-arena.h"

#include <Orelith/TNGeometry.h>

#include <algorithm>
#include <cmath>

namespace TN {
namespace OGL {

namespace {

constexpr uint32_t kGraphContentsResize = 9;
constexpr uint32_t kGraphContentsResizeAspect = 10;

// The placement of from (clip, planes, transform and flags), shade 255, no colour filter and white.
void graph_place(ImagingNode *node, const Gstate &from)
{
    node->_gstate.clip = from.clip;
    node->_gstate.clip_planes = from.clip_planes;
    node->set_transform(*from.transform, from.translation_only);
    node->_gstate.axis_aligned = from.axis_aligned;
    node->_gstate.shade = 255;
    node->_gstate.color_filter = nullptr;
    node->_gstate.gradient = nullptr;
    node->_gstate.modulation_color = 0xffffffff;
}

// The node's user clip planes (parent space) as device-space planes of the root's gstate: through
// the inverse transpose of the parent transform, then z eliminated on the layer's own plane
// (z_layer = 0) with the inverse of the record transform. False when that cannot be done (a
// singular transform, or m33 of 0: the layer is seen edge-on), and the layer is then clipped away.
bool graph_add_clip_planes(Context *c, Layer *r, const Gstate *g)
{
    const Render::ClipPlane *planes = r->node->clip_planes;
    if (planes == nullptr)
        return true;
    TNTransform3D parent_inverse, m;
    if (!TNTransform3DInvert_(&parent_inverse, g->transform) || !TNTransform3DInvert_(&m, &r->transform))
        return false;
    if (m.m33 == 0 || !std::isfinite(m.m33))
        return false;
    Gstate *root = root_gstate(r);
    const float *t = &parent_inverse.m11;   // row-major: t[4 * row + column]
    for (const Render::ClipPlane *plane = planes; plane != nullptr; plane = plane->next) {
        const float p[4] = {float(plane->a), float(plane->b), float(plane->c), float(plane->d)};
        // p x transpose(inverse): q_j = sum_i p_i inverse[j][i].
        float q[4];
        for (int j = 0; j < 4; ++j)
            q[j] = p[0] * t[4 * j] + p[1] * t[4 * j + 1] + p[2] * t[4 * j + 2] + p[3] * t[4 * j + 3];
        const float k = -q[2] / m.m33;
        auto *stored = c->_arena ? static_cast<ClipPlane *>(x_arena_alloc(c->_arena, sizeof(ClipPlane))) : nullptr;
        if (stored == nullptr)
            return false;
        stored->a = q[0] + m.m13 * k;
        stored->b = q[1] + m.m23 * k;
        stored->c = 0;
        stored->d = q[3] + m.m43 * k;
        if (!std::isfinite(stored->a) || !std::isfinite(stored->b) || !std::isfinite(stored->d))
            return false;
        stored->next = root->clip_planes;
        stored->index = (stored->next != nullptr ? stored->next->index : 0) + 1;
        root->clip_planes = stored;
    }
    return true;
}

// Step 3: content masked by its bounds, or blended with the (filtered) backdrop.
void graph_add_mask_and_backdrop(Context *c, Layer *r, const Gstate *g)
{
    ImagingNode *mask = build_bounds_mask(c, r, g);
    const bool backdrop = (r->flags & (Layer::kBackgroundFilters | Layer::kCompositeNode)) ||
                          (mask != nullptr && (r->flags & Layer::kCompositingBlend));
    if (!backdrop) {
        if (mask == nullptr)
            return;
        auto *masked = new_node<CombineNode>(c, r, uint8_t(3));
        if (masked == nullptr) {
            mask->release();
            return;
        }
        graph_place(masked, *g);
        masked->set_input(0, r->root);
        masked->set_input(1, mask);
        r->root = masked;
        return;
    }
    auto *b = new_node<BackdropNode>(c, r);
    if (b == nullptr) {
        if (mask != nullptr)
            mask->release();
        return;
    }
    graph_place(b, *g);
    r->backdrop = static_cast<BackdropNode *>(b->retain());
    ImagingNode *last = b;
    for (const FilterRecord *f = r->background_filters; f != nullptr; f = f->next) {
        auto *node = new_node<FilterNode>(c, r, f);
        if (node == nullptr)
            break;
        graph_place(node, *g);
        node->set_input(0, last);
        last = node;
    }
    auto *blend = new_node<BlendNode>(c, r);
    if (blend == nullptr) {
        last->release();
        if (mask != nullptr)
            mask->release();
        return;
    }
    graph_place(blend, *g);
    blend->_gstate.blend_mode = r->blend_mode;
    blend->set_input(0, last);
    blend->set_input(1, r->root);
    r->root = blend;
    if (mask == nullptr)
        return;
    auto *mixed = new_node<CombineNode>(c, r, uint8_t(6));
    if (mixed == nullptr) {
        mask->release();
        return;
    }
    graph_place(mixed, *g);
    mixed->set_input(0, r->root);
    mixed->set_input(1, r->backdrop->retain());
    mixed->set_input(2, mask);
    r->root = mixed;
}

// Step 5: a root that cannot clip by itself is drawn through a combine node of kind 1, which takes
// over its gstate.
void graph_add_outer_combine(Context *c, Layer *r, const Gstate *g)
{
    root_gstate(r)->clip_planes = g->clip_planes;
    const bool planes = r->node->clip_planes != nullptr || g->clip_planes != nullptr;
    if (!r->root->needs_combine(planes))
        return;
    auto *outer = new_node<CombineNode>(c, r, uint8_t(1));
    if (outer == nullptr)
        return;
    Gstate *inner = root_gstate(r);
    outer->_gstate = *inner;
    outer->set_transform(*inner->transform, inner->translation_only);
    inner->blend_mode = kBlendCopy;
    inner->modulation_color = 0xffffffff;
    inner->shade = 255;
    inner->color_filter = nullptr;
    inner->gradient = nullptr;
    outer->set_input(0, r->root);
    r->root = outer;
}

// The mid-point of the ramp stands for the whole where a single colour is needed, on the node
// whose drawing the gradient colours: the root, or the layer node below a quad node (which leaves
// the gradient where the layer's shapes are drawn, and must not colour their result again).
void graph_color_gradient_holder(Layer *r)
{
    const Gradient *g = r->gradient_filter;
    Gstate *root = root_gstate(r);
    Gstate *own = &r->layer_node->_gstate;
    Gstate *holder = root->gradient == g || own->gradient != g ? root : own;
    uint32_t mid = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t c0 = int32_t(g->color0 >> shift & 0xff), c1 = int32_t(g->color1 >> shift & 0xff);
        mid |= uint32_t(c0 + (((c1 - c0) * 128) >> 8)) << shift;
    }
    // The ramp's colours are in the device's byte order; a gstate's colour is packed 0xRRGGBBAA.
    holder->modulation_color = __builtin_bswap32(mid);
}

Layer *graph_build_record(Context *c, Render::LayerNode *node, Layer *parent, const Gstate *g, uint32_t flags)
{
    Layer *r = new_layer(c);
    if (r == nullptr)
        return nullptr;
    r->node = node;
    r->layer = node->layer;
    r->parent = parent;
    r->flags = flags;
    r->blend_mode = kBlendSourceOver;
    auto *own = new_node<LayerNode>(c, r);
    if (own == nullptr) {
        release_layer(c, r);
        return nullptr;
    }
    Gstate &og = own->_gstate;
    og.clip = g->clip;
    og.clip_planes = g->clip_planes;
    og.color_filter = g->color_filter;
    og.gradient = g->gradient;
    og.modulation_color = g->modulation_color;
    og.shade = 255;
    og.blend_mode = kBlendSourceOver;
    og.axis_aligned = g->axis_aligned;
    r->root = own;
    r->layer_node = own;
    prepare_layer_image(c, r, g);
    if (!(flags & Layer::kMaskSide))
        graph_add_mask_and_backdrop(c, r, g);
    graph_add_outer_combine(c, r, g);
    if (!graph_add_clip_planes(c, r, g))
        r->flags |= Layer::kInvisible;
    Gstate *root = root_gstate(r);
    if (r->backdrop == nullptr)
        root->blend_mode = r->blend_mode;
    if (r->gradient_filter != nullptr)
        graph_color_gradient_holder(r);
    return r;
}

bool graph_has_transition(const Render::LayerNode *n)
{
    const Render::Object *record = n->transition_record;
    return record != nullptr && record->type() == Render::Transition::type_number && n->transition_node != nullptr;
}

// A side whose transition carries a key is drawn through a cache node, so that its rasterisation is
// kept across frames; the node takes over the record's reference on the root.
void graph_cache_side(Context *c, Layer *r, uint32_t key, const Gstate &g)
{
    if (r == nullptr || r->root == nullptr || key == 0)
        return;
    auto *cache = new_node<CacheNode>(c, r, key);
    if (cache == nullptr)
        return;
    graph_place(cache, g);
    cache->set_input(0, r->root);
    r->root = cache;
}

// The new side over the old: a cross-fade by the progress when no effect draws the transition (and
// it has no filter), else a transition node for the effect. The first sequence number keys the new
// side's cache, the second the old side's.
Layer *graph_build_transition_pair(Context *c, Render::LayerNode *n, Layer *parent, const Gstate *g, uint32_t flags)
{
    auto *transition = static_cast<Render::Transition *>(n->transition_record);
    const bool fade = transition->effect() == nullptr && transition->filter() == nullptr;
    Gstate side;
    init_gstate(&side, g);
    if (!fade) {
        side.transform = &TNTransform3DIdentity;
        side.translation_only = 1;
        side.axis_aligned = 0;
    }
    Layer *fresh = graph_build_record(c, n, parent, &side, flags);
    if (fresh == nullptr)
        return nullptr;
    Layer *old = graph_build_record(c, n->transition_node, parent, &side, Layer::kMaskSide);
    graph_cache_side(c, fresh, transition->first_sequence_number(), side);
    graph_cache_side(c, old, transition->second_sequence_number(), side);
    ImagingNode *pair;
    if (fade) {
        const float p = transition->progress();
        pair = new_node<CombineNode>(c, fresh, uint8_t(5), std::isfinite(p) ? std::min(1.0f, std::max(0.0f, p)) : 0.0f);
    } else {
        pair = new_node<TransitionNode>(c, fresh, transition);
    }
    if (pair == nullptr) {
        release_layer(c, old);
        return fresh;
    }
    graph_place(pair, *g);
    pair->_gstate.blend_mode = fresh->blend_mode;
    ImagingNode *old_root = old != nullptr ? old->root : nullptr;
    pair->set_input(fade ? 0 : 1, fresh->root);
    pair->set_input(fade ? 1 : 0, old_root);
    fresh->root = pair;
    if (old != nullptr) {
        old->root = nullptr;
        fresh->old_side = old;
    }
    return fresh;
}

// Whether the bounds clip is more than a clip rectangle can express.
bool graph_needs_bounds_mask(const Layer *r, const Gstate *g)
{
    if (r->flags & (Layer::kCornerRadius | Layer::kBackgroundFilters | Layer::kUnboundedBlend | Layer::kThreeD))
        return true;
    const Render::LayerNode *n = r->node;
    const bool turned = (n->transform != nullptr && !transform_is_rectilinear(*n->transform)) ||
                        (!g->translation_only && !transform_is_rectilinear(*g->transform));
    const uint32_t gravity = r->layer->contents_gravity();
    const bool drawn = (r->flags & (Layer::kBackground | Layer::kBorder | Layer::kShadow | Layer::kSublayers)) ||
                       ((r->flags & Layer::kContents) && gravity != kGraphContentsResize &&
                        gravity != kGraphContentsResizeAspect);
    if (turned && drawn)
        return true;
    if (r->edge_mask == 0)
        return false;
    // Bounds off the pixel grid need their antialiased edges.
    DRRect b = r->layer->get_bounds();
    TN_DRRectApplyTransform_(&b, &r->transform);
    if (r->flags & Layer::kThreeD)
        TN_DRRectApplyTransform_(&b, g->transform);
    auto off = [](double v) { return std::fabs(v - std::nearbyint(v)) >= 0.001; };
    return off(b.origin.x) || off(b.origin.y) || off(b.origin.x + b.size.width) || off(b.origin.y + b.size.height);
}

} // namespace

ImagingNode *build_bounds_mask(Context *c, Layer *r, const Gstate *g)
{
    const uint32_t drawn = Layer::kOnePart | Layer::kFilters | Layer::kBackgroundFilters | Layer::kUnboundedBlend;
    if (!(r->flags & drawn) || (r->flags & Layer::kMaskSide) ||
        r->layer->has_flags(Render::Layer::kLayerContentInsideClip))
        return nullptr;
    const bool masks_to_bounds = r->layer->has_flags(Render::Layer::kLayerMasksToBounds);
    if (r->node->mask_node != nullptr)
        r->flags |= Layer::kMaskLayer;
    if ((r->node->mask_node == nullptr || masks_to_bounds) && masks_to_bounds && graph_needs_bounds_mask(r, g))
        r->flags |= Layer::kBoundsMask;
    if (!(r->flags & (Layer::kBoundsMask | Layer::kMaskLayer)))
        return nullptr;
    auto *mask = new_node<MaskNode>(c, r);
    if (mask == nullptr)
        return nullptr;
    mask->_bounds = (r->flags & Layer::kBoundsMask) != 0;
    mask->_mask_layer = (r->flags & Layer::kMaskLayer) != 0;
    mask->_gstate.blend_mode = kBlendSourceIn;
    mask->_gstate.clip = g->clip;
    mask->_gstate.axis_aligned = g->axis_aligned;
    mask->set_transform(r->transform, r->translation_only);
    if (!(r->flags & Layer::kThreeD))
        return mask;
    // A 3-D layer's mask lies in its parent's plane, mapped to the device like the layer.
    mask->_gstate.axis_aligned = 0;
    auto *quad = new_node<QuadNode>(c, r);
    if (quad == nullptr)
        return mask;
    graph_place(quad, *g);
    quad->set_input(0, mask);
    return quad;
}

Layer *build_layer_graph(Context *c, Render::LayerNode *node, Layer *parent, const Gstate *g, uint32_t flags)
{
    if (node == nullptr || node->layer == nullptr)
        return nullptr;
    if (node->handle != nullptr) {
        const IntRect &b = node->handle->bounds();
        if (b.width == 0 || b.height == 0)
            return nullptr;
    }
    if (!(flags & Layer::kMaskSide) && graph_has_transition(node))
        return graph_build_transition_pair(c, node, parent, g, flags);
    return graph_build_record(c, node, parent, g, flags);
}

} // namespace OGL
} // namespace TN
