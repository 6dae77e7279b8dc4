// Layer records: their frame free list, building and preparation.

#include "ogl/ogl-layer.h"

#include "geometry/transform-measure.h"
#include "ogl/ogl-context.h"
#include "ogl/ogl-filter.h"
#include "ogl/ogl-layer-kinds.h"
#include "ogl/ogl-primitive.h"
#include "objects/atom-names.h"
#include "render/render-filter.h"
#include "render/render-handle.h"
#include "render/render-layer-node.h"
#include "render/render-layer.h"
#include "render/render-transition.h"
#include "x-alloc.h"
#include "x-arena.h"

#include <Orelith/TNTransform3D.h>

#include <cmath>
#include <cstring>

namespace TN {
namespace OGL {

namespace {

constexpr uint32_t kLayerDefaultBlend = kBlendSourceOver;


bool layer_matrix_is_affine(const TNTransform3D &m)
{
    return m.m13 == 0 && m.m14 == 0 && m.m23 == 0 && m.m24 == 0 && m.m31 == 0 && m.m32 == 0 && m.m33 == 1 &&
           m.m34 == 0 && m.m43 == 0 && m.m44 == 1;
}

// Affine apart from its z translation.
bool layer_matrix_is_flat(const TNTransform3D &m)
{
    return m.m13 == 0 && m.m14 == 0 && m.m23 == 0 && m.m24 == 0 && m.m31 == 0 && m.m32 == 0 && m.m33 == 1 &&
           m.m34 == 0 && m.m44 == 1;
}

// floor(o x 255 + 0.5) for o in 0..1 (non-finite counts as 0).
uint32_t layer_alpha_byte(float o)
{
    if (!(o > 0))
        return 0;
    if (o >= 1)
        return 255;
    return uint32_t(std::floor(o * 255 + 0.5f));
}

void layer_count_parts(Layer *r)
{
    const uint32_t parts = r->flags & Layer::kPartFlags;
    if (parts == 0)
        return;
    r->flags |= Layer::kOnePart;
    // The sublayer bits count as one part.
    uint32_t n = __builtin_popcount(parts & ~Layer::kSublayers) + ((parts & Layer::kSublayers) ? 1 : 0);
    if (n > 1)
        r->flags |= Layer::kSeveralParts;
}

// A transition object without effect and filter (a fade) gives the record its old side, drawn as a
// cross-fade; transitions drawn by an effect show their new side until effects can draw.
void layer_build_transition_pair(Context *c, Layer *r, Layer *parent, const Gstate *g)
{
    Render::LayerNode *n = r->node;
    Render::Object *record = n->transition_record;
    if (record == nullptr || record->type() != Render::Transition::type_number || n->transition_node == nullptr)
        return;
    auto *transition = static_cast<Render::Transition *>(record);
    if (transition->effect() != nullptr || transition->filter() != nullptr)
        return;
    r->old_side = build_layer_graph(c, n->transition_node, parent, g, Layer::kMaskSide);
    r->progress = transition->progress();
}

struct LayerCompositingMode {
    const char *name;
    uint8_t mode;
    bool unbounded;     // changes pixels outside the layer
};

const LayerCompositingMode kLayerCompositingModes[] = {
    {"clear", kBlendClear, true},          {"copy", kBlendCopy, true},
    {"sourceOver", kBlendSourceOver, false}, {"sourceIn", kBlendSourceIn, true},
    {"sourceOut", kBlendSourceOut, true},  {"sourceAtop", kBlendSourceAtop, false},
    {"destOver", kBlendDestOver, false},   {"destIn", kBlendDestIn, true},
    {"destOut", kBlendDestOut, false},     {"destAtop", kBlendDestAtop, true},
    {"xor", kBlendXor, false},             {"plusL", kBlendPlusL, false},
    {"multiply", kBlendMultiply, false},
};

// A compositing filter of a known type sets the record's blend mode and its flags.
void layer_apply_compositing_filter(Layer *r, const Render::Filter *filter)
{
    if (filter == nullptr || !filter->has_flags(0x1))
        return;
    const TNAtom type = filter->filter_type();
    for (const LayerCompositingMode &m : kLayerCompositingModes) {
        if (static_atom_lookup(m.name, std::strlen(m.name)) != type)
            continue;
        r->blend_mode = m.mode;
        if (m.unbounded)
            r->flags |= Layer::kCompositingBlend;
        if (m.mode != kBlendSourceOver)
            r->flags |= Layer::kUnboundedBlend;
        return;
    }
}

// The node's user clip planes (parent space) as device-space planes of the record's gstate: through
// the inverse transpose of the parent transform, then z eliminated on the layer's own plane
// (z_layer = 0) with the inverse of the record transform. False when that cannot be done (a
// singular transform, or m33 of 0: the layer is seen edge-on), and the layer is then clipped away.
bool layer_add_clip_planes(Context *c, Layer *r, const Gstate *g)
{
    const Render::ClipPlane *planes = r->node->clip_planes;
    if (planes == nullptr)
        return true;
    TNTransform3D parent_inverse, m;
    if (!TNTransform3DInvert_(&parent_inverse, g->transform) || !TNTransform3DInvert_(&m, &r->transform))
        return false;
    if (m.m33 == 0 || !std::isfinite(m.m33))
        return false;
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
        stored->next = r->gstate.clip_planes;
        stored->index = (stored->next != nullptr ? stored->next->index : 0) + 1;
        r->gstate.clip_planes = stored;
    }
    return true;
}

void layer_free_filter_records(FilterRecord *list)
{
    while (list != nullptr) {
        FilterRecord *next = list->next;
        x_free(list, sizeof(FilterRecord));
        list = next;
    }
}

} // namespace

uint32_t scale_color(uint32_t color, uint32_t k)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((color >> shift) & 0xff) * (k + 1)) >> 8) << shift;
    return out;
}

