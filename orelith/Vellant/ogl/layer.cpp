// Layer records: their frame free list, building and preparation.

#include "ogl/layer.h"

#include "geometry/transform-measure.h"
#include "ogl/context.h"
#include "ogl/filter.h"
#include "ogl/layer-kinds.h"
#include "ogl/nodes.h"
#include "ogl/primitive.h"
#include "render/model/atom-names.h"
#include "render/model/filter.h"
#include "render/context/handle.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "x-alloc.h"
#include "x-arena.h"

#include <Orelith/TNTransform3D.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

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
    // Sublayers set two bits, so they alone make "several parts": a translucent layer draws them as
    // one group, and one sublayer never shows through another.
    if (__builtin_popcount(parts) > 1)
        r->flags |= Layer::kSeveralParts;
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
    if (r->root != nullptr)
        r->root->release();
    if (r->backdrop != nullptr)
        r->backdrop->release();
    r->root = nullptr;
    r->backdrop = nullptr;
    r->layer_node = nullptr;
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

Gstate *root_gstate(Layer *r)
{
    return &r->root->_gstate;
}

Gradient *layer_own_gradient(Layer *r, Gstate *g)
{
    if (g->gradient == nullptr)
        return nullptr;
    if (r->gradient_filter != nullptr)
        return r->gradient_filter == g->gradient ? r->gradient_filter : nullptr;
    r->gradient_filter = static_cast<Gradient *>(x_calloc(sizeof(Gradient)));
    if (r->gradient_filter == nullptr)
        return nullptr;
    *r->gradient_filter = *g->gradient;
    g->gradient = r->gradient_filter;
    return r->gradient_filter;
}

