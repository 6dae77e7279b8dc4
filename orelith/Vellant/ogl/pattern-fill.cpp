// Pattern fills: the cell image of a render pattern tiled over a rectangle, through the clip passes.

#include "ogl/pattern-fill.h"

#include "ogl/context.h"
#include "ogl/image.h"
#include "ogl/layer-content.h"
#include "ogl/layer.h"
#include "render/images/image.h"
#include "render/update/layer-node.h"
#include "render/model/pattern.h"

#include <Dravia/DRGeometry.h>
#include <Orelith/TNGeometry.h>

#include <cmath>
#include <vector>

namespace TN {
namespace OGL {

namespace PatternFill {

constexpr uint32_t kTrilinear = 0x2703;
constexpr uint32_t kLinear = 0x2601;

// The comparison is exact, with no tolerance, and m41, m42 and m43 are left out of it: any offset
// passes, including one along z.
bool is_translation(const TNTransform3D &m)
{
    return m.m11 == 1 && m.m12 == 0 && m.m13 == 0 && m.m14 == 0 && m.m21 == 0 && m.m22 == 1 && m.m23 == 0 &&
           m.m24 == 0 && m.m31 == 0 && m.m32 == 0 && m.m33 == 1 && m.m34 == 0 && m.m44 == 1;
}

DRRect dr_rect(const IntRect &r)
{
    // An infinite rectangle is mapped to the geometry library's own infinite value, so draw_image
    // can still recognise it with DRRectIsInfinite after place.
    if (r.is_infinite())
        return DRRectInfinite;
    return DRRectMake(r.x, r.y, r.width, r.height);
}

// The spans of both axes, with room for all of them.
std::vector<PatternSpan> spans_of(float v0, float v1, float f0, float f1, float step)
{
    // The first call has capacity 0 and only counts; the second fills a vector of exactly that
    // size. Both must get the same arguments.
    std::vector<PatternSpan> spans(pattern_spans(v0, v1, f0, f1, step, nullptr, 0));
    pattern_spans(v0, v1, f0, f1, step, spans.data(), uint32_t(spans.size()));
    return spans;
}

// Where the drawing happens: the transform, the visible rect and fill in its space.
struct Placement {
    TNTransform3D transform;
    DRRect visible;
    DRRect fill;
    bool translation_only;
    uint32_t alignment;
};

// Moves the work into pattern space, where cells are axis-aligned and start at multiples of the
// step. Returns false when the combined transform has no inverse or the fill's size there is not
// finite; out may then be partly written.
bool place(const Gstate *g, const Render::Pattern *p, const FloatRect &fill, DRRect visible, Placement *out)
{
    const float *pm = p->matrix();
    const DRAffineTransform affine = {pm[0], pm[1], pm[2], pm[3], pm[4], pm[5]};
    out->fill = DRRectMake(fill.x, fill.y, fill.width, fill.height);
    // With an identity pattern matrix and a plain translation, pattern space equals layer space,
    // so no inverse is needed. The visible rectangle just loses the offset: device x 30 under m41
    // = 10 becomes 20.
    if (g->translation_only && DRAffineTransformIsIdentity(affine)) {
        out->transform = *g->transform;
        visible.origin.x -= out->transform.m41;
        visible.origin.y -= out->transform.m42;
        out->visible = visible;
        out->translation_only = true;
        out->alignment = 0;
        return true;
    }
    // The pattern matrix comes first, then the gstate's transform: a cell goes from pattern space
    // to the layer and from there to the target.
    TNTransform3DConcatAffineTransform_(&out->transform, &affine, g->transform);
    TNTransform3D inverse;
    if (!TNTransform3DInvert_(&inverse, &out->transform))
        return false;
    // The visible rectangle starts in device space, so it goes back through the whole transform.
    TN_DRRectUnapplyInverseTransform_(&visible, &inverse);
    out->visible = visible;
    // The fill starts in layer space, so only the pattern matrix is undone. Under a matrix that
    // scales by 2, a fill 100 wide becomes 50 wide.
    out->fill = DRRectApplyInverseAffineTransform(out->fill, affine);
    out->translation_only = is_translation(out->transform);
    const float r[4] = {float(out->fill.origin.x), float(out->fill.origin.y), float(out->fill.size.width),
                        float(out->fill.size.height)};
    out->alignment = pixel_alignment(out->transform, r, out->translation_only);
    return std::isfinite(out->fill.size.width) && std::isfinite(out->fill.size.height);
}

} // namespace PatternFill

uint32_t pattern_spans(float v0, float v1, float f0, float f1, float step, PatternSpan *out, uint32_t capacity)
{
    // Written as a negated comparison so that a NaN edge also counts as an empty fill.
    if (!(f0 < f1))
        return 0;
    if (step == 1 || !(step > 0) || !std::isfinite(step)) {
        if (capacity > 0)
            out[0] = {f0, f1, 0, 1};
        return 1;
    }
    // Only cells meeting both the visible part and the fill are drawn.
    const double lo = std::max(double(v0), double(f0)), hi = std::min(double(v1), double(f1));
    if (!(lo < hi))
        return 0;
    // For step 10, fill 5 to 32 and visible 0 to 25, lo is 5 and hi is 25, so first is 0 and last
    // is 3. The spans are 5-10 with fractions 0.5-1, then 10-20 and 20-30, both whole. The last
    // one passes 25 because cells are cut to the fill, not to the visible part.
    const double first = std::floor(lo / step), last = std::ceil(hi / step);
    const double cells = last - first;
    // Rejects a NaN count and keeps the number of cells within the uint32_t that is returned.
    if (!(cells >= 1) || cells > double(UINT32_MAX))
        return 0;
    uint32_t n = 0;
    for (double i = first; i < last; ++i) {
        const double c0 = i * step, c1 = c0 + step;
        const double x0 = std::max(c0, double(f0)), x1 = std::min(c1, double(f1));
        if (!(x0 < x1))
            continue;
        // n goes on counting once the capacity is used up, which is what lets spans_of ask for the
        // size with a null buffer.
        if (n < capacity)
            out[n] = {float(x0), float(x1), float((x0 - c0) / step), float((x1 - c0) / step)};
        ++n;
    }
    return n;
}

// Binds the cell once, works out the spans of each axis once, then draws every x and y span pair
// for each clip rectangle that clip_next returns.
void draw_image(Context *c, const IntRect &device, const Render::Pattern *p, const Layer *r, const FloatRect &fill,
                bool opaque)
{
    using namespace PatternFill;
    const Gstate *g = c->_gstate;
    Render::Image *cell = p != nullptr ? p->cell() : nullptr;
    if (cell == nullptr) {
        c->_state->combiner = kCombinerColor;
        const QuadDesc d = {&fill, g->transform, g->translation_only, 0, 0, nullptr, nullptr};
        draw_quad(c, nullptr, d);
        return;
    }
    IntRect visible_device = device;
    // Cutting to the clip's bounds first keeps the number of cells down to what can show, however
    // large the fill is.
    if (!visible_device.intersect(shape_get_bounds(g->clip)))
        return;
    Placement at;
    if (!place(g, p, fill, dr_rect(visible_device), &at) || DRRectIsInfinite(at.visible))
        return;

    // The cell is bound whole: a tiled binding would compose only what the gstate's clip shows of
    // the texture, which is not where the cells lie.
    uint32_t flags = at.alignment | (opaque ? 0 : kDrawBlend) | kDrawNotTiled;
    // Both flips toggle the same bit, so a flipped node in a context that flips contents ends up
    // unflipped.
    if (c->_effective_flags & kFeatureFlipContents)
        flags ^= kDrawFlip;
    if (r != nullptr && r->node != nullptr && (r->node->flags & Render::LayerNode::kFlipped))
        flags ^= kDrawFlip;
    set_color_combiner(c);
    float tc[4];
    Image *record = c->bind_texture(0, cell, flags, kTrilinear, kLinear, 0, nullptr, tc);
    // The combiner was already changed for the texture, so this early exit has to set it back.
    if (record == nullptr) {
        c->_state->combiner = kCombinerColor;
        return;
    }
    const bool opaque_fill = opaque && cell->has_flags(Render::Texture::kTextureOpaque);
    // Blending can stay off only when the result replaces the target: copy mode, or source-over
    // with both the caller's colour and the cell opaque.
    const uint32_t mode = c->_state->blend_mode & 15;
    if (!(mode == kBlendCopy || (mode == kBlendSourceOver && opaque_fill)))
        c->_state->flags |= TextureStageState::kBlendingEnabled;

    const DRRect &v = at.visible, &f = at.fill;
    const std::vector<PatternSpan> xs =
        spans_of(float(v.origin.x), float(v.origin.x + v.size.width), float(f.origin.x),
                 float(f.origin.x + f.size.width), p->step()[0]);
    const std::vector<PatternSpan> ys =
        spans_of(float(v.origin.y), float(v.origin.y + v.size.height), float(f.origin.y),
                 float(f.origin.y + f.size.height), p->step()[1]);
    // The clip mode follows translation_only and must agree with the branch in the loop, which
    // picks fill_rect_aligned or fill_rect_transformed by the same value.
    ClipIterator it{c, {}, uint8_t(at.translation_only ? 1 : 0), 1, 0};
    clip_begin(&it);
    IntRect clip;
    while (clip_next(&it, &clip)) {
        for (const PatternSpan &y : ys) {
            for (const PatternSpan &x : xs) {
                const float rect[4] = {x.x0, y.x0, x.x1, y.x1};
                // The span's fractions are mapped into the range bind_texture returned. With a
                // range of 0 to 64, fractions 0.5 to 1 give 32 to 64. The interpolation also holds
                // when the range runs backwards.
                const float t[4] = {tc[0] + (tc[2] - tc[0]) * x.t0, tc[1] + (tc[3] - tc[1]) * y.t0,
                                    tc[0] + (tc[2] - tc[0]) * x.t1, tc[1] + (tc[3] - tc[1]) * y.t1};
                if (at.translation_only)
                    fill_rect_aligned(rect, clip, at.transform, c, t, nullptr);
                else
                    fill_rect_transformed(c, rect, clip, at.transform, t, nullptr);
            }
        }
    }
    // The clip pass flushes its last batch without emptying it, so the quads are dropped here
    // before the texture is unbound and the next drawing starts.
    empty_primitives(c);
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
    c->unbind_texture(record, 0);
    c->_state->combiner = kCombinerColor;
}

} // namespace OGL
} // namespace TN
