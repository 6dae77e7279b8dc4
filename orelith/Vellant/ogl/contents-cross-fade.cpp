// Interpolated contents (a contents animation caught between two images): the to side weighted by
// the fraction over the from side. Two sides covering the same pixels are drawn in one pass with
// both textures bound and the cross-fade combiner; a lone visible side is drawn at its share; any
// other pair is mixed in an offscreen surface first.

#include "ogl/layer-content.h"

#include "ogl/contents-texture.h"
#include "ogl/context.h"
#include "ogl/image.h"
#include "ogl/primitive.h"
#include "ogl/surface.h"
#include "render/images/texture.h"
#include "render/layers/layer.h"
#include "render/model/debug-flags.h"
#include "render/model/interpolator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TN {
namespace OGL {

namespace {

struct FadeSide {
    Render::Texture *texture;
    ContentsGeometry geo;
    bool visible;
};

FadeSide fade_side(Context *c, Layer *r, Render::Object *object)
{
    FadeSide side = {object != nullptr ? object->as_texture() : nullptr, {}, false};
    if (side.texture != nullptr)
        side.visible = init_contents_geometry(side.texture, &side.geo, r, c->_gstate, c)->visible;
    if (side.visible && r->layer->minification_filter() == Render::Layer::kFilterLanczos)
        side.texture = prescale_contents(c, side.texture, &side.geo);
    return side;
}

bool fade_same_rect(const ContentsGeometry &a, const ContentsGeometry &b)
{
    return std::equal(a.dest_rect, a.dest_rect + 4, b.dest_rect) &&
           std::memcmp(&a.transform, &b.transform, sizeof(a.transform)) == 0;
}

// Whether one pass can draw the pair: the same quad for both, nothing to modulate and no edge to
// antialias (the edge image would need a unit of its own). A colour filter or gradient also
// modulates, so it keeps the offscreen mix that applies it.
bool fade_in_one_pass_allowed(const Gstate *g, uint32_t color, const FadeSide &to, const FadeSide &from,
                              uint32_t edge_mask)
{
    const uint32_t flags = to.geo.draw_flags | from.geo.draw_flags;
    return color == 0xffffffff && g->gradient == nullptr && g->color_filter == nullptr && !(flags & kDrawSubRect) &&
           fade_same_rect(to.geo, from.geo) && (edge_mask == 0 || !(flags & kDrawOffGrid));
}

// T on unit 0 and F on unit 1 under the cross-fade combiner (F + (T - F) x t); false, nothing
// drawn, when a side cannot be bound or the back end cannot draw the combiner.
bool fade_in_one_pass(Context *c, Layer *r, FadeSide &to, FadeSide &from, float t)
{
    const uint32_t min = contents_filter_code(r->layer->minification_filter());
    const uint32_t mag = contents_filter_code(r->layer->magnification_filter());
    const float bias = r->layer->minification_filter_bias();
    float tex0[4], tex1[4];
    Image *t_image = c->bind_texture(0, to.texture, to.geo.draw_flags, min, mag, bias, &to.geo, tex0);
    if (t_image == nullptr)
        return false;
    Image *f_image = c->bind_texture(1, from.texture, from.geo.draw_flags, min, mag, bias, &from.geo, tex1);
    if (f_image == nullptr) {
        c->unbind_texture(t_image, 0);
        return false;
    }
    c->_state->combiner = kCombinerCrossFade;
    c->_state->function_argument = t;
    const bool drawable = c->can_draw_combiner();
    if (drawable) {
        set_blending(c, (c->_state->blend_mode & 15) != kBlendCopy);
        const FloatRect src = {0, 0, to.geo.source_size[0], to.geo.source_size[1]};
        const QuadDesc d = layer_quad_desc(&src, &to.geo.transform, to.geo.translation_only, 0, 0);
        draw_image_pair(c, d, tex0, tex1, to.geo.nine_part ? to.geo.centre_rect : nullptr,
                        to.geo.centre_texcoords);
        set_blending(c, false);
    }
    c->_state->combiner = kCombinerColor;
    c->unbind_texture(f_image, 1);
    c->unbind_texture(t_image, 0);
    return drawable;
}

// A side at its share of color. Under a gradient colour filter the gradient's colours carry the
// share, as they stand in for the stage colour: the side is coloured as a still layer is, through
// its own geometry, whatever the transform.
void fade_draw_share(Context *c, Layer *r, FadeSide &side, uint32_t color, uint32_t share)
{
    const Gstate *g = c->_gstate;
    c->_state->color = scale_color(color, share);
    Gstate weighted;
    Gradient ramp;
    Gstate *previous = nullptr;
    if (g->gradient != nullptr) {
        ramp = *g->gradient;
        ramp.color0 = scale_color(ramp.color0, share);
        ramp.color1 = scale_color(ramp.color1, share);
        weighted = *g;
        weighted.gradient = &ramp;
        previous = set_gstate(c, &weighted);
    }
    draw_contents_image(c, r, side.texture, side.geo);
    if (previous != nullptr)
        set_gstate(c, previous);
}

// One side alone, weighted by its share.
void fade_one_side(Context *c, Layer *r, FadeSide &side, uint32_t color, uint32_t share)
{
    set_blending(c, (c->_state->blend_mode & 15) != kBlendCopy);
    fade_draw_share(c, r, side, color, share);
    set_blending(c, false);
}

// Both: T x w plus F x (255 - w) in a surface over the visible part of the union, then drawn with
// the layer's colour. A gradient cannot colour the mix afterwards (the surface is a device
// rectangle, not the layer's plane, where the ramp is clamped), so each side carries it into the
// surface at its share; the sum is the gradient times the mix.
void fade_offscreen(Context *c, Layer *r, FadeSide &to, FadeSide &from, uint32_t color, uint32_t w)
{
    const Gstate *g = c->_gstate;
    DRRect u = {{std::min(to.geo.dest_rect[0], from.geo.dest_rect[0]),
                 std::min(to.geo.dest_rect[1], from.geo.dest_rect[1])},
                {0, 0}};
    u.size.width = std::max(to.geo.dest_rect[2], from.geo.dest_rect[2]) - u.origin.x;
    u.size.height = std::max(to.geo.dest_rect[3], from.geo.dest_rect[3]) - u.origin.y;
    IntRect rect;
    rect.set_enclosing(u);
    const bool meets = rect.intersect(shape_get_bounds(g->clip));
    Surface *s = !meets || rect.is_empty() ? nullptr : c->new_surface(rect);
    if (s == nullptr)
        return;
    s->count = 1;
    push_target(c, s);
    bind_target(c);
    // The sides are mixed by their weights alone: the layer's colour treatment applies to the mix,
    // but for a gradient, which the sides carry.
    Gstate inner = *g;
    inner.blend_mode = kBlendPlusL;
    inner.modulation_color = 0xffffffff;
    inner.shade = 255;
    inner.color_filter = nullptr;
    Gstate *previous = set_gstate(c, &inner);
    set_blending(c, false);
    fade_draw_share(c, r, to, 0xffffffff, w);
    set_blending(c, true);
    fade_draw_share(c, r, from, 0xffffffff, 255 - w);
    set_blending(c, false);
    pop_target(c);
    set_gstate(c, previous);
    c->_state->color = color;
    set_blending(c, (c->_state->blend_mode & 15) != kBlendCopy);
    // A colour filter needs the modulating combiner even under a white colour.
    const bool modulated = g->gradient == nullptr && (color != 0xffffffff || g->color_filter != nullptr);
    combine(c, modulated ? kCombinerModulate : kCombinerTexture, nullptr, s, nullptr, nullptr, 0);
    set_blending(c, false);
    if (c->_debug_flags & kDebugColorOffscreen) {
        const FloatRect drawn = {float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
        layer_overlay(c, layer_quad_desc(&drawn, &TNTransform3DIdentity, true, 0, 0), kLayerOverlayOffscreen);
    }
    release_surface(c, s);
}

} // namespace

void render_contents_interpolation(Context *c, Layer *r, Render::Interpolator *pair)
{
    const float t = std::isfinite(pair->factor()) ? std::min(1.0f, std::max(0.0f, pair->factor())) : 0.0f;
    const uint32_t w = uint32_t(std::floor(t * 255 + 0.5f));
    FadeSide to = fade_side(c, r, pair->to());
    FadeSide from = fade_side(c, r, pair->from());
    const uint32_t color = layer_stage_color(c->_gstate, 0xffffffff);
    if (to.visible != from.visible) {
        fade_one_side(c, r, to.visible ? to : from, color, to.visible ? w : 255 - w);
        return;
    }
    if (!to.visible)
        return;
    if (fade_in_one_pass_allowed(c->_gstate, color, to, from, r->edge_mask) && fade_in_one_pass(c, r, to, from, t))
        return;
    fade_offscreen(c, r, to, from, color, w);
}

} // namespace OGL
} // namespace TN
