// The Gaussian blur: kernels, the pass plan, the passes between two ping-pong surfaces and the final
// quad into the caller's target.

#include "ogl/blur.h"

#include "ogl/context.h"
#include "ogl/primitive.h"
#include "ogl/shape.h"
#include "ogl/surface.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace TN {
namespace OGL {

namespace BlurPasses {

constexpr double kHalfVariance = 10.24;     // removed by one half-resolution pass
constexpr double kPassVariance = 12.25;     // the most one full pass takes (radius 3.5)
constexpr double kNoVariance = 0.000001;
constexpr double kNoWeight = 0.00001;
constexpr uint32_t kLinear = 0x2601;
constexpr uint32_t kHalfTaps = 14;
constexpr uint32_t kFullTaps = 15;

double clean_radius(float r)
{
    return std::isfinite(r) && r > 0 ? double(r) : 0;
}

double gaussian(double x, double v)
{
    return std::exp(-x * x / (2 * v)) / std::sqrt(2 * M_PI * v);
}

// One sample standing for taps a (nearer) and b (farther), the nearer at distance near.
void fold(BlurKernel *k, uint32_t i, double near, double wa, double wb)
{
    const double sum = wa + wb;
    if (sum < kNoWeight) {
        k->weight[i] = 0;
        k->distance[i] = 0;
        return;
    }
    k->weight[i] = float(sum);
    k->distance[i] = float(near + wb / sum);
}

// The state of one blur: the source and its padded copy, the destination rect D in the scaled
// space of the passes, the pass counter and the two ping-pong surfaces. Both surfaces cover
// (-mx, -my, width + 2 mx, height + 2 my) in the source's pixels.
struct Passes {
    Context *context;
    Surface *source;
    int32_t margin[2];
    float d[4];                 // x0, y0, x1, y1
    int32_t pass;               // -1 before the first pass
    Surface *surfaces[2];
    Surface *last;              // the surface last written
};

// Texcoords of the rect q (target space) in a source surface: along a halving axis the source is
// read at twice the coordinate; the surfaces' origin lies at -margin.
void source_texcoords(const Passes &b, const float q[4], int half_axis, float t[4])
{
    for (int i = 0; i < 4; ++i) {
        const int axis = i & 1;
        t[i] = (axis == half_axis ? 2 * q[i] : q[i]) + float(b.margin[axis]);
    }
}

// The quad q (texcoords t, or none) once for each clip rectangle, flushed: nothing of it may reach a
// later flush.
void fill_quad_in_clips(Context *c, const float q[4], const float *t)
{
    ClipIterator it{c, {}, 1, 1, 0};
    clip_begin(&it);
    IntRect clip;
    while (clip_next(&it, &clip))
        fill_rect_aligned(q, clip, TNTransform3DIdentity, c, t, nullptr);
    empty_primitives(c);
}

// One quad covering D in the target, its texcoords shifted along axis by shift source texels.
void pass_quad(Passes &b, int axis, int half_axis, float shift)
{
    Context *c = b.context;
    float t[4];
    source_texcoords(b, b.d, half_axis, t);
    t[axis] += shift;
    t[axis + 2] += shift;
    fill_quad_in_clips(c, b.d, t);
}

// Transparent over the whole target, drawn (not left to the back end's first-use clearing).
void clear_target(Passes &b, const Surface *target)
{
    Context *c = b.context;
    const IntRect &r = target->rect;
    const float q[4] = {float(r.x), float(r.y), float(int64_t(r.x) + r.width), float(int64_t(r.y) + r.height)};
    c->_state->combiner = kCombinerColor;
    c->_state->color = 0;
    fill_quad_in_clips(c, q, nullptr);
}

uint32_t byte_weight(float w)
{
    const uint32_t k = uint32_t(double(w) * 255 + 0.5);
    return (k > 255 ? 255 : k) * 0x01010101u;
}

// Writes the next ping-pong surface from the previous one (or the padded copy) with kernel k along
// axis; samples counts the folded samples in use (with the half kernel's centre as sample 0).
void run_pass(Passes &b, int axis, bool half, const BlurKernel &k, uint32_t samples, uint8_t combiner)
{
    Context *c = b.context;
    Surface *target = b.surfaces[(b.pass + 1) & 1];
    Surface *source = b.surfaces[b.pass & 1];
    push_target(c, target);
    bind_target(c);
    // After the first pass the target holds an earlier pass (or the copy): cleared again, so that
    // neither the quad's outside nor the additive sums see old pixels.
    if (b.pass >= 0)
        clear_target(b, target);
    c->bind_surface(source, 0, kLinear, kLinear);
    const int half_axis = half ? axis : -1;
    c->_state->combiner = combiner;
    if (c->can_draw_combiner()) {
        const uint32_t first = half ? 1 : 0;
        for (uint32_t i = first; i < kBlurSamples; ++i) {
            float offset[2] = {0, 0};
            offset[axis] = k.distance[i];
            c->set_combiner_parameters(i, 2, offset);
        }
        c->set_combiner_parameters(4, 4, k.weight);
        pass_quad(b, axis, half_axis, 0);
    } else {
        c->_state->combiner = kCombinerModulate;
        c->_state->flags |= TextureStageState::kBlendingEnabled;
        c->_state->blend_mode = kBlendPlusL;
        for (uint32_t i = 0; i < samples; ++i) {
            c->_state->color = byte_weight(k.weight[i]);
            if (half && i == 0) {
                pass_quad(b, axis, half_axis, 0);
                continue;
            }
            pass_quad(b, axis, half_axis, -k.distance[i]);
            pass_quad(b, axis, half_axis, k.distance[i]);
        }
        c->_state->flags &= ~TextureStageState::kBlendingEnabled;
        c->_state->blend_mode = kBlendCopy;
    }
    c->unbind_unit(0);
    pop_target(c);
    c->_state->combiner = kCombinerColor;
    b.last = target;
    ++b.pass;
}

void half_pass(Passes &b, int axis)
{
    b.d[axis] = std::floor(b.d[axis] / 2) - 2;
    b.d[axis + 2] = std::ceil(b.d[axis + 2] / 2) + 2;
    run_pass(b, axis, true, blur_kernel_half(), kBlurSamples, kCombinerBlur7);
}

void full_passes(Passes &b, int axis, uint32_t n, double v)
{
    static const uint8_t kCombiners[3] = {kCombinerBlur4, kCombinerBlur6, kCombinerBlur8};
    const BlurKernel k = blur_kernel_full(v);
    const uint32_t taps = blur_kernel_taps(k);
    const uint32_t radius = (taps - 1) / 2;
    const uint32_t samples = (taps + 1) / 4;
    for (uint32_t i = 0; i < n; ++i) {
        b.d[axis] -= float(radius);
        b.d[axis + 2] += float(radius);
        run_pass(b, axis, false, k, samples, kCombiners[samples - 2]);
    }
}

// Copies the source into the second surface inside its transparent margins, so that the first pass
// reads transparent pixels around the source whatever the back end's addressing.
void copy_source(Passes &b)
{
    Context *c = b.context;
    Surface *copy = b.surfaces[1];
    push_target(c, copy);
    bind_target(c);
    c->bind_surface(b.source, 0, 0x2600, 0x2600);
    c->_state->combiner = kCombinerTexture;
    const float q[4] = {0, 0, float(b.source->rect.width), float(b.source->rect.height)};
    fill_quad_in_clips(c, q, q);
    c->unbind_unit(0);
    pop_target(c);
    c->_state->combiner = kCombinerColor;
}

void run_plan(Passes &b, const BlurPlan &plan)
{
    copy_source(b);
    const uint32_t halves = std::max(plan.half_passes[0], plan.half_passes[1]);
    for (uint32_t i = 0; i < halves; ++i)
        for (int axis = 0; axis < 2; ++axis)
            if (i < plan.half_passes[axis])
                half_pass(b, axis);
    for (int axis = 0; axis < 2; ++axis)
        full_passes(b, axis, plan.full_passes[axis], plan.pass_variance[axis]);
}

// The blurred result (or the source) into the caller's target, once for each clip rectangle.
void draw_result(Passes &b, const BlurPlan &plan, const float *offset)
{
    Context *c = b.context;
    const IntRect &s = b.source->rect;
    const bool copied = b.last != b.source;
    const float kx = float(plan.scale[0]), ky = float(plan.scale[1]);
    const float ox = offset != nullptr ? offset[0] : 0, oy = offset != nullptr ? offset[1] : 0;
    const float q[4] = {float(s.x) + b.d[0] * kx + ox, float(s.y) + b.d[1] * ky + oy,
                        float(s.x) + b.d[2] * kx + ox, float(s.y) + b.d[3] * ky + oy};
    float t[4];
    for (int i = 0; i < 4; ++i)
        t[i] = b.d[i] + (copied ? float(b.margin[i & 1]) : 0);
    bind_target(c);
    c->bind_surface(b.last, 0, kLinear, kLinear);
    fill_quad_in_clips(c, q, t);
    c->unbind_unit(0);
}

} // namespace BlurPasses

BlurKernel blur_kernel_half()
{
    using namespace BlurPasses;
    double w[7], sum = 0;
    for (uint32_t i = 0; i < 7; ++i) {
        w[i] = gaussian(double(i) + 0.5 - double(kHalfTaps / 2), kHalfVariance);
        sum += w[i];
    }
    for (double &x : w)
        x *= 0.5 / sum;
    BlurKernel k{};
    k.weight[0] = float(2 * w[6]);
    fold(&k, 1, 1.5, w[5], w[4]);
    fold(&k, 2, 3.5, w[3], w[2]);
    fold(&k, 3, 5.5, w[1], w[0]);
    return k;
}

BlurKernel blur_kernel_full(double v)
{
    using namespace BlurPasses;
    double w[kFullTaps], sum = 0;
    for (uint32_t i = 0; i < kFullTaps; ++i) {
        w[i] = gaussian(double(i) - double(kFullTaps / 2), v);
        sum += w[i];
    }
    for (double &x : w)
        x /= sum;
    BlurKernel k{};
    fold(&k, 0, 0, w[7] / 2, w[6]);
    fold(&k, 1, 2, w[5], w[4]);
    fold(&k, 2, 4, w[3], w[2]);
    fold(&k, 3, 6, w[1], w[0]);
    return k;
}

uint32_t blur_kernel_taps(const BlurKernel &k)
{
    return k.weight[3] != 0 ? 15 : k.weight[2] != 0 ? 11 : 7;
}

BlurPlan blur_plan(float radius_x, float radius_y)
{
    using namespace BlurPasses;
    BlurPlan p{};
    const double r[2] = {clean_radius(radius_x), clean_radius(radius_y)};
    for (int axis = 0; axis < 2; ++axis) {
        double v = r[axis] * r[axis];
        double k = 1;
        while (v > kPassVariance) {
            ++p.half_passes[axis];
            v = (v - kHalfVariance) / 4;
            k *= 2;
        }
        p.scale[axis] = k;
        p.variance[axis] = v;
        if (v > kNoVariance) {
            p.full_passes[axis] = uint32_t(std::ceil(v / kPassVariance));
            p.pass_variance[axis] = v / p.full_passes[axis];
        }
    }
    return p;
}

void Context::blur_surface(Surface *surface, float radius_x, float radius_y, const float *offset)
{
    using namespace BlurPasses;
    if (surface == nullptr)
        return;
    const BlurPlan plan = blur_plan(radius_x, radius_y);
    Passes b{};
    b.context = this;
    b.source = surface;
    b.pass = -1;
    b.last = surface;
    b.d[2] = float(surface->rect.width);
    b.d[3] = float(surface->rect.height);
    const bool blurred = plan.half_passes[0] + plan.half_passes[1] + plan.full_passes[0] + plan.full_passes[1] != 0;
    if (blurred) {
        const double m[2] = {std::ceil(2 * clean_radius(radius_x)), std::ceil(2 * clean_radius(radius_y))};
        const double w = double(surface->rect.width) + 2 * m[0], h = double(surface->rect.height) + 2 * m[1];
        if (!(w < double(INT32_MAX) && h < double(INT32_MAX)))
            return;
        b.margin[0] = int32_t(m[0]);
        b.margin[1] = int32_t(m[1]);
        const IntRect rect{-b.margin[0], -b.margin[1], int32_t(w), int32_t(h)};
        b.surfaces[0] = new_surface(rect);
        if (b.surfaces[0] == nullptr)
            return;
        b.surfaces[1] = new_surface(rect);
        if (b.surfaces[1] == nullptr) {
            release_surface(this, b.surfaces[0]);
            return;
        }

        int32_t storage[kShapeRectWords];
        Gstate work;
        init_gstate(&work, _gstate);
        work.clip = shape_init_rect(storage, rect);
        work.transform = &TNTransform3DIdentity;
        work.translation_only = work.axis_aligned = 1;
        work.gradient = nullptr;
        work.clip_planes = nullptr;     // device-space planes do not hold in the passes' space
        TextureStageState stage;
        push_state(this, &stage);
        _state->flags &= ~TextureStageState::kBlendingEnabled;
        _state->combiner = kCombinerColor;
        _state->color = 0xffffffff;
        Gstate *caller = set_gstate(this, &work);
        run_plan(b, plan);
        set_gstate(this, caller);
        pop_state(this);
    }
    draw_result(b, plan, offset);
    if (blurred) {
        release_surface(this, b.surfaces[0]);
        release_surface(this, b.surfaces[1]);
    }
}

} // namespace OGL
} // namespace TN