namespace {

// A node over the record's root (taking over the root's reference); false without memory.
bool layer_push_root(Layer *r, ImagingNode *node)
{
    if (node == nullptr)
        return false;
    node->set_input(0, r->root);
    r->root = node;
    return true;
}

// The placement of from (clip, planes, transform and its flags) given to node.
void layer_take_placement(ImagingNode *node, const Gstate &from)
{
    node->_gstate.clip = from.clip;
    node->_gstate.clip_planes = from.clip_planes;
    node->set_transform(*from.transform, from.translation_only);
    node->_gstate.axis_aligned = from.axis_aligned;
}

// The root's colour and colour filter move to node; the root's become white and none. A gradient
// colour filter stays behind: it colours shapes vertex by vertex through the geometry they are
// drawn with, which a quad or group node over the layer does not have (its surface is a rectangle
// of the device, the parent's plane or a scaled space, not the layer's outline). Under a gradient
// the colour stays too: it only stands for the ramp (a superlayer's, whose middle it is) where one
// colour is needed, and over the ramp's drawing it would colour the layer twice.
void layer_move_color(Gstate *from, ImagingNode *node)
{
    if (from->gradient == nullptr) {
        node->_gstate.modulation_color = from->modulation_color;
        from->modulation_color = 0xffffffff;
    }
    node->_gstate.color_filter = from->color_filter;
    node->_gstate.shade = from->shade;
    from->color_filter = nullptr;
    from->shade = 255;
}

// The gradient colour filter that colours the layer node maps the space its shapes are drawn in
// to the ramp's. When that space changes (a 3-D layer draws in its superlayer's plane, a layer
// with filters in a scaled space), the ramp is reached from the new space through to_old, which
// maps it to the old one. A ramp taken from the superlayer is copied for the record first.
void layer_rebase_gradient(Layer *r, const TNTransform3D &to_old)
{
    Gradient *g = layer_own_gradient(r, &r->layer_node->_gstate);
    if (g != nullptr)
        TNTransform3DConcat_(&g->transform, &to_old, &g->transform);
}

// Under a gradient colour filter the root's shapes take their colours from the ramp, not from the
// root's colour, so the opacity (alpha byte) and node colour (packed) given to that colour must
// reach the ramp's two colours as well.
void layer_color_gradient(Layer *r, Gstate *root, uint32_t alpha, uint32_t color)
{
    if (root->gradient == nullptr || (alpha == 255 && color == 0xffffffff))
        return;
    Gradient *g = layer_own_gradient(r, root);
    if (g == nullptr)
        return;
    // The ramp's colours are in the device's byte order, the node colour packed 0xRRGGBBAA.
    const uint32_t device = __builtin_bswap32(color);
    for (uint32_t *c : {&g->color0, &g->color1}) {
        if (alpha != 255)
            *c = scale_color(*c, alpha);
        if (color != 0xffffffff)
            *c = multiply_colors(*c, device);
    }
}

// Shade byte x (floor(k x 255 + 0.5) + 1) >> 8, for k in 0..1.
uint8_t layer_scale_shade(uint8_t shade, double k)
{
    if (!(k > 0))
        k = 0;
    if (k > 1)
        k = 1;
    return uint8_t((shade * (uint32_t(std::floor(k * 255 + 0.5)) + 1)) >> 8);
}

// Lighting and fog of the parent record dim a 3-D layer by how it faces the eye and how deep it is.
void layer_apply_depth_cues(Layer *r, Gstate *g)
{
    const Layer *parent = r->parent;
    if (parent == nullptr || (parent->lighting == nullptr && parent->fog == nullptr))
        return;
    if (parent->lighting != nullptr) {
        TNTransform3D inverse;
        if (TNTransform3DInvert_(&inverse, &r->transform)) {
            const double nx = inverse.m13, ny = inverse.m23, nz = inverse.m33;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            const double z = length > 0 ? std::fabs(nz / length) : 0;
            const double k = std::min(1.0, z * parent->lighting->scale + parent->lighting->bias);
            g->shade = layer_scale_shade(g->shade, k);
        }
    }
    if (parent->fog != nullptr) {
        r->node->update_depth_range();
        const double depth = (double(r->node->depth_min) + r->node->depth_max) / 2;
        const double k = std::min(1.0, std::exp2(parent->fog->density * depth));
        g->shade = layer_scale_shade(g->shade, std::isfinite(k) ? k : 0);
    }
}

// Steps 1 to 3: visibility and the parts the layer draws.
void layer_prepare_parts(Context *c, Layer *r)
{
    Render::LayerNode *n = r->node;
    Render::Layer *l = r->layer;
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

    const bool no_edge_aa = (c->_effective_flags & kFeatureNoEdgeAntialiasing) ||
                            (n->flags & Render::LayerNode::kDisableEdgeAA);
    r->edge_mask = no_edge_aa ? 0 : uint8_t(l->edge_antialiasing_mask());
    if (l->corner_radius() > 0.001f)
        r->flags |= Layer::kCornerRadius;
    if (!(r->flags & Layer::kMaskSide))
        layer_apply_compositing_filter(r, l->compositing_filter());
    if (!visible)
        return;
    if (l->background_pattern() != nullptr || l->background_color() != 0)
        r->flags |= Layer::kBackground;
    if (l->border_width() > 0.001f && (l->border_pattern() != nullptr || l->border_color() != 0))
        r->flags |= Layer::kBorder;
    if (l->shadow_opacity() > 0 && l->shadow_color() != 0)
        r->flags |= Layer::kShadow;
    if (l->contents() != nullptr)
        r->flags |= Layer::kContents;
    if (n->children.next != nullptr && n->children.next != &n->children)
        r->flags |= Layer::kSublayers;
    prepare_layer_subclass(c, r);
}

// Steps 4 and 5: the record transform, also the root's.
void layer_prepare_transform(Layer *r, const Gstate *g, Gstate *root)
{
    Render::LayerNode *n = r->node;
    root->transform = &r->transform;
    if (n->transform == nullptr && std::fabs(n->translation[2]) < 0.001f) {
        r->transform = *g->transform;
        if (g->translation_only) {
            r->transform.m41 += n->translation[0];
            r->transform.m42 += n->translation[1];
        } else {
            TNTransform3DTranslateRight_(&r->transform, n->translation[0], n->translation[1], 0);
        }
        root->translation_only = g->translation_only;
        r->translation_only = g->translation_only;
    } else {
        const TNTransform3D local = n->transform != nullptr
                                        ? *n->transform
                                        : TNTransform3DMakeTranslation(n->translation[0], n->translation[1],
                                                                       n->translation[2]);
        if (!concat_flat_transform(local, *g->transform, &r->transform)) {
            // Drawn in the parent's plane, which a quad node then maps through the parent transform.
            r->transform = local;
            r->flags |= Layer::kThreeD;
            root->axis_aligned = 0;
        }
        root->translation_only = 0;
    }
    // A transform with a non-finite entry places nothing anywhere: the layer draws nothing (its
    // rectangles would otherwise map to the unbounded rect and lift masks and clips).
    const float *e = &r->transform.m11;
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(e[i])) {
            r->flags = (r->flags | Layer::kInvisible) & ~(Layer::kPartFlags | Layer::kTranslucent);
            break;
        }
}

