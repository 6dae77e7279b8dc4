// Particles of emitter layers and ramps of gradient layers, drawn through the software back end.

#include "ogl/emitter.h"
#include "ogl/gradient.h"
#include "ogl/layer-list.h"
#include "ogl/layer.h"

#include "render/model/atom-names.h"
#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/layers/emitter-cell.h"
#include "render/layers/emitter.h"
#include "render/layers/emitter-state.h"
#include "render/layers/gradient.h"
#include "render/images/image.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "layer-kinds-test-support.h"
#include "layer-test-support.h"
#include "render/model/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace TN;
using namespace TN::OGL;
using namespace KindsTest;

namespace {

using KindsCanvas = LayerTest::ArenaCanvas;

// Components run red, green, blue, alpha. The canvas reads back as 0xAARRGGBB, so kRed shows as
// 0xffff0000 and kBlue as 0xff0000ff. A layer node's colour word has red in its low byte instead,
// where 0xff0000ff is red; keep the two apart when adding expected values.
constexpr float kRed[4] = {1, 0, 0, 1};
constexpr float kGreen[4] = {0, 1, 0, 1};
constexpr float kBlue[4] = {0, 0, 1, 1};
constexpr float kWhite[4] = {1, 1, 1, 1};


// The pixels of the canvas that are not 0, as "x,y" strings.
std::vector<std::string> covered_pixels(const KindsCanvas &canvas)
{
    // Pixels are listed row by row with x running fastest, so an expected list has to be written
    // in that order: "3,3", "4,3", then "3,4". Whole words are compared with 0, so a pixel with
    // alpha but no colour also counts as covered.
    std::vector<std::string> out;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (canvas.at(x, y) != 0)
                out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
}

TEST(OglEmitter, AnglesWrapAndThePolynomialsStayClose)
{
    // One full turn is taken off or added: 7 - 6.2832 = 0.7168, and the sign is kept for -7.
    EXPECT_NEAR(wrap_angle(7), 0.7168f, 1e-3f);
    EXPECT_NEAR(wrap_angle(-7), -0.7168f, 1e-3f);
    EXPECT_EQ(wrap_angle(3), 3.0f);     // within [-pi, pi]: unchanged
    // The loop stays just inside [-pi, pi], the range that wrap_angle gives, so nothing is
    // asserted about the polynomials outside it. The sine is allowed a larger error (0.007) than
    // the cosine (0.002).
    for (float a = -3.14159f; a <= 3.14159f; a += 0.01f) {
        EXPECT_NEAR(particle_sin(a), std::sin(a), 0.007f) << a;
        EXPECT_NEAR(particle_cos(a), std::cos(a), 0.002f) << a;
    }
}

TEST(OglEmitter, SortKeysOrderAsTheFloats)
{
    // The list ascends through both infinities and both zeros. Neighbours are compared with "less
    // or equal" because -0 and 0 are equal as floats, so their keys may be equal or in this order.
    const float ordered[] = {-INFINITY, -1e30f, -2.5f, -1, -0.0f, 0, 1e-30f, 1, 2.5f, 1e30f, INFINITY};
    for (size_t i = 0; i + 1 < sizeof(ordered) / sizeof(ordered[0]); ++i)
        EXPECT_LE(float_sort_key(ordered[i]), float_sort_key(ordered[i + 1])) << ordered[i];
    // A key that was the same for all values would pass the loop above; this strict comparison
    // across the sign rules that out.
    EXPECT_LT(float_sort_key(-1), float_sort_key(1));
}

TEST(OglEmitter, PreparationFlags)
{
    // The bits in present must all be set and those in absent must all be clear. Flags named in
    // neither are left unchecked, as with the absent of 0 in the translucent "oldestFirst" case.
    struct Case {
        const char *mode;
        bool translucent;
        bool preserves_depth;
        uint32_t present, absent;
    };
    // The group depends on both mode and opacity. "additive" gets one even when opaque,
    // "cheapAdditive" goes without even when translucent, and "oldestFirst" needs one only once it
    // is translucent. The last case shows that keeping depth brings kNoFilters and no group.
    const Case cases[] = {
        {"additive", false, false, Layer::kSubclassContent | Layer::kOffscreenGroup, Layer::kNoFilters},
        {"cheapAdditive", true, false, Layer::kSubclassContent, Layer::kOffscreenGroup},
        {"oldestFirst", false, false, Layer::kSubclassContent, Layer::kOffscreenGroup},
        {"oldestFirst", true, false, Layer::kSubclassContent | Layer::kOffscreenGroup, 0},
        {"unordered", false, true, Layer::kSubclassContent | Layer::kNoFilters, Layer::kOffscreenGroup},
    };
    uint32_t identifier = 4200;
    for (const Case &k : cases) {
        KindsCanvas canvas(16, 16);
        ParticleScene scene(++identifier, k.mode, {particle_at(4, 4, kRed)});
        scene.emitter->set_preserves_depth(k.preserves_depth);
        scene.node->opacity = k.translucent ? 0.5f : 1;
        Layer *r = build_layer_graph(canvas.c, scene.node, nullptr, canvas.c->_gstate, 0);
        ASSERT_NE(r, nullptr);
        // Comparing the masked value with the mask itself demands every bit; a plain truth test
        // would pass with just one of them set.
        EXPECT_EQ(r->flags & k.present, k.present) << k.mode << " " << k.translucent;
        EXPECT_EQ(r->flags & k.absent, 0u) << k.mode << " " << k.translucent;
        release_layer(canvas.c, r);
    }
    // Without live particles there is nothing to draw.
    KindsCanvas canvas(16, 16);
    // An empty emitter still gets a record, so the graph can be built and released as usual; what
    // it lacks are the flags for subclass content and for a group, even in the mode that otherwise
    // asks for one.
    ParticleScene empty(4299, "additive", {});
    Layer *r = build_layer_graph(canvas.c, empty.node, nullptr, canvas.c->_gstate, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags & (Layer::kSubclassContent | Layer::kOffscreenGroup), 0u);
    release_layer(canvas.c, r);
}

TEST(OglEmitter, ParticlesOfASmallImageAtTheirPlaces)
{
    KindsCanvas canvas(16, 16);
    // A particle's position is the centre of its quad. The 2 x 2 quad at (4, 4) spans 3 to 5 both
    // ways and so fills columns and rows 3 and 4; the one at (11, 9) fills columns 10 and 11 and
    // rows 8 and 9.
    ParticleScene scene(4301, "unordered", {particle_at(4, 4, kRed), particle_at(11, 9, kBlue)});
    canvas.draw(scene.node);
    const std::vector<std::string> expected = {"3,3", "4,3", "3,4", "4,4", "10,8", "11,8", "10,9", "11,9"};
    EXPECT_EQ(covered_pixels(canvas), expected);
    EXPECT_EQ(canvas.at(3, 3), 0xffff0000u);
    EXPECT_EQ(canvas.at(11, 9), 0xff0000ffu);
}

TEST(OglEmitter, TheOrdersAreToldApartByWhatEndsOnTop)
{
    // All four overlap at (8, 8): the last drawn shows.
    const std::vector<Particle> particles = {
        particle_at(8, 8, kRed, 0, 4),      // born last
        particle_at(8, 8, kGreen, 1, 1),    // born first
        particle_at(8, 8, kBlue, 3, 2),     // the largest z
        particle_at(8, 8, kWhite, 2, 3),    // the last slot
    };
    // Each mode leaves a different particle on top, so no two can be confused. Slot order ends
    // with white, rising z ends with blue (3), rising birth ends with red (4), and falling birth
    // ends with green (1).
    const struct {
        const char *mode;
        uint32_t top;
    } cases[] = {
        {"unordered", 0xffffffff},
        {"backToFront", 0xff0000ff},
        {"oldestFirst", 0xffff0000},
        {"oldestLast", 0xff00ff00},
    };
    uint32_t identifier = 4310;
    for (const auto &k : cases) {
        KindsCanvas canvas(16, 16);
        ParticleScene scene(++identifier, k.mode, particles);
        canvas.draw(scene.node);
        EXPECT_EQ(canvas.at(8, 8), k.top) << k.mode;
    }
}

TEST(OglEmitter, ManyParticlesSortThroughTheHeap)
{
    // 300 sort keys do not fit the stack; the one born last still ends on top.
    std::vector<Particle> particles;
    // Slot 150 gets birth order 1000, above the 299 of the last slot. Drawn in slot order, the
    // canvas would end with a green particle, so red on top proves that the sort took place.
    for (int i = 0; i < 300; ++i)
        particles.push_back(particle_at(8, 8, kGreen, 0, i == 150 ? 1000 : i));
    // The particle born last turns from green to red, its alpha unchanged.
    particles[150].color[0] = 1, particles[150].color[1] = 0;
    KindsCanvas canvas(16, 16);
    ParticleScene scene(4320, "oldestFirst", particles);
    canvas.draw(scene.node);
    EXPECT_EQ(canvas.at(8, 8), 0xffff0000u);
}

TEST(OglEmitter, AdditiveModesAddWhereParticlesOverlap)
{
    // Quarter grey at half alpha: 0x40 in each colour channel and 0x80 alpha per particle.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // The additive sums are 0x40 + 0x40 = 0x80 for colour and 0x80 + 0x80 = 0x100 for alpha, which
    // saturates at 0xff instead of wrapping to 0. Source over gives 64 + 64 x 127 / 255 = 95.9
    // (0x60) for colour and 128 + 128 x 127 / 255 = 191.7 (0xc0) for alpha.
    const struct {
        const char *mode;
        uint32_t overlap;
    } cases[] = {
        {"additive", 0xff808080},
        {"cheapAdditive", 0xff808080},
        {"unordered", 0xc0606060},    // source over: 0x40 + 0x40 x (255 - 128) / 255
    };
    uint32_t identifier = 4330;
    for (const auto &k : cases) {
        KindsCanvas canvas(16, 16);
        // The quads cover columns 3 to 4 and 4 to 5, so column 4 is the shared one, while columns
        // 3 and 5 show a single particle.
        ParticleScene scene(++identifier, k.mode, {particle_at(4, 4, grey), particle_at(5, 4, grey)});
        canvas.draw(scene.node);
        EXPECT_EQ(canvas.at(3, 3), 0x80404040u) << k.mode;
        EXPECT_EQ(canvas.at(5, 3), 0x80404040u) << k.mode;
        const uint32_t overlap = canvas.at(4, 3);
        // Source over multiplies and rounds, so alpha and one colour channel may be off by one
        // step; the additive sums are whole numbers and must match exactly.
        if (std::string(k.mode) == "unordered") {
            EXPECT_NEAR(double(overlap >> 24), 0xc0, 1) << k.mode;
            EXPECT_NEAR(double(overlap & 0xff), 0x60, 1) << k.mode;
        } else {
            EXPECT_EQ(overlap, k.overlap) << k.mode;
        }
    }
}

TEST(OglEmitter, RotationTurnsTheQuadAndNaNLeavesItUnrotated)
{
    // The image is 4 x 2, so a quarter turn swaps the drawn width and height while a half turn
    // keeps them. A rotation that is not finite must give the same quad as no rotation at all.
    const struct {
        const char *name;
        float rotation;
        int width, height;
    } cases[] = {
        {"none", 0, 4, 2},
        {"NaN", std::nanf(""), 4, 2},
        {"infinite", INFINITY, 4, 2},
        {"quarter turn", 1.5707964f, 2, 4},
        {"quarter turn plus a full one", 1.5707964f + 6.2831855f, 2, 4},
        {"half turn", 3.1415927f, 4, 2},
    };
    uint32_t identifier = 4340;
    for (const auto &k : cases) {
        KindsCanvas canvas(16, 16);
        ParticleScene scene(++identifier, "unordered", {particle_at(8, 8, kRed, 0, 4, k.rotation)}, 4, 2);
        canvas.draw(scene.node);
        // The box starts inside out, so the first red pixel sets all four edges. If nothing is
        // drawn, the width comes out as -1 - 16 + 1 = -16 and the checks fail.
        int x0 = 16, y0 = 16, x1 = -1, y1 = -1, n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (canvas.at(x, y) == 0xffff0000u) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y), ++n;
                }
        // The count together with the box proves a solid rectangle: with 8 red pixels in a 4 x 2
        // box there can be no gaps. Only full red is counted, so a softened edge would also fail
        // here.
        EXPECT_EQ(n, k.width * k.height) << k.name;
        EXPECT_EQ(x1 - x0 + 1, k.width) << k.name;
        EXPECT_EQ(y1 - y0 + 1, k.height) << k.name;
        // The quad stays centred on (8, 8) whatever the turn: a width of 4 starts at column 6 and
        // a width of 2 at column 7.
        EXPECT_EQ(x0, 8 - k.width / 2) << k.name;
        EXPECT_EQ(y0, 8 - k.height / 2) << k.name;
    }
}

