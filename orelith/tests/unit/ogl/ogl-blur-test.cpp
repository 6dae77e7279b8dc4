#include "ogl-test-support.h"
#include "sw-test-support.h"
#include "ogl/blur.h"
#include "ogl/shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace TN;
using namespace TN::OGL;
using OglTest::RecordingContext;

namespace {

double tap(double x, double v)
{
    return std::exp(-x * x / (2 * v));
}

// Weight of the folded kernel over both sides (the half kernel's centre counted once).
double kernel_total(const BlurKernel &k, bool half)
{
    double total = half ? k.weight[0] : 0;
    for (uint32_t i = half ? 1 : 0; i < kBlurSamples; ++i)
        total += 2.0 * k.weight[i];
    return total;
}

struct ShapeOfRects {
    Shape *shape = shape_retain(shape_empty());
    explicit ShapeOfRects(std::initializer_list<IntRect> rects)
    {
        for (const IntRect &r : rects)
            shape_union_rect_into(&shape, r);
    }
    ~ShapeOfRects() { shape_release(shape); }
};

// A surface with count 1 whose rect the test chooses.
Surface surface_at(const IntRect &rect)
{
    Surface s{};
    s.rect = rect;
    s.count = 1;
    s.cleared = 1;
    return s;
}

int free_surfaces_of(const Context &c)
{
    int n = 0;
    for (const Surface *f = c._free_surfaces; f != nullptr; f = f->next)
        ++n;
    return n;
}

// A software canvas with a source surface over rect holding opaque white columns from device
// x = column, every row.
struct BlurScene {
    SWTest::Canvas canvas;
    Surface *source;

    BlurScene(int width, int height, const IntRect &rect, int column, int column_width = 1) : canvas(width, height)
    {
        Context *c = canvas.c;
        source = c->new_surface(rect);
        push_target(c, source);
        bind_target(c);
        const float x = float(column), y0 = float(rect.y), y1 = float(rect.y + rect.height);
        const float x1 = x + float(column_width);
        canvas.fill({{x, y0}, {x1, y0}, {x1, y1}, {x, y1}});
        pop_target(c);
        c->_state->combiner = kCombinerTexture;
    }
    ~BlurScene() { release_surface(canvas.c, source); }
    uint32_t alpha(int x, int y) const { return canvas.at(x, y) >> 24; }
};

} // namespace

// Each folded sample keeps its two taps' total weight and their first moment, so bilinear sampling
// at its distance reproduces them; the kernels sum to 1.
TEST(OglBlur, KernelsFoldTheirTaps)
{
    {
        SCOPED_TRACE("half kernel, 14 taps at 0.5 .. 6.5, variance 10.24");
        const BlurKernel k = blur_kernel_half();
        EXPECT_NEAR(kernel_total(k, true), 1.0, 1e-6);
        double w[7], sum = 0;   // w[i] at distance 6.5 - i
        for (int i = 0; i < 7; ++i)
            sum += 2 * (w[i] = tap(6.5 - i, 10.24));
        EXPECT_NEAR(k.weight[0], 2 * w[6] / sum, 1e-6);
        for (int s = 1; s < 4; ++s) {
            const double near = w[7 - 2 * s] / sum, far = w[6 - 2 * s] / sum;
            EXPECT_NEAR(k.weight[s], near + far, 1e-6) << s;
            EXPECT_NEAR(k.distance[s], ((2 * s - 0.5) * near + (2 * s + 0.5) * far) / (near + far), 1e-5) << s;
        }
    }
    for (const double v : {12.25, 4.0, 1.0, 0.25}) {
        SCOPED_TRACE(v);
        const BlurKernel k = blur_kernel_full(v);
        EXPECT_NEAR(kernel_total(k, false), 1.0, 1e-4);     // pairs under 0.00001 are dropped
        double sum = 0;
        for (int i = -7; i <= 7; ++i)
            sum += tap(i, v);
        // Sample 0 holds half the centre tap and the tap at 1.
        const double centre = tap(0, v) / sum / 2, one = tap(1, v) / sum;
        EXPECT_NEAR(k.weight[0], centre + one, 1e-6);
        EXPECT_NEAR(k.distance[0], one / (centre + one), 1e-5);
        for (int s = 1; s < 4; ++s) {
            const double near = tap(2 * s, v) / sum, far = tap(2 * s + 1, v) / sum;
            if (near + far < 0.00001) {
                EXPECT_EQ(k.weight[s], 0.0f);
                EXPECT_EQ(k.distance[s], 0.0f);
            } else {
                EXPECT_NEAR(k.distance[s], (2 * s * near + (2 * s + 1) * far) / (near + far), 1e-5) << s;
            }
        }
    }
    const struct {
        double variance;
        uint32_t taps;
    } taps[] = {{12.25, 15}, {4, 15}, {1, 11}, {0.25, 7}};
    for (const auto &t : taps)
        EXPECT_EQ(blur_kernel_taps(blur_kernel_full(t.variance)), t.taps) << t.variance;
}