// Steps 6 to 9: filter and shadow nodes, in a space scaled by the transform's scale when the
// transform is 3-D, so that blur radii and offsets keep their size in layer units.
void layer_prepare_effects(Context *c, Layer *r)
{
    Gstate *root = root_gstate(r);
    if (r->flags & Layer::kNoFilters)
        return;
    r->filters = build_filter_records(r->layer->filters(), r, root, false);
    const bool shadow = (r->flags & Layer::kShadow) != 0;
    QuadNode *quad = nullptr;
    if ((r->filters != nullptr || shadow) && !layer_matrix_is_affine(r->transform)) {
        float s = transform_get_scale(r->transform);
        if (!(s > 0) || !std::isfinite(s))
            s = 1;
        quad = new_node<QuadNode>(c, r);
        if (quad != nullptr) {
            layer_take_placement(quad, *root);
            TNTransform3D back = TNTransform3DMakeScale(1 / s, 1 / s, 1);
            TNTransform3DConcat_(&back, &back, &r->transform);
            quad->set_transform(back, false);
            quad->_gstate.blend_mode = kBlendSourceOver;
            root->clip_planes = nullptr;
            r->layer_node->set_transform(TNTransform3DMakeScale(s, s, 1), false);
            root->axis_aligned = 0;
            layer_rebase_gradient(r, back);
        }
    }
    if (r->filters != nullptr)
        r->flags |= Layer::kFilters;
    for (const FilterRecord *f = r->filters; f != nullptr; f = f->next) {
        const Gstate placement = *root_gstate(r);
        ImagingNode *node = new_node<FilterNode>(c, r, f);
        if (!layer_push_root(r, node))
            break;
        layer_take_placement(node, placement);
    }
    if (shadow) {
        const Gstate placement = *root_gstate(r);
        ShadowNode *node = new_node<ShadowNode>(c, r);
        if (layer_push_root(r, node)) {
            layer_take_placement(node, placement);
            node->_gstate.blend_mode = kBlendSourceOver;
            const Render::Layer *l = r->layer;
            node->_color = l->shadow_color();
            node->_opacity = l->shadow_opacity();
            node->_offset[0] = l->shadow_offset().width;
            node->_offset[1] = l->shadow_offset().height;
            node->_radius = l->shadow_radius();
        }
    }
    if (quad != nullptr) {
        layer_move_color(root_gstate(r), quad);
        layer_push_root(r, quad);
    }
}

// Step 12: whether the parts are drawn into an offscreen group first.
void layer_choose_group(Context *c, Layer *r)
{
    if (r->flags & Layer::kOffscreenGroup)
        return;
    const bool translucent = (r->flags & Layer::kTranslucent) != 0;
    const bool group_opacity = !(c->_effective_flags & kFeatureNoGroupOpacity) &&
                               !(r->node->flags & Render::LayerNode::kDisableGroupOpacity);
    if (r->layer->has_flags(Render::Layer::kLayerProvidesBackdrop) ||
        (translucent && (r->flags & Layer::kSeveralParts) && group_opacity) ||
        (translucent && (r->flags & Layer::kFilters)) ||
        ((r->flags & Layer::kUnboundedBlend) && (r->flags & Layer::kSeveralParts)))
        r->flags |= Layer::kOffscreenGroup;
}

} // namespace

void prepare_layer_image(Context *c, Layer *r, const Gstate *g)
{
    layer_prepare_parts(c, r);
    layer_prepare_transform(r, g, root_gstate(r));
    // Drawn in the superlayer's plane, which the superlayer's transform maps to where the ramp
    // taken from the superlayer was drawn.
    if (r->flags & Layer::kThreeD)
        layer_rebase_gradient(r, *g->transform);
    layer_prepare_effects(c, r);

    // 10. Background filters (only under a parent, whose drawing is the backdrop).
    if (!(r->flags & (Layer::kNoFilters | Layer::kMaskSide)) && r->parent != nullptr) {
        r->background_filters = build_filter_records(r->layer->background_filters(), r, root_gstate(r), true);
        if (r->background_filters != nullptr)
            r->flags |= Layer::kBackgroundFilters;
    }

    // 11. Part counts.
    if (!(r->flags & Layer::kInvisible) || (r->flags & Layer::kUnboundedBlend))
        layer_count_parts(r);
    layer_choose_group(c, r);

    // 13. A group or a 3-D quad over the root takes over its colour.
    if (r->flags & (Layer::kOffscreenGroup | Layer::kThreeD)) {
        const Gstate placement = *root_gstate(r);
        ImagingNode *outer = (r->flags & Layer::kThreeD) ? static_cast<ImagingNode *>(new_node<QuadNode>(c, r))
                                                         : new_node<CombineNode>(c, r, uint8_t(2));
        if (outer != nullptr) {
            if (r->flags & Layer::kThreeD) {
                layer_take_placement(outer, *g);
                outer->_gstate.clip = placement.clip;
            } else {
                layer_take_placement(outer, placement);
            }
            outer->_gstate.blend_mode = kBlendSourceOver;
            layer_move_color(root_gstate(r), outer);
            layer_push_root(r, outer);
        }
    }

    // 14. Colour: opacity, then the node's colour, on the root and on a ramp that colours it.
    Gstate *root = root_gstate(r);
    if (r->opacity < 1)
        root->modulation_color = scale_color(root->modulation_color, layer_alpha_byte(r->opacity));
    const uint32_t color = r->node->color;
    if (color != 0xffffffff)
        root->modulation_color =
            root->modulation_color == 0xffffffff ? color : multiply_colors(root->modulation_color, color);
    layer_color_gradient(r, root, r->opacity < 1 ? layer_alpha_byte(r->opacity) : 255, color);

    // 15. Depth cues, for layers not in the plane of the screen.
    if (!layer_matrix_is_affine(r->transform))
        layer_apply_depth_cues(r, root);
}

} // namespace OGL
} // namespace TN