TEST(OglEmitter, TheLayerColourModulatesAndTheTransformMoves)
{
    KindsCanvas canvas(16, 16);
    ParticleScene scene(4350, "cheapAdditive", {particle_at(2, 2, kWhite)});
    // The translation is added to the particle's position: (2, 2) becomes (7, 8), so the 2 x 2
    // quad fills columns 6 and 7 and rows 7 and 8.
    scene.node->translation[0] = 5;
    scene.node->translation[1] = 6;
    scene.node->color = 0xff0000ff;     // red: only the red channel passes
    canvas.draw(scene.node);
    const std::vector<std::string> expected = {"6,7", "7,7", "6,8", "7,8"};
    EXPECT_EQ(covered_pixels(canvas), expected);
    EXPECT_EQ(canvas.at(6, 7), 0xffff0000u);
}

// A multiplyGradient filter of the given colours (straight RGBA floats) along the layer's x axis.
Render::Array *gradient_filter(const float from[4], const float to[4])
{
    // Keys and values are matched by index, so both arrays must keep the same order and the same
    // length as the count of 4 passed to the filter.
    const TNAtom keys[] = {atom("inputColor0"), atom("inputColor1"), atom("inputPoint0"), atom("inputPoint1")};
    const float start[2] = {0, 0}, end[2] = {1, 0};
    // The points are in units of the layer's bounds: (0, 0) to (1, 0) runs the ramp from the left
    // edge to the right.
    Render::Object *values[] = {Render::Vector::new_vector(4, from), Render::Vector::new_vector(4, to),
                                Render::Vector::new_vector(2, start), Render::Vector::new_vector(2, end)};
    auto *f = new Render::Filter(atom("multiplyGradient"), nullptr, 4, keys, values, false);
    Render::Object::set_flags(f, Render::Filter::kFilterEnabled);
    Render::Object *slot = f;
    // The array is made with true and the local reference to the filter is then dropped, whereas
    // the values went to the filter with false and are not released here. Each flag and its
    // release belong together.
    Render::Array *a = Render::Array::new_array(1, &slot, true);
    Render::Object::unref(f);
    // The caller receives a reference and has to release it once the layer has been given the
    // array.
    return a;
}

