// Layer records: their frame free list, building and preparation.

#include "ogl/ogl-layer.h"

#include "ogl/ogl-context.h"
#include "ogl/ogl-primitive.h"
#include "render/render-handle.h"
#include "render/render-layer-node.h"
#include "render/render-layer.h"
#include "x-arena.h"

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
    if (layer_matrix_is_affine(a) || layer_matrix_is_affine(b)) {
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
    (void)parent;
    prepare_layer_image(c, r, g);
    r->gstate.blend_mode = r->blend_mode;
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
    r->edge_mask = (n->flags & Render::LayerNode::kDisableEdgeAA) ? 0 : uint8_t(l->edge_antialiasing_mask());
    if (l->corner_radius() > 0.001f)
        r->flags |= Layer::kCornerRadius;
    if (visible) {
        if (l->background_pattern() != nullptr || l->background_color() != 0)
            r->flags |= Layer::kBackground;
        if (l->border_width() > 0.001f && (l->border_pattern() != nullptr || l->border_color() != 0))
            r->flags |= Layer::kBorder;
        if (l->contents() != nullptr)
            r->flags |= Layer::kContents;
        if (n->children.next != nullptr && n->children.next != &n->children)
            r->flags |= Layer::kSublayers;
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