uint32_t multiply_colors(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xff) * (((b >> shift) & 0xff) + 1)) >> 8) << shift;
    return out;
}

bool concat_flat_transform(const TNTransform3D &a, const TNTransform3D &b, TNTransform3D *out)
{
    // A layer matrix with a perspective column stays 3-D whatever its parent is.
    const bool perspective = a.m14 != 0 || a.m24 != 0 || a.m34 != 0 || a.m44 != 1;
    if (layer_matrix_is_affine(a) || (layer_matrix_is_affine(b) && !perspective)) {
        TNTransform3DConcat_(out, &a, &b);
        return true;
    }
    if (!layer_matrix_is_flat(a))
        return false;
    TNTransform3D flat = a;
    flat.m43 = 0;
    TNTransform3DConcat_(out, &flat, &b);
    return true;
}

Layer *new_layer(Context *c)
{
    Layer *r = c->_free_layers;
    if (r != nullptr)
        c->_free_layers = r->next;
    else if (c->_arena != nullptr)
        r = static_cast<Layer *>(x_arena_alloc(c->_arena, sizeof(Layer)));
    if (r != nullptr)
        std::memset(static_cast<void *>(r), 0, sizeof(Layer));
    return r;
}

void release_layer(Context *c, Layer *r)
{
    if (r == nullptr)
        return;
    shape_release(r->clip);
    r->clip = nullptr;
    if (r->old_side != nullptr) {
        release_layer(c, r->old_side);
        r->old_side = nullptr;
    }
    layer_free_filter_records(r->filters);
    layer_free_filter_records(r->background_filters);
    if (r->lighting != nullptr)
        x_free(r->lighting, sizeof(LightingRecord));
    if (r->fog != nullptr)
        x_free(r->fog, sizeof(FogRecord));
    if (r->gradient_filter != nullptr)
        x_free(r->gradient_filter, sizeof(Gradient));
    r->filters = r->background_filters = nullptr;
    r->lighting = nullptr;
    r->fog = nullptr;
    r->gradient_filter = nullptr;
    r->next = c->_free_layers;
    c->_free_layers = r;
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
    Layer *r = new_layer(c);
    if (r == nullptr)
        return nullptr;
    r->node = node;
    r->layer = node->layer;
    r->flags = flags;
    r->blend_mode = kLayerDefaultBlend;
    prepare_layer_image(c, r, g);
    r->gstate.blend_mode = r->blend_mode;
    if (!layer_add_clip_planes(c, r, g))
        r->flags |= Layer::kInvisible;
    if (!(flags & Layer::kMaskSide))
        layer_build_transition_pair(c, r, parent, g);
    return r;
}