// Particles take one colour from the layer's drawing state, which under a gradient filter is the
// ramp's middle: red to blue gives (127, 0, 127), and half opacity halves it, alpha included.
TEST(OglEmitter, UnderAGradientFilterParticlesTakeTheRampsMiddleAndTheOpacity)
{
    // Halfway from red to blue, red and blue are each 127 (0x7f). At half opacity the
    // premultiplied pixel becomes 127 x 128 / 255 = 63.7, rounded to 0x40, with alpha 0x80.
    const struct {
        float opacity;
        uint32_t pixel;     // 0xAARRGGBB, premultiplied
    } cases[] = {{1, 0xff7f007fu}, {0.5f, 0x80400040u}};
    for (const auto &k : cases) {
        KindsCanvas canvas(16, 16);
        ParticleScene scene(4360, "cheapAdditive", {particle_at(4, 4, kWhite)});
        Render::Array *filters = gradient_filter(kRed, kBlue);
        scene.node->layer->set_filters(filters);
        Render::Object::unref(filters);
        scene.node->opacity = k.opacity;
        canvas.draw(scene.node);
        // Two opposite corners of the 2 x 2 quad must match: the ramp gives the particle one
        // colour and does not run across it.
        EXPECT_EQ(canvas.at(3, 3), k.pixel) << k.opacity;
        EXPECT_EQ(canvas.at(4, 4), k.pixel) << k.opacity;
    }
}

