// The quad node: its input's surface drawn through the node's transform.

#include "ogl/nodes.h"

#include "ogl/context.h"
#include "ogl/layer-content.h"
#include "ogl/shape.h"
#include "ogl/surface.h"

namespace TN {
namespace OGL {

void QuadNode::compute_dod(IntRect *out)
{
    const IntRect d = input(0) != nullptr ? input(0)->domain_of_definition() : kIntRectZero;
    // Empty and infinite domains pass through unmapped; only a finite rect goes through the
    // transform.
    if (d.is_empty() || d.is_infinite()) {
        *out = d;
        return;
    }
    *out = node_map_forward(_gstate, d.get_rect());
}

void QuadNode::propagate_roi(const IntRect &rect)
{
    if (input(0) == nullptr)
        return;
    // The region arrives in the node's output space and is mapped back to the input's. If that
    // mapping fails, r stays zero and the input is asked for nothing.
    DRRect back;
    IntRect r = kIntRectZero;
    if (node_map_back(_gstate, rect, &back))
        r.set_enclosing(back);
    input(0)->add_roi(r.is_empty() ? kIntRectZero : r);
}

void QuadNode::apply(Surface *s[3])
{
    Surface *surface = s[0];
    if (surface == nullptr)
        return;
    Context *c = _context;
    const uint32_t color = layer_stage_color(&_gstate, 0xffffffff);
    // Modulation is chosen only when a filter, a gradient or a non-white colour would change the
    // texels.
    const bool colored = _gstate.color_filter != nullptr || _gstate.gradient != nullptr || color != 0xffffffff;
    c->_state->color = color;
    c->_state->combiner = colored ? kCombinerModulate : kCombinerTexture;
    c->bind_surface(surface, 0, _min_filter, _mag_filter);
    if ((_gstate.blend_mode & 15) != kBlendCopy)
        c->_state->flags |= TextureStageState::kBlendingEnabled;
    const FloatRect rect = {float(surface->rect.x), float(surface->rect.y), float(surface->rect.width),
                            float(surface->rect.height)};
    // Texture coordinates count from the surface's own corner: a surface at (10,20) sized 100 by
    // 50 is drawn at (10,20) but sampled from (0,0) to (100,50).
    const float texcoords[4] = {0, 0, rect.width, rect.height};
    QuadDesc desc = {};
    desc.rect = &rect;
    desc.transform = _gstate.transform;
    desc.translation_only = _gstate.translation_only;
    draw_quad(c, texcoords, desc);
    c->unbind_unit(0);
    c->_state->combiner = kCombinerColor;
    if (_tint != 0) {
        // The tint is blended even when the surface itself was drawn in copy mode, so blending is
        // set again here and cleared once below for both draws.
        c->_state->flags |= TextureStageState::kBlendingEnabled;
        fill_color(c, desc, _tint);
    }
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
}

} // namespace OGL
} // namespace TN