void prepare_layer_image(Context *c, Layer *r, const Gstate *g)
{
    Render::LayerNode *n = r->node;
    Render::Layer *l = r->layer;

    // 1. Visibility.
    float o = l->has_flags(Render::Layer::kLayerHidden) ? 0.0f : n->opacity;
    if (!std::isfinite(o))
        o = 0;
    if (o > 0 && (n->color & 0xff) != 0) {
        if (o < 1 || (n->color & 0xff) != 0xff)
            r->flags |= Layer::kTranslucent;
    } else {
        r->flags |= Layer::kInvisible;
        o = 0;
    }
    r->opacity = o;
    const bool visible = !(r->flags & Layer::kInvisible);

    // 2, 3. Parts.
    const bool no_edge_aa = (c->_effective_flags & kFeatureNoEdgeAntialiasing) ||
                            (n->flags & Render::LayerNode::kDisableEdgeAA);
    r->edge_mask = no_edge_aa ? 0 : uint8_t(l->edge_antialiasing_mask());
    if (l->corner_radius() > 0.001f)
        r->flags |= Layer::kCornerRadius;
    if (!(r->flags & Layer::kMaskSide))
        layer_apply_compositing_filter(r, l->compositing_filter());
    if (visible) {
        if (l->background_pattern() != nullptr || l->background_color() != 0)
            r->flags |= Layer::kBackground;
        if (l->border_width() > 0.001f && (l->border_pattern() != nullptr || l->border_color() != 0))
            r->flags |= Layer::kBorder;
        if (l->contents() != nullptr)
            r->flags |= Layer::kContents;
        if (n->children.next != nullptr && n->children.next != &n->children)
            r->flags |= Layer::kSublayers;
        prepare_layer_subclass(c, r);
    }

    // 4, 5. Transform.
    init_gstate(&r->gstate, g);
    r->gstate.clip = nullptr;
    r->gstate.transform = &r->transform;
    if (n->transform == nullptr && std::fabs(n->translation[2]) < 0.001f) {
        r->transform = *g->transform;
        if (g->translation_only) {
            r->transform.m41 += n->translation[0];
            r->transform.m42 += n->translation[1];
        } else {
            TNTransform3DTranslateRight_(&r->transform, n->translation[0], n->translation[1], 0);
        }
        r->gstate.translation_only = g->translation_only;
    } else {
        const TNTransform3D local = n->transform != nullptr
                                        ? *n->transform
                                        : TNTransform3DMakeTranslation(n->translation[0], n->translation[1],
                                                                       n->translation[2]);
        if (!concat_flat_transform(local, *g->transform, &r->transform)) {
            TNTransform3DConcat_(&r->transform, &local, g->transform);
            r->flags |= Layer::kThreeD;
            r->gstate.axis_aligned = 0;
        }
        r->gstate.translation_only = 0;
    }

    // A transform with a non-finite entry places nothing anywhere: the layer draws nothing (its
    // rectangles would otherwise map to the unbounded rect and lift masks and clips).
    const float *e = &r->transform.m11;
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(e[i])) {
            r->flags = (r->flags | Layer::kInvisible) & ~(Layer::kPartFlags | Layer::kTranslucent);
            break;
        }

    // 11. Part counts.
    if (visible || (r->flags & Layer::kUnboundedBlend))
        layer_count_parts(r);

    // 12. Offscreen group: parts that overlap must not show through each other at partial opacity.
    if (!(r->flags & Layer::kOffscreenGroup)) {
        const bool translucent = (r->flags & Layer::kTranslucent) != 0;
        const bool group_opacity = !(c->_effective_flags & kFeatureNoGroupOpacity) &&
                                   !(n->flags & Render::LayerNode::kDisableGroupOpacity);
        if (l->has_flags(Render::Layer::kLayerProvidesBackdrop) ||
            (translucent && (r->flags & Layer::kSeveralParts) && group_opacity) ||
            (translucent && (r->flags & Layer::kFilters)) ||
            ((r->flags & Layer::kUnboundedBlend) && (r->flags & Layer::kSeveralParts)))
            r->flags |= Layer::kOffscreenGroup;
    }

    // Bounds mask: masking to bounds that a clip rectangle cannot express (rounded corners, or a
    // transform that turns the bounds off the axes) draws the layer through a mask of its bounds.
    if (l->has_flags(Render::Layer::kLayerMasksToBounds) && !(r->flags & Layer::kMaskSide) &&
        (r->flags & Layer::kOnePart) && !l->has_flags(Render::Layer::kLayerContentInsideClip) &&
        ((r->flags & Layer::kCornerRadius) || !transform_is_rectilinear(r->transform)))
        r->flags |= Layer::kBoundsMask;

    // 14. Colour: opacity, then the node's colour.
    r->gstate.modulation_color = g->modulation_color;
    r->gstate.shade = g->shade;
    if (o < 1)
        r->gstate.modulation_color = scale_color(r->gstate.modulation_color, layer_alpha_byte(o));
    if (n->color != 0xffffffff)
        r->gstate.modulation_color = r->gstate.modulation_color == 0xffffffff
                                         ? n->color
                                         : multiply_colors(r->gstate.modulation_color, n->color);
}

} // namespace OGL
} // namespace TN
