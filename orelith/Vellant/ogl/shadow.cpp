// The shadow under a rendered surface: the surface's alpha blurred in the shadow colour, then the
// surface composited over it.

#include "ogl/shadow.h"

#include "geometry/transform-measure.h"
#include "ogl/primitive.h"
#include "ogl/surface.h"

#include <cmath>

namespace TN {
namespace OGL {

namespace ShadowDrawing {

float clamped_opacity(float opacity)
{
    if (!std::isfinite(opacity) || opacity <= 0)
        return 0;
    return opacity >= 1 ? 1 : opacity;
}

} // namespace ShadowDrawing

uint32_t shadow_stage_color(uint32_t shadow_color, float opacity)
{
    const float k = ShadowDrawing::clamped_opacity(opacity);
    uint32_t packed = 0;
    // 0xRRGGBBAA in, alpha << 24 | blue << 16 | green << 8 | red out.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t byte = (shadow_color >> (24 - 8 * i)) & 0xff;
        const float unit = float(byte) * k / 255.0f;
        packed |= uint32_t(unit * 255.0f + 0.5f) << (8 * i);
    }
    return packed;
}

void draw_with_shadow(Context *c, uint32_t shadow_color, float radius, const float *offset, float opacity,
                      Surface *surface, const TNTransform3D &m)
{
    if (surface == nullptr)
        return;
    c->_state->color = shadow_stage_color(shadow_color, opacity);
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
    c->_state->combiner = kCombinerAlpha;

    float scale_x = 1, scale_y = 1;
    transform_get_scale(m, &scale_x, &scale_y);
    float moved[2] = {0, 0};
    if (offset != nullptr) {
        moved[0] = offset[0] * m.m11 + offset[1] * m.m21;
        moved[1] = offset[0] * m.m12 + offset[1] * m.m22;
    }
    c->blur_surface(surface, radius * scale_x, radius * scale_y, offset != nullptr ? moved : nullptr);

    // The surface goes over its shadow whatever blend the node carries (a node under a combine of
    // its own carries copy, meant for its result as a whole): a copy here would erase the shadow
    // wherever the layer is transparent or translucent, its corners and its one-pixel margin too.
    const uint32_t node_blend = c->_state->blend_mode;
    c->_state->blend_mode = kBlendSourceOver;
    c->_state->combiner = kCombinerColor;
    c->_state->flags |= TextureStageState::kBlendingEnabled;
    int32_t storage[kShapeRectWords];
    combine(c, kCombinerTexture, shape_init_rect(storage, surface->rect), surface, nullptr, nullptr, 0);
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
    c->_state->blend_mode = node_blend;
}

} // namespace OGL
} // namespace TN