// Gradients.

TEST(OglGradient, AxialRampAcrossTheBounds)
{
    // 512 pixels across: each pixel centre samples its own ramp texel.
    KindsCanvas canvas(512, 2);
    // The axis runs from (0, 0.5) to (1, 0.5) in units of the bounds, from the middle of the left
    // edge to the middle of the right one.
    GradientScene scene("axial", {1, 0, 0, 1, 0, 0, 1, 1}, 0, 0.5f, 1, 0.5f, 512, 2);
    canvas.draw(scene.node);
    EXPECT_EQ(canvas.at(0, 0), 0xffff0000u);
    // This pixel's centre lies at 256.5 / 512 = 0.501 of the axis, so red is 255 x 0.499 = 127.2
    // and blue 127.8, which give 0x7f and 0x80.
    EXPECT_EQ(canvas.at(256, 1), 0xff7f0080u);
    EXPECT_EQ(canvas.at(511, 1), 0xff0000ffu);
    // The three samples above could agree with a ramp that is disordered between them, so red must
    // not rise anywhere along the row. The assertion ends the test at the first break instead of
    // reporting hundreds.
    for (int x = 1; x < 512; ++x)
        ASSERT_LE((canvas.at(x, 0) >> 16) & 0xff, (canvas.at(x - 1, 0) >> 16) & 0xff) << x;
}

