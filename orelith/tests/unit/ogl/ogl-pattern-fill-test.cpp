// Pattern fills: the cell layout along an axis, tiled pixels in software (direct, transformed,
// as a layer background and through the mask of a rounded layer) and pattern borders.

#include "ogl/layer-list.h"
#include "ogl/pattern-fill.h"

#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/model/pattern.h"
#include "layer-test-support.h"

#include <Dravia/DRImage.h>
#include <Dravia/DRPattern.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace TN;
using namespace TN::OGL;

namespace {

constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff;

using LayerCanvas = LayerTest::ArenaCanvas;
using LayerTest::CellPattern;
using LayerTest::layer_node;

} // namespace

TEST(OglPatternFill, CellsAlongAnAxis)
{
    struct Case {
        const char *name;
        float v0, v1, f0, f1, step;
        std::vector<PatternSpan> spans;
    };
    const Case cases[] = {
        {"step 10 over 15..42: cells at 10, 20, 30, 40 cut at 15 and 42", 0, 100, 15, 42, 10,
         {{15, 20, 0.5f, 1}, {20, 30, 0, 1}, {30, 40, 0, 1}, {40, 42, 0, 0.2f}}},
        {"only the visible cells", 25, 35, 15, 42, 10, {{20, 30, 0, 1}, {30, 40, 0, 1}}},
        {"step 1: one stretched cell", 0, 100, 15, 42, 1, {{15, 42, 0, 1}}},
        {"step 0: one cell", 0, 100, 15, 42, 0, {{15, 42, 0, 1}}},
        {"negative step: one cell", 0, 100, 15, 42, -5, {{15, 42, 0, 1}}},
        {"step not a number: one cell", 0, 100, 15, 42, NAN, {{15, 42, 0, 1}}},
        {"nothing visible", 50, 60, 15, 42, 10, {}},
        {"negative coordinates", -25, 0, -25, -5, 10, {{-25, -20, 0.5f, 1}, {-20, -10, 0, 1}, {-10, -5, 0, 0.5f}}},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        PatternSpan spans[8];
        const uint32_t n = pattern_spans(t.v0, t.v1, t.f0, t.f1, t.step, spans, 8);
        ASSERT_EQ(n, t.spans.size());
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(spans[i].x0, t.spans[i].x0) << i;
            EXPECT_FLOAT_EQ(spans[i].x1, t.spans[i].x1) << i;
            EXPECT_FLOAT_EQ(spans[i].t0, t.spans[i].t0) << i;
            EXPECT_FLOAT_EQ(spans[i].t1, t.spans[i].t1) << i;
        }
    }
}

// A 10 x 10 cell (left half red, right half blue) over x = 15..42: the first cell shows only its
// blue half, the last only 2 columns of red; nothing beyond the fill.
TEST(OglPatternFill, ColumnsCutToTheFill)
{
    std::vector<uint32_t> cell(100);
    for (size_t i = 0; i < cell.size(); ++i)
        cell[i] = i % 10 < 5 ? kRed : kBlue;
    CellPattern p(10, 10, cell);
    ASSERT_NE(p.pattern, nullptr);
    SWTest::Canvas canvas(48, 4);
    const FloatRect fill = {15, 0, 27, 4};
    canvas.c->_state->color = 0xffffffff;
    draw_image(canvas.c, {15, 0, 27, 4}, p.pattern, nullptr, fill, true);
    for (int x = 0; x < 48; ++x) {
        uint32_t want = 0;
        if (x >= 15 && x < 42)
            want = x % 10 < 5 ? kRed : kBlue;
        EXPECT_EQ(canvas.at(x, 2), want) << x;
    }
    EXPECT_EQ(canvas.c->_state->flags & TextureStageState::kBlendingEnabled, 0);
    EXPECT_EQ(canvas.c->_state->combiner, kCombinerColor);

    // Without a cell the rectangle is filled flat with the state colour.
    canvas.c->_state->color = 0xff00ff00;       // vertex order: green
    const FloatRect below = {4, 0, 3, 4};
    draw_image(canvas.c, {4, 0, 3, 4}, nullptr, nullptr, below, true);
    EXPECT_EQ(canvas.at(5, 1), kGreen);
    EXPECT_EQ(canvas.at(7, 1), 0u);
}

