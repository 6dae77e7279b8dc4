#include "sw-test-support.h"
#include "ogl/surface.h"
#include "ogl/software/blur-combiner.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TN;
using namespace TN::OGL;
using SWTest::Canvas;

namespace {

constexpr int kWidth = 8;

// A software canvas with two 8 x 1 surfaces: the source holds one opaque white texel at x = 3.
struct CombinerScene {
    Canvas canvas{kWidth, 1};
    Surface *source;
    Surface *target;

    CombinerScene()
    {
        Context *c = canvas.c;
        source = c->new_surface({0, 0, kWidth, 1});
        target = c->new_surface({0, 0, kWidth, 1});
        push_target(c, source);
        bind_target(c);
        canvas.fill({{3, 0}, {4, 0}, {4, 1}, {3, 1}});
        pop_target(c);
    }
    ~CombinerScene()
    {
        release_surface(canvas.c, source);
        release_surface(canvas.c, target);
    }

    // Draws the target's whole row with a combiner over the source on unit 0; registers 0-3 hold
    // offsets along x, register 4 the weights.
    std::vector<uint32_t> draw(uint8_t combiner, const float offsets[4], const float weights[4])
    {
        Context *c = canvas.c;
        push_target(c, target);
        bind_target(c);
        c->bind_surface(source, 0, kFilterLinear, kFilterLinear);
        c->_state->combiner = combiner;
        for (uint32_t i = 0; i < 4; ++i) {
            const float offset[2] = {offsets[i], 0};
            c->set_combiner_parameters(i, 2, offset);
        }
        c->set_combiner_parameters(4, 4, weights);
        std::vector<Vertex> quad(4);
        const float corners[4][2] = {{0, 0}, {kWidth, 0}, {kWidth, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            quad[i].x = quad[i].uv[0][0] = corners[i][0];
            quad[i].y = quad[i].uv[0][1] = corners[i][1];
            quad[i].w = 1;
            quad[i].color = 0xffffffff;
        }
        c->draw_primitives(kPrimitiveQuads, 4, nullptr, quad.data(), 0, 4);
        c->unbind_unit(0);
        pop_target(c);
        c->_state->combiner = kCombinerColor;
        const auto *t = static_cast<const SWSurface *>(target);
        const auto *row = reinterpret_cast<const uint32_t *>(t->pixels);
        return std::vector<uint32_t>(row, row + kWidth);
    }
};

std::vector<uint32_t> alphas(const std::vector<uint32_t> &pixels)
{
    std::vector<uint32_t> a;
    for (uint32_t p : pixels)
        a.push_back(p >> 24);
    return a;
}

} // namespace

// The software back end draws the blur combiners over its own surfaces only.
TEST(SWBlurCombiner, DrawableOverASurfaceOnUnitZero)
{
    CombinerScene scene;
    Context *c = scene.canvas.c;
    c->bind_surface(scene.source, 0, kFilterLinear, kFilterLinear);
    for (uint8_t combiner = 0; combiner <= kCombinerNone; ++combiner) {
        c->_state->combiner = combiner;
        EXPECT_TRUE(c->can_draw_combiner()) << int(combiner);
    }
    c->_state->combiner = kCombinerNone + 1;
    EXPECT_FALSE(c->can_draw_combiner());
    float range[2];
    c->bind_square_image(0, range);     // a procedural edge image is no surface
    for (uint8_t combiner : {kCombinerBlur7, kCombinerBlur4, kCombinerBlur6, kCombinerBlur8}) {
        c->_state->combiner = combiner;
        EXPECT_FALSE(c->can_draw_combiner()) << int(combiner);
    }
    c->_state->combiner = kCombinerTexture;
    EXPECT_TRUE(c->can_draw_combiner());
    c->unbind_unit(0);
    c->_state->combiner = kCombinerColor;
}

// The samples of each blur combiner: the half pass's centre and three pairs, the full passes' two,
// three or four pairs; pairs of weight 0 are not read.
TEST(SWBlurCombiner, TapsOfEachCombiner)
{
    float registers[kSWBlurRegisters][4] = {{0.5f, 0}, {1.5f, 0}, {3.5f, 0}, {5.5f, 0}, {0.4f, 0.2f, 0.1f, 0.05f}};
    const struct {
        uint8_t combiner;
        uint32_t taps;
        float first_offset, first_weight;
    } cases[] = {
        {kCombinerBlur7, 7, 0, 0.4f},      // the centre first, register 0 unused
        {kCombinerBlur4, 4, -0.5f, 0.4f},
        {kCombinerBlur6, 6, -0.5f, 0.4f},
        {kCombinerBlur8, 8, -0.5f, 0.4f},
        {kCombinerAlpha, 0, 0, 0},
        {kCombinerNone, 0, 0, 0},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(int(t.combiner));
        const SWBlurTaps taps = sw_blur_taps(t.combiner, registers);
        ASSERT_EQ(taps.count, t.taps);
        if (t.taps == 0)
            continue;
        EXPECT_EQ(taps.offset[0][0], t.first_offset);
        EXPECT_EQ(taps.weight[0], t.first_weight);
        float total = 0;
        for (uint32_t i = 0; i < taps.count; ++i)
            total += taps.offset[i][0];
        EXPECT_EQ(total, 0.0f) << "pairs lie on both sides";
    }
    registers[4][2] = 0;
    EXPECT_EQ(sw_blur_taps(kCombinerBlur8, registers).count, 6u);
}

// One white texel through a full pass of two pairs (0.5 and 2 texels away, a quarter each): each
// output is the weighted bilinear sum, rounded with the remainder carried along the row, so the
// row keeps exactly the texel's 255 and stays symmetric within one unit.
TEST(SWBlurCombiner, PassKeepsTheRowsLight)
{
    CombinerScene scene;
    const float offsets[4] = {0.5f, 2, 0, 0}, weights[4] = {0.25f, 0.25f, 0, 0};
    const std::vector<uint32_t> pixels = scene.draw(kCombinerBlur4, offsets, weights);
    // Exact sums 0, 63.75, 31.875, 63.75, 31.875, 63.75, 0, 0 (x = 1, 3, 5 reach the texel whole
    // through the pair at 2 or halved through both samples at 0.5).
    EXPECT_EQ(alphas(pixels), (std::vector<uint32_t>{0, 64, 32, 63, 32, 64, 0, 0}));
    for (uint32_t p : pixels)
        EXPECT_EQ(p, (p >> 24) * 0x01010101u) << "premultiplied white";
    // The pass leaves the target to be read in floating point, until another combiner draws on it.
    const auto *target = static_cast<const SWSurface *>(scene.target);
    EXPECT_TRUE(target->blurred);
    Context *c = scene.canvas.c;
    push_target(c, scene.target);
    bind_target(c);
    scene.canvas.fill({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    pop_target(c);
    EXPECT_FALSE(target->blurred);
}

// The half pass's combiner reads its centre sample once (register 0 unused), then the pairs.
TEST(SWBlurCombiner, HalfPassCentreAndPairs)
{
    CombinerScene scene;
    const float offsets[4] = {0, 1, 0, 0}, weights[4] = {0.5f, 0.25f, 0, 0};
    const std::vector<uint32_t> pixels = scene.draw(kCombinerBlur7, offsets, weights);
    // x = 3: the centre (0.5 x 255); x = 2 and 4: one side of the pair (0.25 x 255 each).
    EXPECT_EQ(alphas(pixels), (std::vector<uint32_t>{0, 0, 64, 127, 64, 0, 0, 0}));
}
