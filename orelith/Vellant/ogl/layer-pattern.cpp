// Pattern backgrounds and borders of layers: tiled directly, or through a mask surface holding the
// layer's shape.

#include "ogl/layer-pattern.h"

#include "render/model/debug-flags.h"
#include "ogl/context.h"
#include "ogl/layer-content.h"
#include "ogl/layer.h"
#include "ogl/pattern-fill.h"
#include "ogl/primitive.h"
#include "ogl/surface.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "render/model/pattern.h"

#include <Orelith/TNGeometry.h>

namespace TN {
namespace OGL {

namespace LayerPattern {

// Holds for matrices that keep axis-aligned rectangles axis-aligned: scales and flips (m[1] = m[2]
// = 0) or quarter turns (m[0] = m[3] = 0). The comparison is exact, so a quarter turn whose m[0]
// came out as 1e-8 fails and takes the mask path.
bool rectilinear(const float m[6])
{
    return (m[1] == 0 && m[2] == 0) || (m[0] == 0 && m[3] == 0);
}

// The shape (rounded rect or border) in white into the cleared mask, then the pattern kept where
// the shape is (blend "sourceIn").
void draw_masked(Context *c, Layer *r, const QuadDesc &d, const Render::Pattern *p, const IntRect &device,
                 const FloatRect &bounds, uint32_t stage, bool border)
{
    // A copy of the current gstate, so the clip that fill_layer_pattern narrowed carries over.
    // White at full shade leaves plain coverage in the mask.
    Gstate mask = *c->_gstate;
    mask.blend_mode = kBlendSourceOver;
    mask.modulation_color = 0xffffffff;
    mask.shade = 255;
    Gstate *caller = set_gstate(c, &mask);
    TextureStageState state;
    push_state(c, &state);
    c->_state->color = 0xffffffff;
    c->_state->flags |= TextureStageState::kBlendingEnabled;
    const float radius = (r->flags & Layer::kCornerRadius) ? r->layer->corner_radius() : 0;
    if (border)
        stroke_rounded_rect(c, d, radius, r->layer->border_width());
    else
        fill_rounded_rect(c, d, radius);
    // Source-in scales the pattern by the alpha already in the mask: an edge pixel covered by half
    // keeps half the pattern, an uncovered one none.
    mask.blend_mode = kBlendSourceIn;
    set_gstate(c, &mask);
    // The tint goes on the pattern alone; on the shape as well, an alpha of 0.5 would count twice
    // and give 0.25.
    c->_state->color = stage;
    draw_image(c, device, p, r, bounds, false);
    // mask and state are locals handed to the context by address, so both must be taken off before
    // returning.
    pop_state(c);
    set_gstate(c, caller);
}

} // namespace LayerPattern

void fill_layer_pattern(Context *c, Layer *r, const FloatRect &bounds, uint32_t align, Render::Object *object,
                        bool border)
{
    using namespace LayerPattern;
    if (object == nullptr || object->type() != Render::kTypePattern)
        return;
    const auto *p = static_cast<const Render::Pattern *>(object);
    const Gstate *g = c->_gstate;
    const uint32_t stage = layer_stage_color(g, 0xffffffff);
    const bool opaque = (stage >> 24) == 0xff;
    // With an edge mask of 0, bounds off the grid do not by themselves call for a mask.
    const bool off_grid = (align & kDrawOffGrid) && r->edge_mask != 0;
    const IntRect device = layer_device_rect(bounds, g);
    QuadDesc d = layer_quad_desc(&bounds, g->transform, g->translation_only, align, r->edge_mask);

    bool masked = border || (r->flags & Layer::kCornerRadius) || off_grid || !rectilinear(p->matrix());
    bool blended = true;
    if (!masked) {
        c->_state->color = stage;
        // Feeds only the debug tint below; the masked path leaves it true.
        blended = !(opaque && p->cell() != nullptr && p->cell()->has_flags(Render::Texture::kTextureOpaque));
        draw_image(c, device, p, r, bounds, opaque);
    } else {
        // Limits the mask to visible pixels: a device rect spanning x 0 to 100 under a clip from
        // 60 to 200 needs a surface 40 wide.
        Shape *region = shape_intersect_rect(g->clip, device);
        const IntRect rect = shape_get_bounds(region);
        Surface *s = rect.is_empty() ? nullptr : c->new_surface(rect);
        if (s != nullptr) {
            push_target(c, s);
            Gstate inside = *g;
            inside.clip = region;
            Gstate *caller = set_gstate(c, &inside);
            draw_masked(c, r, d, p, device, bounds, stage, border);
            set_gstate(c, caller);
            pop_target(c);
            // Pixels outside the shape are transparent in the surface, so it has to be blended
            // over the target.
            c->_state->flags |= TextureStageState::kBlendingEnabled;
            combine(c, kCombinerTexture, nullptr, s, nullptr, nullptr, 0);
            c->_state->flags &= ~TextureStageState::kBlendingEnabled;
            release_surface(c, s);
        }
        // Released only now because inside.clip borrowed it while drawing.
        shape_release(region);
        if (s == nullptr)
            return;
    }

    const uint32_t debug = c->_debug_flags;
    if ((debug & kDebugColorSubpixel) && (align & kDrawOffGrid))
        layer_overlay(c, d, kLayerOverlaySubpixel);
    if ((debug & kDebugColorOffscreen) && masked)
        layer_overlay(c, d, kLayerOverlayOffscreen);
    if (debug & kDebugColorOpaque)
        layer_overlay(c, d, blended ? kLayerOverlayBlended : kLayerOverlayOpaque);
}

} // namespace OGL
} // namespace TN