// Under a quarter turn the cells are laid out in pattern space and drawn transformed: the 2 x 2
// cell over (0, 0, 4, 4) turned about the origin and moved right by 4.
TEST(OglPatternFill, TransformedPath)
{
    CellPattern p(2, 2, {kRed, kGreen, kBlue, kWhite});
    ASSERT_NE(p.pattern, nullptr);
    SWTest::Canvas canvas(8, 8);
    TNTransform3D turn = TNTransform3DIdentity;
    turn.m11 = 0;
    turn.m12 = 1;       // x' = -y + 4, y' = x
    turn.m21 = -1;
    turn.m22 = 0;
    turn.m41 = 4;
    Gstate g = canvas.frame->root;
    g.transform = &turn;
    g.translation_only = 0;
    set_gstate(canvas.c, &g);
    canvas.c->_state->color = 0xffffffff;
    const FloatRect fill = {0, 0, 4, 4};
    draw_image(canvas.c, {0, 0, 4, 4}, p.pattern, nullptr, fill, true);
    set_gstate(canvas.c, &canvas.frame->root);
    // Layer pixel (x, y) lands at device (3 - y, x); the cell repeats every 2 layer pixels, its
    // first row at the larger y (the image's rows run up the pattern space, as without the flip).
    const uint32_t cell[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.at(3 - y, x), cell[1 - y % 2][x % 2]) << x << "," << y;
    EXPECT_EQ(canvas.at(5, 1), 0u);

    // A drawing transform that cannot be inverted draws nothing.
    SWTest::Canvas flat(8, 8);
    TNTransform3D squash = TNTransform3DIdentity;
    squash.m22 = 0;
    Gstate h = flat.frame->root;
    h.transform = &squash;
    h.translation_only = 0;
    set_gstate(flat.c, &h);
    flat.c->_state->color = 0xffffffff;
    draw_image(flat.c, {0, 0, 4, 1}, p.pattern, nullptr, fill, true);
    set_gstate(flat.c, &flat.frame->root);
    EXPECT_EQ(flat.covered(), 0);
}

// A layer's pattern background tiles its 2 x 2 cell from the layer's origin; with a corner radius
// it goes through the mask: the corners stay empty, the middle is tiled as before.
TEST(OglPatternFill, LayerBackgrounds)
{
    CellPattern p(2, 2, {kRed, kGreen, kBlue, kWhite});
    ASSERT_NE(p.pattern, nullptr);
    for (const float radius : {0.0f, 4.0f}) {
        SCOPED_TRACE(radius);
        LayerCanvas canvas(16, 16);
        Render::LayerNode *n = layer_node(3, 3, 10, 10);
        n->layer->set_background_pattern(p.pattern);
        if (radius > 0)
            n->layer->set_corner_radius(radius);
        canvas.draw(n);
        const uint32_t cell[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
        for (int y = 5; y < 11; ++y)
            for (int x = 5; x < 11; ++x)
                EXPECT_EQ(canvas.at(x, y), cell[1 - (y - 3) % 2][(x - 3) % 2]) << x << "," << y;
        EXPECT_EQ(canvas.at(3, 3) != 0, radius == 0) << "the corner";
        EXPECT_EQ(canvas.at(2, 8), 0u);
        EXPECT_EQ(canvas.at(13, 8), 0u);
        Render::LayerNode::unref(n);
    }
}

// A pattern border is the pattern kept inside the stroke: the inside stays empty.
TEST(OglPatternFill, LayerBorder)
{
    CellPattern p(1, 1, {kBlue});
    ASSERT_NE(p.pattern, nullptr);
    LayerCanvas canvas(16, 16);
    Render::LayerNode *n = layer_node(2, 2, 12, 12);
    n->layer->set_border_pattern(p.pattern);
    n->layer->set_border_width(2);
    canvas.draw(n);
    EXPECT_EQ(canvas.at(2, 8), kBlue);
    EXPECT_EQ(canvas.at(3, 8), kBlue);
    EXPECT_EQ(canvas.at(8, 13), kBlue);
    EXPECT_EQ(canvas.at(4, 8), 0u);
    EXPECT_EQ(canvas.at(8, 8), 0u);
    EXPECT_EQ(canvas.at(1, 8), 0u);
    Render::LayerNode::unref(n);
}