TEST(OglGradient, AxialRampAlongAVerticalAxisAndReversed)
{
    KindsCanvas canvas(4, 512);
    // From bottom to top: the top row is the last stop.
    GradientScene scene("axial", {1, 0, 0, 1, 0, 0, 1, 1}, 0.5f, 1, 0.5f, 0, 4, 512);
    canvas.draw(scene.node);
    // Rows count downwards, so a start at y = 1 is the bottom row, which shows the first stop, and
    // the end at y = 0 is the top.
    EXPECT_EQ(canvas.at(0, 0), 0xff0000ffu);
    EXPECT_EQ(canvas.at(3, 511), 0xffff0000u);
    // Measured from the bottom, this centre is at (512 - 255.5) / 512 = 0.501 of the axis, hence
    // the same colour as pixel 256 of the horizontal ramp.
    EXPECT_EQ(canvas.at(2, 255), 0xff7f0080u);
}

TEST(OglGradient, RadialRampByTheDistanceFromTheStart)
{
    KindsCanvas canvas(64, 64);
    // The end point is half the bounds away from the start on each axis, so the ramp's radius is
    // 32 pixels along x and along y. The centre of a corner pixel is 31.5 pixels off both ways, a
    // distance of 44.5, and is held at the last stop.
    GradientScene scene("radial", {1, 0, 0, 1, 0, 0, 1, 1}, 0.5f, 0.5f, 1, 1, 64, 64);
    canvas.draw(scene.node);
    // Beyond one axis length from the centre the ramp is at its end.
    for (auto xy : {std::pair<int, int>{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(canvas.at(xy.first, xy.second), 0xff0000ffu) << xy.first << "," << xy.second;
    // No pixel centre falls on the start itself; the nearest are 0.7 pixels away, about 0.02 of
    // the radius. Red is therefore a little under full, which is why a lower limit is checked and
    // not an exact colour.
    const uint32_t centre = canvas.at(32, 32);
    EXPECT_GE((centre >> 16) & 0xff, 0xf0u) << std::hex << centre;
    // Along a row from the centre the red falls as the distance grows, and alike in every direction.
    for (int x = 33; x < 63; ++x) {
        EXPECT_LE((canvas.at(x, 31) >> 16) & 0xff, (canvas.at(x - 1, 31) >> 16) & 0xff) << x;
        // The start lies on the corner between pixels 31 and 32, so x mirrors to 63 - x. Swapping
        // the two coordinates, as the next check does, keeps the distance as well.
        EXPECT_EQ(canvas.at(x, 31), canvas.at(63 - x, 31)) << x;
        EXPECT_EQ(canvas.at(x, 31), canvas.at(31, x)) << x;
    }
}

TEST(OglGradient, AZeroLengthAxisGivesTheFirstStop)
{
    // For a radial ramp an extent of zero on one axis is enough to make it degenerate, even though
    // the end point differs from the start.
    const struct {
        const char *type;
        float sx, sy, ex, ey;
    } cases[] = {
        {"axial", 0.3f, 0.3f, 0.3f, 0.3f},
        {"radial", 0.5f, 0.5f, 0.5f, 1},    // no extent along x
        {"radial", 0.5f, 0.5f, 1, 0.5f},    // no extent along y
    };
    for (const auto &k : cases) {
        KindsCanvas canvas(8, 8);
        // The first stop is green and the last blue, so a fallback to the wrong end of the ramp
        // would show at once.
        GradientScene scene(k.type, {0, 1, 0, 1, 0, 0, 1, 1}, k.sx, k.sy, k.ex, k.ey, 8, 8);
        canvas.draw(scene.node);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(canvas.at(x, y), 0xff00ff00u) << k.type << " " << x << "," << y;
    }
}

TEST(OglGradient, RecordFlagsAndWhatDrawsNothing)
{
    KindsCanvas canvas(8, 8);
    // A gradient is a background part of its record; an unknown type or no stops draw nothing.
    {
        GradientScene scene("axial", {1, 0, 0, 1, 0, 0, 1, 1}, 0, 0, 1, 0, 8, 8);
        // This record is built and released without being drawn, which leaves the canvas blank for
        // the two coverage checks that follow.
        Layer *r = build_layer_graph(canvas.c, scene.node, nullptr, canvas.c->_gstate, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->flags & (Layer::kGradient | Layer::kOnePart), Layer::kGradient | Layer::kOnePart);
        release_layer(canvas.c, r);
        // The same scene is reused with its stops and axis intact, so the type alone accounts for
        // nothing being drawn.
        scene.gradient->set_gradient_type(atom("conic"));
        canvas.draw(scene.node);
        EXPECT_EQ(canvas.covered(), 0);
    }

    // Type and end point are valid here, which leaves the missing stops as the sole reason for an
    // empty result.
    Render::GradientLayer *empty = Render::GradientLayer::new_gradient(0, false);
    empty->set_gradient_type(atom("axial"));
    empty->set_end_point(1, 0);
    Render::LayerNode *n = kinds_node(8, 8, empty);
    canvas.draw(n);
    EXPECT_EQ(canvas.covered(), 0);
    Render::LayerNode::unref(n);
    Render::Object::unref(empty);
}

} // namespace

namespace {

// The quad of a particle at (4, 4) under a transform that doubles: flattened, the whole quad is
// transformed (4 x 4 pixels at (8, 8)); with depth kept, only its centre is (2 x 2 pixels there).
TEST(OglEmitter, DepthKeepsTheQuadSizeWhereTheFlatQuadIsTransformed)
{
    // The centre (4, 4) doubles to (8, 8) in both cases. Flattened, the edges 3 and 5 double to 6
    // and 10; with depth kept, the quad reaches one pixel either side of 8, from 7 to 9. The upper
    // bound is exclusive.
    const struct {
        bool preserves_depth;
        int x0, x1;     // the drawn columns and rows
    } cases[] = {
        {false, 6, 10},
        {true, 7, 9},
    };
    uint32_t identifier = 4360;
    for (const auto &k : cases) {
        KindsCanvas canvas(16, 16);
        ParticleScene scene(++identifier, "unordered", {particle_at(4, 4, kRed)});
        scene.emitter->set_preserves_depth(k.preserves_depth);
        // The node stores a pointer to the transform and does not own it. Static storage outlives
        // each scene, and the pointer is cleared before the scene is torn down.
        static TNTransform3D doubled = TNTransform3DMakeScale(2, 2, 1);
        scene.node->transform = &doubled;
        canvas.draw(scene.node);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Each pixel is compared, so the test fails for a stray pixel outside the square
                // as well as for a hole inside it.
                const bool inside = x >= k.x0 && x < k.x1 && y >= k.x0 && y < k.x1;
                ASSERT_EQ(canvas.at(x, y), inside ? 0xffff0000u : 0u) << k.preserves_depth << " " << x << "," << y;
            }
        scene.node->transform = nullptr;
    }
}

// A cell without contents draws nothing itself; the particles of its sub-cell are drawn.
TEST(OglEmitter, SubCellParticlesAreDrawn)
{
    KindsCanvas canvas(16, 16);
    SolidImage image(2, 2, 0xffffffff);
    auto *emitter = new Render::EmitterLayer;
    emitter->set_identifier(4370);
    const float ones[] = {1}, position[] = {8, 8};
    for (const char *name : {"birthRate", "lifetime", "scale"}) {
        const uint32_t component = atom(name);
        emitter->set_float_values(1, &component, 0, 1, ones);
    }
    const uint32_t at = atom("emitterPosition");
    emitter->set_float_values(1, &at, 0, 2, position);
    // The image goes to the sub-cell alone; the outer cell gets none, so all pixels seen at the
    // end come from the sub-cell's particles.
    auto *sub = new Render::EmitterCell;
    Render::Object::set_flags(sub, 0x1);
    sub->set_contents(image.image);
    sub->set_value(Render::EmitterCell::kBirthRate, 5);
    sub->set_value(Render::EmitterCell::kLifetime, 10);
    sub->set_value(Render::EmitterCell::kScale, 1);
    const float white[4] = {1, 1, 1, 1};
    sub->set_color(white);
    Render::Object *slot = sub;
    Render::Array *subs = Render::Array::new_array(1, &slot, true);
    auto *cell = new Render::EmitterCell;
    Render::Object::set_flags(cell, 0x1);
    cell->set_value(Render::EmitterCell::kBirthRate, 1);
    cell->set_value(Render::EmitterCell::kLifetime, 10);
    cell->set_value(Render::EmitterCell::kScale, 1);
    cell->set_color(white);
    cell->set_emitter_cells(subs);
    slot = cell;
    Render::Array *cells = Render::Array::new_array(1, &slot, true);
    emitter->set_emitter_cells(cells);
    // The cells have to be in place before the commit, and the update has to come before the
    // drawing, since it is what brings particles to life here. Time 5 is short of both lifetimes
    // of 10, so those born by then have not expired.
    emitter->commit(nullptr, nullptr, nullptr);
    emitter->update(nullptr, 5);
    Render::LayerNode *n = kinds_node(16, 16, emitter);
    canvas.draw(n);
    // Opaque white over white stays white, so the result does not depend on how many particles
    // were born. They all sit at the emitter's position (8, 8), and the coverage of 4 shows that
    // nothing lands elsewhere.
    EXPECT_EQ(canvas.at(7, 7), 0xffffffffu);
    EXPECT_EQ(canvas.at(8, 8), 0xffffffffu);
    EXPECT_EQ(canvas.covered(), 4);
    Render::LayerNode::unref(n);
    for (Render::Object *o : std::initializer_list<Render::Object *>{cells, subs, cell, sub, emitter})
        Render::Object::unref(o);
}

} // namespace

namespace {

// A contents rect picks the part of the image a particle shows and sizes the quad by it.
TEST(OglEmitter, AContentsRectPicksAndSizesThePart)
{
    KindsCanvas canvas(16, 16);
    ParticleScene scene(4380, "unordered", {particle_at(8, 8, kWhite)}, 4, 2);
    // The right half of a 4 x 2 image whose left half is red and right half blue.
    static uint32_t texels[8] = {0xffff0000, 0xffff0000, 0xff0000ff, 0xff0000ff,
                                 0xffff0000, 0xffff0000, 0xff0000ff, 0xff0000ff};
    // Bytes in a row: 4 pixels of 4 bytes each.
    const uint32_t row = 16;
    Render::Image *halves = Render::Image::new_image(nullptr, 0, 4, 2, 1, texels, &row, nullptr, nullptr);
    scene.cell->set_contents(halves);
    // The rect is in fractions of the image: x from 0.5 to 1 over the full height. The quad
    // becomes 0.5 x 4 = 2 pixels wide and 1 x 2 = 2 high, and stays centred on (8, 8).
    Render::Vector *right = Render::Vector::new_with_rect(DRRectMake(0.5, 0, 0.5, 1));
    scene.cell->set_contents_rect(right);
    canvas.draw(scene.node);
    const std::vector<std::string> expected = {"7,7", "8,7", "7,8", "8,8"};
    // A quad still sized by the whole image would cover 8 pixels, columns 6 to 9. The colour
    // checks below cover the other half of the rule, since red would mean that the left part was
    // sampled.
    EXPECT_EQ(covered_pixels(canvas), expected);
    EXPECT_EQ(canvas.at(7, 7), 0xff0000ffu);
    EXPECT_EQ(canvas.at(8, 8), 0xff0000ffu);
    Render::Object::unref(right);
    Render::Object::unref(halves);
}

} // namespace