TEST(OglBlur, PassPlans)
{
    struct Case {
        float rx, ry;
        uint32_t half_x, half_y;
        double kx, ky, vx, vy;
        uint32_t full_x, full_y;
    };
    const Case cases[] = {
        {2, 2, 0, 0, 1, 1, 4, 4, 1, 1},
        {10, 0, 2, 0, 4, 1, 3.05, 0, 1, 0},           // 100 -> 22.44 -> 3.05
        {0, 0, 0, 0, 1, 1, 0, 0, 0, 0},
        {3.5f, 0.0005f, 0, 0, 1, 1, 12.25, 0.00000025, 1, 0},
        {-4, NAN, 0, 0, 1, 1, 0, 0, 0, 0},           // counted as 0
        {INFINITY, 1, 0, 0, 1, 1, 0, 1, 0, 1},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(testing::Message() << t.rx << ", " << t.ry);
        const BlurPlan p = blur_plan(t.rx, t.ry);
        EXPECT_EQ(p.half_passes[0], t.half_x);
        EXPECT_EQ(p.half_passes[1], t.half_y);
        EXPECT_EQ(p.scale[0], t.kx);
        EXPECT_EQ(p.scale[1], t.ky);
        EXPECT_NEAR(p.variance[0], t.vx, 1e-4);
        EXPECT_NEAR(p.variance[1], t.vy, 1e-4);
        EXPECT_EQ(p.full_passes[0], t.full_x);
        EXPECT_EQ(p.full_passes[1], t.full_y);
    }
    EXPECT_EQ(blur_plan(20, 0).full_passes[0], 1u);   // 400 -> 97.44 -> 21.8 -> 2.89
    EXPECT_EQ(blur_plan(20, 0).half_passes[0], 3u);
}

