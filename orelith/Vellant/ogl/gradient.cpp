// Gradient layers: the ramp image drawn over the bounds, axial or radial.

#include "ogl/gradient.h"

#include "geometry/int-rect.h"
#include "render/model/atom-names.h"
#include "render/model/debug-flags.h"
#include "ogl/context.h"
#include "ogl/layer-content.h"
#include "ogl/primitive.h"
#include "render/layers/gradient.h"
#include "render/images/image.h"
#include "render/layers/layer.h"

#include <Orelith/TNGeometry.h>

#include <cmath>

namespace TN {
namespace OGL {

namespace {

constexpr uint32_t kGradientDrawFlags = 0x47;
constexpr uint32_t kGradientLinear = 0x2601;

} // namespace

// Projects each vertex's unit position onto the axis. With bounds 0, 0, 100, 50, start (0, 0),
// axis (1, 0) and range 0 to 1, a vertex at x = 25 gets u = 0.25.
void axial_texcoords(const QuadDesc *desc, Vertex *v, uint32_t count)
{
    const auto *a = static_cast<const AxialTexcoords *>(desc->info);
    const float length2 = a->axis[0] * a->axis[0] + a->axis[1] * a->axis[1];
    // A zero-length axis has no direction: every vertex takes the start of the ramp.
    const float k = length2 > 0 && std::isfinite(length2) ? (a->range[1] - a->range[0]) / length2 : 0;
    // Empty bounds give a factor of 0 instead of a division by zero, so every vertex then counts
    // as unit position 0 on that axis.
    const float w = a->bounds[2] != 0 ? 1 / a->bounds[2] : 0, h = a->bounds[3] != 0 ? 1 / a->bounds[3] : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const float px = (v[i].x - a->bounds[0]) * w, py = (v[i].y - a->bounds[1]) * h;
        // Only u is written here; v has to come from the quad's own texcoords, for which
        // render_gradient passes the same middle value twice.
        v[i].uv[0][0] = a->range[0] + k * ((px - a->start[0]) * a->axis[0] + (py - a->start[1]) * a->axis[1]);
    }
}

// Gives the offset from the start point in axis units at two opposite corners. Start (0.5, 0.5)
// and end (1, 1) give 1, 1, -1, -1, which interpolates to 0 at the start point.
void radial_texcoords(const float s[2], const float e[2], float out[4])
{
    const float dx = e[0] - s[0], dy = e[1] - s[1];
    // One zero component is enough to zero all four values, so a purely horizontal or vertical
    // axis collapses too.
    if (dx == 0 || dy == 0 || !std::isfinite(dx) || !std::isfinite(dy)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    out[0] = s[0] / dx;
    out[1] = s[1] / dy;
    out[2] = -(1 - s[0]) / dx;
    out[3] = -(1 - s[1]) / dy;
}

void render_gradient(Context *c, Layer *r, Render::GradientLayer *gradient)
{
    const TNAtom type = gradient->gradient_type();
    const bool radial = type == static_atom_lookup("radial");
    if (!radial && type != static_atom_lookup("axial"))
        return;
    const Gstate *g = c->_gstate;
    const DRRect b = r->layer->get_bounds();
    const FloatRect bounds = {float(b.origin.x), float(b.origin.y), float(b.size.width), float(b.size.height)};
    DRRect device = b;
    TN_DRRectApplyTransform_(&device, g->transform);
    IntRect e;
    e.set_enclosing(device);
    // Tested in device space before the ramp is fetched and bound, so a layer outside the clip
    // costs no texture work and leaves the context's state alone.
    if (g->clip == nullptr || !shape_intersects_rect(g->clip, e))
        return;
    const float rect[4] = {bounds.x, bounds.y, bounds.width, bounds.height};
    const uint32_t align = pixel_alignment(*g->transform, rect, g->translation_only);

    Render::Image *ramp = gradient->ramp_image();
    float tc[4];
    Image *record = ramp != nullptr ? c->bind_texture(0, ramp, kGradientDrawFlags, kGradientLinear, kGradientLinear,
                                                      0, nullptr, tc)
                                    : nullptr;
    // tc is filled by the bind, so it may be read only past this check.
    if (record == nullptr)
        return;
    // The ramp varies along u alone; sampling halfway between the two v edges keeps linear
    // filtering away from the top and bottom of the image.
    const float middle = (tc[1] + tc[3]) / 2;

    const uint32_t mode = c->_state->blend_mode & 15;
    const bool off_grid = (align & kDrawOffGrid) && r->edge_mask != 0;
    const bool corner = (r->flags & Layer::kCornerRadius) != 0;
    c->_state->color = layer_stage_color(g, 0xffffffff);
    // Blending can be dropped only if nothing beneath may show through: the stage colour and the
    // ramp are opaque, the mode just replaces what is there, and no soft edge or rounded corner
    // leaves partly covered pixels. The stage colour must be set first, as its top byte is tested.
    const bool opaque = (c->_state->color >> 24) == 0xff && gradient->is_opaque() &&
                        (mode == kBlendCopy || mode == kBlendSourceOver) && !off_grid && !corner;
    set_blending(c, !opaque);

    QuadDesc d = layer_quad_desc(&bounds, g->transform, g->translation_only, align, r->edge_mask);
    if (opaque)
        d.antialias |= QuadDesc::kInteriorNoBlend;
    AxialTexcoords axial = {{bounds.x, bounds.y, bounds.width, bounds.height},
                            {gradient->start_point()[0], gradient->start_point()[1]},
                            {gradient->end_point()[0] - gradient->start_point()[0],
                             gradient->end_point()[1] - gradient->start_point()[1]},
                            {tc[0], tc[2]}};
    float texcoords[4] = {tc[0], middle, tc[2], middle};
    if (radial) {
        // Replaces the ramp's own texcoords with signed offsets, which need texcoord mode 1 to be
        // read as a distance; the mode is put back to 0 after the draw.
        radial_texcoords(gradient->start_point(), gradient->end_point(), texcoords);
        c->_state->texcoord_mode[0] = 1;
    } else {
        d.vertex_callback = axial_texcoords;
        // Points at a local, which is enough because the quad is drawn before this function
        // returns.
        d.info = &axial;
    }
    set_color_combiner(c);
    draw_image_rounded_rect(c, texcoords, d, corner ? r->layer->corner_radius() : 0);
    c->unbind_texture(record, 0);
    c->_state->texcoord_mode[0] = 0;
    c->_state->combiner = kCombinerColor;
    set_blending(c, false);

    // The debug overlays reuse d, and the axial callback must not rewrite their vertices.
    d.vertex_callback = nullptr;
    d.info = nullptr;
    const uint32_t debug = c->_debug_flags;
    if ((debug & kDebugColorSubpixel) && (align & kDrawOffGrid))
        layer_overlay(c, d, kLayerOverlaySubpixel);
    if (debug & kDebugColorOpaque)
        layer_overlay(c, d, opaque ? kLayerOverlayOpaque : kLayerOverlayBlended);
}

} // namespace OGL
} // namespace TN