// With the blur combiners: the source copied into its margins, two half passes (combiner 8), one
// 15-tap pass (combiner 11), each after the first on a cleared target, then the result with the
// caller's combiner, four times as wide per unit of the scaled space.
TEST(OglBlur, CombinerPassesForRadiusTen)
{
    RecordingContext c;
    ShapeOfRects clip({{-100, -100, 300, 300}});
    OglTest::FrameSetup frame(&c, clip.shape);
    Surface s = surface_at({10, 20, 20, 6});
    c._state->combiner = kCombinerAlpha;
    c.calls.clear();
    c.blur_surface(&s, 10, 0, nullptr);
    // Each pass after the first clears its target (it holds an earlier pass) with transparent.
    std::vector<uint8_t> combiners;
    for (const OglTest::Draw &d : c.draws) {
        combiners.push_back(d.combiner);
        if (d.combiner == kCombinerColor) {
            EXPECT_EQ(d.color, 0u);
            EXPECT_FALSE(d.blending);
        }
    }
    EXPECT_EQ(combiners, (std::vector<uint8_t>{kCombinerTexture, kCombinerBlur7, kCombinerColor, kCombinerBlur7,
                                               kCombinerColor, kCombinerBlur8, kCombinerAlpha}));
    EXPECT_EQ(c.count("new_surface"), 2);
    // D along x: 0..20 -> -2..12 -> -3..8 -> -10..15 (radius 7), scaled back by 4 from S.x = 10.
    const OglTest::Draw &last = c.draws.back();
    ASSERT_EQ(last.vertices.size(), 4u);
    EXPECT_EQ(last.vertices[0].x, 10 - 40);
    EXPECT_EQ(last.vertices[2].x, 10 + 60);
    EXPECT_EQ(last.vertices[0].y, 20);
    EXPECT_EQ(last.vertices[2].y, 26);
    // Texcoords into the last surface, whose origin lies at the margin (-20, 0).
    EXPECT_EQ(last.vertices[0].uv[0][0], -10 + 20);
    EXPECT_EQ(last.vertices[2].uv[0][0], 15 + 20);
    // Half passes set offsets 1-3 and the weights, full passes offsets 0-3 and the weights.
    int half_offsets = 0, weights = 0;
    for (const std::string &call : c.calls) {
        half_offsets += call.rfind("set_combiner_parameters 0 ", 0) == 0;
        weights += call.rfind("set_combiner_parameters 4 ", 0) == 0;
    }
    EXPECT_EQ(half_offsets, 1);
    EXPECT_EQ(weights, 3);
    EXPECT_EQ(c._target, nullptr);
    EXPECT_EQ(c._state->combiner, kCombinerAlpha);
    EXPECT_EQ(free_surfaces_of(c), 2);
}

// Without the blur combiners each pass is drawn additively: combiner 2, blend "plusL", the weights
// as colours (quantised to bytes), a pair of quads shifted by -distance and +distance per sample.
TEST(OglBlur, AdditivePassesWithoutCombiners)
{
    RecordingContext c;
    c.combiner_drawable = false;
    ShapeOfRects clip({{-100, -100, 300, 300}});
    OglTest::FrameSetup frame(&c, clip.shape);
    Surface s = surface_at({0, 0, 10, 10});
    c._state->combiner = kCombinerTexture;
    c.blur_surface(&s, 2, 0, nullptr);
    const BlurKernel k = blur_kernel_full(4);
    ASSERT_EQ(c.draws.size(), 1u + 8u + 1u);     // copy, 4 pairs of the 15-tap kernel, result
    uint32_t total = 0;
    for (size_t i = 1; i <= 8; ++i) {
        const OglTest::Draw &d = c.draws[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(d.combiner, kCombinerModulate);
        EXPECT_TRUE(d.blending);
        EXPECT_EQ(d.blend_mode, uint32_t(kBlendPlusL));
        const uint32_t sample = uint32_t(i - 1) / 2;
        const float shift = (i % 2 == 1 ? -1 : 1) * k.distance[sample];
        EXPECT_EQ(d.color, uint32_t(k.weight[sample] * 255 + 0.5) * 0x01010101u);
        // D widened by 7, cut to the surfaces' rect at -4 (margin ceil(2 x 2)), which is their
        // texcoord origin.
        EXPECT_EQ(d.vertices[0].x, -4);
        EXPECT_FLOAT_EQ(d.vertices[0].uv[0][0], shift);
        total += d.color & 0xff;
    }
    EXPECT_NEAR(total, 255, 4);
    EXPECT_EQ(c.draws.back().combiner, kCombinerTexture);
    EXPECT_FALSE(c.draws.back().blending);
}

// Radius 0 draws the source once, unblurred, over each rectangle of the clip, without surfaces.
TEST(OglBlur, RadiusZeroDrawsTheSourceThroughTheClip)
{
    BlurScene scene(16, 4, {0, 0, 16, 4}, 5);
    Context *c = scene.canvas.c;
    ShapeOfRects clip({{0, 0, 4, 4}, {5, 0, 2, 4}});
    Gstate g = scene.canvas.frame->root;
    g.clip = clip.shape;
    set_gstate(c, &g);
    scene.canvas.pixels.assign(scene.canvas.pixels.size(), 0);
    c->blur_surface(scene.source, 0, 0, nullptr);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(scene.alpha(x, 2), x == 5 ? 255u : 0u) << x;
    EXPECT_EQ(free_surfaces_of(*c), 0);
    set_gstate(c, &scene.canvas.frame->root);
}

// Lines blurred in software: a Gaussian profile of variance r² within quantisation, the total
// kept, moved by the offset, rows unblurred along y.
TEST(OglBlur, SoftwareLineProfile)
{
    struct Case {
        const char *name;
        float radius;
        float offset;
        int width;              // of the line
        double pixel_tolerance;
        double total_tolerance; // of the total, as a fraction
    };
    const Case cases[] = {
        {"one pixel, radius 2", 2, 0, 1, 1, 0.005},
        {"one pixel, radius 2, offset 3", 2, 3, 1, 1, 0.005},
        {"eight pixels, radius 5 (a half pass)", 5, 0, 8, 2, 0.005},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        BlurScene scene(64, 6, {8, 0, 48, 6}, 28, t.width);
        Context *c = scene.canvas.c;
        const float offset[2] = {t.offset, 0};
        c->blur_surface(scene.source, t.radius, 0, offset);
        const double v = double(t.radius) * t.radius;
        double norm = 0;
        for (int x = -30; x <= 30; ++x)
            norm += std::exp(-x * x / (2 * v));
        double total = 0;
        for (int x = 0; x < 64; ++x) {
            double want = 0;
            for (int p = 28; p < 28 + t.width; ++p) {
                const double d = x - p - t.offset;
                want += 255 * std::exp(-d * d / (2 * v)) / norm;
            }
            total += scene.alpha(x, 3);
            EXPECT_NEAR(double(scene.alpha(x, 3)), want, t.pixel_tolerance) << x;
            EXPECT_EQ(scene.canvas.at(x, 0), scene.canvas.at(x, 3)) << x;
        }
        EXPECT_NEAR(total, 255.0 * t.width, 255.0 * t.width * t.total_tolerance);
        const uint32_t centre = scene.canvas.at(28 + int(t.offset), 3);
        EXPECT_EQ(centre & 0xff, centre >> 24) << "premultiplied white";
    }
}

// Passes round their sums once and carry the remainders along the row, so a blur in software keeps
// the light of its source (the faint tails included) and its Gaussian profile: a one-pixel line and
// a square blurred with one radius on both axes, through full passes only (2, 4) and through half
// passes (10, 16). Rounding even an exact Gaussian of a one-pixel line at radius 16 to bytes loses
// 2-3 % of it (its tails lie below half a unit), hence that row's allowance.
TEST(OglBlur, SoftwareBlurKeepsItsTotal)
{
    struct Shape {
        const char *name;
        int x, y, width, height;    // the white rect in the 160 x 160 canvas
    };
    const Shape line = {"one-pixel line", 80, 32, 1, 96}, square = {"square", 72, 72, 16, 16};
    const struct {
        float radius;
        double line_total, square_total;    // allowances, as fractions of the total
        double pixel_tolerance;             // of the line's middle row against the Gaussian
    } radii[] = {{2, 0.005, 0.005, 1}, {4, 0.01, 0.005, 1}, {10, 0.01, 0.005, 1.5}, {16, 0.025, 0.005, 1.5}};
    for (const Shape &shape : {line, square})
        for (const auto &r : radii) {
            SCOPED_TRACE(testing::Message() << shape.name << ", radius " << r.radius);
            SWTest::Canvas canvas(160, 160);
            Context *c = canvas.c;
            Surface *source = c->new_surface({24, 24, 112, 112});
            ASSERT_NE(source, nullptr);
            push_target(c, source);
            bind_target(c);
            const float x0 = float(shape.x), y0 = float(shape.y);
            const float x1 = x0 + float(shape.width), y1 = y0 + float(shape.height);
            canvas.fill({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
            pop_target(c);
            c->_state->combiner = kCombinerTexture;
            c->blur_surface(source, r.radius, r.radius, nullptr);
            release_surface(c, source);
            double total = 0;
            for (uint32_t p : canvas.pixels)
                total += p >> 24;
            const double want = 255.0 * shape.width * shape.height;
            const bool is_line = shape.width == line.width;
            EXPECT_NEAR(total / want, 1.0, is_line ? r.line_total : r.square_total);
            if (!is_line)
                continue;
            // Far from the line's ends its middle row is the line blurred along x alone.
            const double v = double(r.radius) * r.radius;
            for (int x = 0; x < 160; ++x) {
                const double d = x - line.x;
                const double gauss = 255 * std::exp(-d * d / (2 * v)) / std::sqrt(2 * M_PI * v);
                EXPECT_NEAR(double(canvas.at(x, 80) >> 24), gauss, r.pixel_tolerance) << x;
            }
        }
}

// The shadow pass's colour: each byte of 0xRRGGBBAA times the clamped opacity, in vertex order.
TEST(OglShadow, StageColour)
{
    const struct {
        uint32_t color;
        float opacity;
        uint32_t stage;
    } cases[] = {
        {0x000000ff, 0.5f, 0x80000000}, {0xff8000ff, 1.5f, 0xff0080ff}, {0xff8000ff, 1, 0xff0080ff},
        {0xff8000ff, 0, 0},             {0xff8000ff, NAN, 0},           {0x204060ff, -2, 0},
    };
    for (const auto &t : cases)
        EXPECT_EQ(shadow_stage_color(t.color, t.opacity), t.stage) << std::hex << t.color << " " << t.opacity;
}

// A white square drawn over its shadow (radius 3, offset (0, -3)) into a green target: the square
// in place, the blurred shadow around it moved up by 3 and written without blending; opacity 1.5
// draws as 1, and 0 writes transparent shadow pixels.
TEST(OglShadow, SurfaceOverItsShadow)
{
    std::vector<uint32_t> full;
    for (const float opacity : {1.0f, 1.5f, 0.0f}) {
        SCOPED_TRACE(opacity);
        BlurScene scene(32, 32, {8, 12, 10, 10}, 8, 10);
        Context *c = scene.canvas.c;
        for (uint32_t &p : scene.canvas.pixels)
            p = 0xff00ff00;
        const float offset[2] = {0, -3};
        draw_with_shadow(c, 0x000000ff, 3, offset, opacity, scene.source, TNTransform3DIdentity);
        for (int y = 12; y < 22; ++y)
            for (int x = 8; x < 18; ++x)
                ASSERT_EQ(scene.canvas.at(x, y), 0xffffffffu) << x << "," << y;
        EXPECT_EQ(scene.canvas.at(30, 30), 0xff00ff00u) << "outside the blur";
        if (opacity == 0) {
            EXPECT_EQ(scene.canvas.at(12, 10), 0u);
            continue;
        }
        // Above the square the shadow reaches further than below it, and it is black.
        EXPECT_GT(scene.alpha(12, 10), scene.alpha(12, 23));
        EXPECT_EQ(scene.canvas.at(12, 10) & 0x00ffffffu, 0u);
        // Left and right alike.
        EXPECT_EQ(scene.alpha(6, 16), scene.alpha(19, 16));
        if (opacity == 1.0f)
            full = scene.canvas.pixels;
        else
            EXPECT_EQ(scene.canvas.pixels, full) << "1.5 draws as 1";
    }
}
