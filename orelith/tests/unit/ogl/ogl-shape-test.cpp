/*
 * Checks the geometry, texture coordinates, colours and pixels that the shape functions produce
 * for rectangles, rounded rectangles, strokes, nine-part images and gradients. The OglShape tests
 * draw through a recording context and inspect the vertices and state of its draws; the SWShapes
 * tests draw the same kinds of shape through the software back end and compare pixels. Both
 * describe a shape with a QuadDesc, which refers to a rectangle and a transform and carries the
 * antialiasing switch and the mask of edges to soften. State set on the context before a call,
 * such as blend mode, colour and the blending flag, decides how the shape is drawn.
 */
#include "ogl-test-support.h"
#include "ogl/shape.h"
#include "sw-test-support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace TN;
using namespace TN::OGL;
using OglTest::Draw;
using OglTest::FrameSetup;
using OglTest::RecordingContext;

namespace {

// Bundles a context, a clip and a frame in the order they depend on each other. The frame is held
// by pointer so that the destructor can end it first, while both the clip and the context still
// exist, and release the clip afterwards.
struct ShapeFrame {
    RecordingContext c;
    Shape *clip;
    std::unique_ptr<FrameSetup> frame;
    explicit ShapeFrame(IntRect clip_rect = {0, 0, 400, 400}) : clip(shape_new_rect(clip_rect))
    {
        frame = std::make_unique<FrameSetup>(&c, clip);
    }
    ~ShapeFrame()
    {
        frame.reset();
        shape_release(clip);
    }
};

// Describes the rectangle under the identity, marked as a pure translation; tests with a scale or
// rotation replace the transform and clear translation_only. Only the address of the rectangle is
// kept, so it must outlive the descriptor. Mask 15 selects all four edges.
QuadDesc desc_of(const FloatRect *rect, uint32_t antialias = 1, uint32_t mask = 15)
{
    return QuadDesc{rect, &TNTransform3DIdentity, 1, antialias, mask, nullptr, nullptr};
}

// Joins the draws in the order they were issued, so tests can look at positions without depending
// on how a shape was divided into batches.
std::vector<Vertex> all_vertices(const RecordingContext &c)
{
    std::vector<Vertex> v;
    for (const Draw &d : c.draws)
        v.insert(v.end(), d.vertices.begin(), d.vertices.end());
    return v;
}

// A set drops repeats and sorts, which leaves just the distinct vertical lines of the grid,
// however many cells share each of them.
std::set<float> xs_of(const RecordingContext &c)
{
    std::set<float> xs;
    for (const Vertex &v : all_vertices(c))
        xs.insert(v.x);
    return xs;
}

// The unit-0 u of the vertices lying at x (and at y when given).
std::set<float> u_at(const RecordingContext &c, float x, int unit = 0)
{
    std::set<float> u;
    for (const Vertex &v : all_vertices(c))
        if (v.x == x)
            u.insert(v.uv[unit][0]);
    return u;
}

size_t drawn_vertices(const RecordingContext &c)
{
    return all_vertices(c).size();
}

} // namespace

TEST(OglShape, RoundedRectOfRadiusHalfIsAPlainAntialiasedRect)
{
    ShapeFrame f;
    const FloatRect r = {10, 10, 40, 20};
    // A radius of half a pixel is too small for corner circles, so the call takes the path of the
    // antialiased rectangle; the grid lines below are the evidence.
    fill_rounded_rect(&f.c, desc_of(&r), 0.5f);
    // Lines at the edges and two pixels inside them; outer lines pushed one pixel out.
    EXPECT_EQ(xs_of(f.c), (std::set<float>{9, 12, 48, 51}));
    EXPECT_EQ(f.c._state->combiner, 0);
    EXPECT_EQ(f.c._state->source_kind[0], 0);
}

TEST(OglShape, CrossedRadiusLinesCollapseToTheCentre)
{
    ShapeFrame f;
    // A radius of 8 on a width of 10 would put the inner lines at 8 and 2, past each other. They
    // meet at 5 instead, and each keeps the texcoord of a point 5/8 of the way along its radius,
    // -0.375 and 0.375, so the circle is cut and not squeezed.
    const FloatRect r = {0, 0, 10, 40};
    fill_rounded_rect(&f.c, desc_of(&r, 0), 8);
    EXPECT_EQ(xs_of(f.c), (std::set<float>{0, 5, 10}));
    // Both inner lines at the centre: start + (middle - start) x 5/8 and end - (end - middle) x 5/8.
    EXPECT_EQ(u_at(f.c, 5), (std::set<float>{-1 + 5.0f / 8, 1 - 5.0f / 8}));
    EXPECT_EQ(u_at(f.c, 0), (std::set<float>{-1}));
}

TEST(OglShape, EdgeTexcoordsFollowTheBoundRange)
{
    ShapeFrame f;
    // Stands in for an edge image whose ramp occupies only part of its texture. Half of the range,
    // 0.25, is spread over the two pixels inside the edge, which makes the slope 0.125 per pixel.
    f.c.edge_range[0] = 0.25f;
    f.c.edge_range[1] = 0.75f;
    const FloatRect r = {10, 10, 40, 20};
    fill_rect_aa(&f.c, desc_of(&r, 1, QuadDesc::kEdgeMinX));
    std::set<float> u;
    for (const Vertex &v : all_vertices(f.c))
        u.insert(v.uv[0][0]);
    // The min-x line starts at 0.25 (the middle 0.5 two pixels inside) and, pushed one pixel out,
    // extrapolates it to 0.125; every other line is at the middle.
    EXPECT_EQ(u, (std::set<float>{0.125f, 0.5f}));
}

TEST(OglShape, StrokedRoundedRectPaths)
{
    struct Case {
        float width;
        size_t first_pass;    // vertices of the first draw
        uint8_t combiner;
    };
    // The radius is 10, so the stroke width alone picks the path. Vertex counts are four per cell:
    // 4 corner cells give 16, 20 cells give 80, and a 3 x 3 grid without its centre gives 8 x 4 =
    // 32.
    const Case cases[] = {
        {10, 16, kCombinerModulate},    // inner radius 0: the 4x4 ring, four corner cells first
        {12, 80, kCombinerModulate},    // inner radius below 0: the 6x6 ring, twenty cells first
        {2, 32, kCombinerInverseMask},  // two circles, the centre left out
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.width);
        ShapeFrame f;
        f.c._state->color = 0x80808080;
        const FloatRect r = {0, 0, 100, 100};
        stroke_rounded_rect(&f.c, desc_of(&r), 10, k.width);
        ASSERT_FALSE(f.c.draws.empty());
        EXPECT_EQ(f.c.draws[0].vertices.size(), k.first_pass);
        EXPECT_EQ(f.c.draws[0].combiner, k.combiner);
        // The two-circle path needs a single draw because one combiner handles all of its cells;
        // the ring paths split their cells over three.
        EXPECT_EQ(f.c.draws.size(), k.width == 2 ? 1u : 3u);
        EXPECT_EQ(f.c._state->combiner, 0);
    }
}

TEST(OglShape, NinePartSplitsAtTheCentre)
{
    ShapeFrame f;
    const FloatRect r = {50, 0, 100, 10};
    // The centre runs from 60 to 140 in x, inside the shape's 50 to 150, so both split lines show.
    // In y it reaches from -10 to 20, beyond the shape on both sides, so no split is needed there.
    const float tex[4] = {0, 0, 1, 1}, centre[4] = {60, -10, 140, 20}, fractions[4] = {0.25f, 0, 0.75f, 1};
    draw_image_grid_aa(&f.c, desc_of(&r, 0, 0), tex, centre, fractions);
    EXPECT_EQ(xs_of(f.c), (std::set<float>{50, 60, 140, 150}));
    EXPECT_EQ(u_at(f.c, 60), (std::set<float>{0.25f}));
    EXPECT_EQ(u_at(f.c, 140), (std::set<float>{0.75f}));
}

// The shape lies wholly within the stretched centre, so none of the split lines cut it. Without
// antialiasing it stays one cell; with it, only the softened border adds lines, giving 9 cells of
// 4 vertices with the centre cell drawn last.
TEST(OglShape, NinePartInsideTheCentre)
{
    const FloatRect r = {70, 70, 20, 20};
    const float tex[4] = {0, 0, 1, 1}, centre[4] = {60, 60, 140, 140}, fractions[4] = {0.25f, 0.25f, 0.75f, 0.75f};
    {
        ShapeFrame f;
        draw_image_grid_aa(&f.c, desc_of(&r, 0, 0), tex, centre, fractions);
        EXPECT_EQ(drawn_vertices(f.c), 4u);   // one cell
    }
    {
        ShapeFrame f;
        draw_image_grid_aa(&f.c, desc_of(&r, 1, 15), tex, centre, fractions);
        EXPECT_EQ(drawn_vertices(f.c), 36u);  // a 3 x 3 grid: border then centre
        EXPECT_EQ(f.c.draws.back().vertices.size(), 4u);
    }
    {
        // The centre starting at the shape's edge: the inset line lies on the split line.
        ShapeFrame f;
        const float at_edge[4] = {70, 70, 140, 140};
        draw_image_grid_aa(&f.c, desc_of(&r, 1, 15), tex, at_edge, fractions);
        // Two lines at the same position have no distance between them, and interpolating a
        // texcoord across that gap would divide by zero; the result must still be a finite number.
        for (const Vertex &v : all_vertices(f.c))
            EXPECT_TRUE(std::isfinite(v.uv[0][0]) && std::isfinite(v.uv[0][1]));
    }
}

TEST(OglShape, GradientColor)
{
    // Runs from x = 0 along the x axis, with 2.56 steps per unit, so 100 units cover the 256 steps
    // between the two colours. Red is the lowest byte and alpha the highest.
    const Gradient g = {TNTransform3DIdentity, 0xff0000ffu, 0xffff0000u, 0, 0, 1, 0, 2.56f};
    uint32_t color = 0;
    gradient_color(g, &color, 0, 0, 255);
    EXPECT_EQ(color, 0xff0000ffu);
    gradient_color(g, &color, 0, 0, 127);
    EXPECT_EQ(color, 0xff00007fu);           // red 255 x 128 >> 8; alpha stays
    // 1000 x 2.56 is 2560, ten times the length of the ramp, so the position is held at its end;
    // -1000 is held at the start in the same way.
    gradient_color(g, &color, 1000, 0, 255);
    EXPECT_EQ(color, 0xffff0000u);           // clamped at the second colour
    gradient_color(g, &color, -1000, 0, 255);
    EXPECT_EQ(color, 0xff0000ffu);
    // Converting a NaN to an integer is undefined in C++, so such a position has to be caught
    // before the conversion; it takes the first colour.
    gradient_color(g, &color, NAN, 0, 255);
    EXPECT_EQ(color, 0xff0000ffu);
}

// Colours are 0xRRGGBBAA here, so 0xff0000ff is opaque and 0xff000080 is not. Source-over may skip
// blending only for an opaque colour without softened edges; copy skips it even with them, and
// plus-L blends even an opaque colour.
TEST(OglShape, FillColorBlendingRule)
{
    struct Case {
        uint32_t mode, color, antialias;
        bool blending;
    };
    const Case cases[] = {
        {kBlendSourceOver, 0xff0000ff, 0, false},
        {kBlendSourceOver, 0xff0000ff, 1, true},
        {kBlendSourceOver, 0xff000080, 0, true},
        {kBlendCopy, 0xff000080, 1, false},
        {kBlendPlusL, 0xff0000ff, 0, true},
    };
    for (const Case &k : cases) {
        ShapeFrame f;
        f.c._state->blend_mode = k.mode;
        const FloatRect r = {10, 10, 40, 20};
        const double drawn = f.c._drawn_pixels;
        fill_color(&f.c, desc_of(&r, k.antialias), k.color);
        ASSERT_FALSE(f.c.draws.empty());
        EXPECT_EQ(f.c.draws[0].blending, k.blending) << k.mode << " " << k.antialias;
        // The draw carries the colour in vertex byte order, the reverse of the argument:
        // 0xff000080 is recorded as 0x800000ff.
        EXPECT_EQ(f.c.draws[0].color, __builtin_bswap32(k.color));
        // Blending is switched on just for the draw, so the flag is off again when the call
        // returns.
        EXPECT_FALSE(f.c._state->flags & TextureStageState::kBlendingEnabled);
        EXPECT_EQ(f.c._drawn_pixels, drawn);   // colour fills are not counted
    }
}

TEST(OglShape, UnboundedModesClearOutsideTheQuad)
{
    for (uint32_t mode : {9u, 12u, 2u}) {
        for (bool cleared : {false, true}) {
            ShapeFrame f({0, 0, 100, 100});
            Surface target{};
            target.rect = {0, 0, 100, 100};
            target.flags = cleared ? Surface::kSurfaceCleared : 0;
            f.c._target = f.c._bound_target = &target;
            f.c._state->blend_mode = mode;
            f.c._state->flags |= TextureStageState::kBlendingEnabled;
            f.c._state->color = 0xffffffff;
            const FloatRect r = {20, 30, 40, 20};
            draw_quad(&f.c, nullptr, desc_of(&r, 0, 0));
            double area = 0;
            // Draw 0 is the quad itself; the ones after it are the clearing geometry.
            for (size_t i = 1; i < f.c.draws.size(); ++i) {
                EXPECT_EQ(f.c.draws[i].combiner, kCombinerColor);
                const auto &v = f.c.draws[i].vertices;
                for (size_t q = 0; q + 4 <= v.size(); q += 4) {
                    EXPECT_EQ(v[q].color, 0u);
                    double a = 0;
                    // The clearing quads need not be upright, so their area comes from the
                    // shoelace sum over the four corners, halved. Taking the absolute value quad
                    // by quad makes the result independent of winding and keeps overlapping quads
                    // from cancelling out.
                    for (size_t k = 0; k < 4; ++k)
                        a += double(v[q + k].x) * v[q + (k + 1) % 4].y - double(v[q + (k + 1) % 4].x) * v[q + k].y;
                    area += std::fabs(a) / 2;
                }
            }
            const bool clears = (mode == 9 || mode == 12) && !cleared;
            // The quad covers 40 x 20 = 800 of the 100 x 100 clip, so 9200 must be cleared. Mode 2
            // is bounded and a target already cleared has nothing left to erase; neither gets any
            // clearing geometry.
            EXPECT_EQ(area, clears ? 10000.0 - 800.0 : 0.0) << mode << " " << cleared;
            // The surface ends with this block before the frame does, so the context must let go
            // of it here.
            f.c._target = f.c._bound_target = nullptr;
        }
    }
}

TEST(OglShape, TooFewVerticesStopsAtTheAssertion)
{
    ShapeFrame f;
    // Twelve vertices are fewer than an antialiased rectangle needs, which triggers the capacity
    // assertion. The death test runs in a child process, so the lowered value is still set here
    // afterwards and has to be restored before the frame is torn down.
    f.c._vertex_capacity = 12;
    const FloatRect r = {10, 10, 40, 20};
    EXPECT_DEATH(fill_rect_aa(&f.c, desc_of(&r)), "c\\.vertex_count \\(\\) >= v_count");
    f.c._vertex_capacity = Context::kFrameVertices;
}

TEST(OglShape, OutsetLeavesACoincidentVertexAlone)
{
    Vertex inner{}, outer{};
    inner.x = outer.x = 5;
    inner.w = outer.w = 1;
    // The outer vertex moves one pixel away from the inner one. When both are at 5 there is no
    // direction to move in and no length to divide by, so it stays; at 7 the direction is positive
    // and it goes to 8.
    outset_edge(1, &inner, &outer, sizeof(Vertex));
    EXPECT_EQ(outer.x, 5);
    EXPECT_TRUE(std::isfinite(outer.uv[0][0]));
    outer.x = 7;
    outset_edge(1, &inner, &outer, sizeof(Vertex));
    EXPECT_EQ(outer.x, 8);
}

// Pixels through the software back end.
TEST(SWShapes, CrispAlignedRectangle)
{
    SWTest::Canvas canvas(8, 8);
    const FloatRect r = {2, 2, 4, 3};
    // The argument is 0xRRGGBBAA while canvas pixels are 0xAARRGGBB, hence 0xffff0000 below. The
    // far edges are exclusive: columns 2 to 5 and rows 2 to 4 are filled.
    fill_color(canvas.c, desc_of(&r, 0, 0), 0xff0000ff);   // opaque red
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(canvas.at(x, y), (x >= 2 && x < 6 && y >= 2 && y < 5) ? 0xffff0000u : 0u) << x << "," << y;
}

TEST(SWShapes, HalfPixelEdgeAtHalfCoverage)
{
    SWTest::Canvas canvas(16, 8);
    canvas.c->_state->blend_mode = kBlendSourceOver;
    const FloatRect r = {2.5f, 0, 10, 8};
    // The shape spans 2.5 to 12.5, so columns 2 and 12 are half covered and get an alpha near 128.
    // Only the x edges are softened, because the y edges already lie on whole pixels.
    fill_color(canvas.c, desc_of(&r, 1, QuadDesc::kEdgeMinX | QuadDesc::kEdgeMaxX), 0xffffffff);
    EXPECT_EQ(canvas.at(1, 4), 0u);
    EXPECT_NEAR(double(canvas.at(2, 4) >> 24), 128, 1);
    EXPECT_EQ(canvas.at(3, 4) >> 24, 255u);
    EXPECT_EQ(canvas.at(11, 4) >> 24, 255u);
    EXPECT_NEAR(double(canvas.at(12, 4) >> 24), 128, 1);
    EXPECT_EQ(canvas.at(13, 4), 0u);
}

TEST(SWShapes, RoundedCornerAndBorder)
{
    {
        SWTest::Canvas canvas(20, 20);
        canvas.c->_state->blend_mode = kBlendSourceOver;
        canvas.c->_state->color = 0xffffffff;
        const FloatRect r = {0, 0, 20, 20};
        QuadDesc d = desc_of(&r);
        fill_rounded_rect(canvas.c, d, 8);
        // drawn with the state colour: fill_rounded_rect keeps it
        EXPECT_EQ(canvas.at(0, 0) >> 24, 0u);        // outside the corner's circle
        EXPECT_EQ(canvas.at(10, 10) >> 24, 255u);
        EXPECT_EQ(canvas.at(10, 0) >> 24, 255u);     // the straight edge is aligned
        // The pixel's centre (2.5, 2.5) is about 7.8 from the circle's centre (8, 8), just within
        // the radius of 8, so the edge crosses the pixel and its coverage is partial.
        const uint32_t diagonal = canvas.at(2, 2) >> 24;  // the circle passes near (2.3, 2.3)
        EXPECT_GT(diagonal, 0u);
        EXPECT_LT(diagonal, 255u);
    }
    {
        SWTest::Canvas canvas(12, 12);
        canvas.c->_state->blend_mode = kBlendSourceOver;
        canvas.c->_state->flags |= TextureStageState::kBlendingEnabled;
        canvas.c->_state->color = 0xffffffff;
        const FloatRect r = {1, 1, 10, 10};
        // The stroke lies inside the rectangle, which spans 1 to 11: columns 1, 2, 9 and 10 are
        // painted and 3 to 8 stay empty in the middle rows.
        stroke_rect(canvas.c, desc_of(&r, 0, 0), 2);
        EXPECT_EQ(canvas.at(0, 5), 0u);
        EXPECT_EQ(canvas.at(1, 5) >> 24, 255u);
        EXPECT_EQ(canvas.at(2, 5) >> 24, 255u);
        EXPECT_EQ(canvas.at(3, 5), 0u);              // the hole
        EXPECT_EQ(canvas.at(6, 6), 0u);
        EXPECT_EQ(canvas.at(5, 1) >> 24, 255u);
        EXPECT_EQ(canvas.at(10, 10) >> 24, 255u);
    }
}

// Spans on plain 32-bit pixels take shortcuts (whole-coverage stretches of the edge images filled
// or blended as one colour, constant colours blended in one pass); with an alpha plane beside the
// pixels every span goes through the per-pixel combining and blending. Both must leave the same
// pixels over a patterned background.
TEST(SWShapes, SpanShortcutsMatchThePerPixelPath)
{
    enum Shape { kRounded, kStroke, kStrokeRounded, kAntialiased, kColor };
    struct Case {
        const char *name;
        Shape shape;
        FloatRect rect;
        float radius, width;
        uint32_t color;     // state colour (vertex byte order) or fill colour 0xRRGGBBAA
        uint8_t mode;
        bool rotated;       // turned by 0.3 radians about the origin
        // Leaves the blending flag off, so the shape's softened edges are written over the
        // background and not mixed with it.
        bool unblended;
    } cases[] = {
        {"opaque rounded, radius 16", kRounded, {3, 2, 90, 60}, 16, 0, 0xff3080c0, kBlendSourceOver},
        {"translucent, fractional", kRounded, {4.25f, 3.5f, 70.5f, 41.75f}, 9.5f, 0, 0x80402010, kBlendSourceOver},
        {"white rounded, radius 3.5", kRounded, {10, 10, 31, 23}, 3.5f, 0, 0xffffffff, kBlendSourceOver},
        {"rounded in plusL", kRounded, {1, 1, 60, 50}, 12, 0, 0xc0604020, kBlendPlusL},
        {"rounded in mode 14 (as sourceOver)", kRounded, {2, 5, 64, 33}, 8, 0, 0xff102030, 14},
        {"border", kStroke, {5.5f, 4, 80, 50}, 0, 3, 0xff00ff00, kBlendSourceOver},
        {"rounded border", kStrokeRounded, {2, 2, 90, 66}, 14, 4, 0xa0a0a0a0, kBlendSourceOver},
        {"antialiased rectangle", kAntialiased, {7.5f, 6.25f, 50, 30.5f}, 0, 0, 0x90906030, kBlendSourceOver},
        {"translucent colour fill", kColor, {3, 3, 70, 40}, 0, 0, 0x40506070, kBlendSourceOver},
        {"colour fill in xor", kColor, {6, 1, 50, 60}, 0, 0, 0x80808080, kBlendXor},
        {"rotated rounded", kRounded, {30, 0, 50, 30}, 10, 0, 0xe0c08040, kBlendSourceOver, true},
        {"rotated colour fill", kColor, {30, 0, 50, 30}, 0, 0, 0xff8040ff, kBlendSourceOver, true},
        {"unblended white rounded", kRounded, {4, 3, 80, 60}, 12, 0, 0xffffffff, kBlendSourceOver, false, true},
        {"unblended coloured rounded", kRounded, {6, 2, 70, 64}, 10, 0, 0xff2050a0, kBlendSourceOver, false, true},
        {"unblended border", kStroke, {3, 3, 90, 60}, 0, 5, 0xffffffff, kBlendSourceOver, false, true},
    };
    const TNTransform3D turned = TNTransform3DMakeRotation(0.3f, 0, 0, 1);
    const int w = 100, h = 72;
    for (const Case &k : cases) {
        for (uint32_t flags : {0x1u, 0x0u}) {     // rows top-down, then bottom-up
            SWTest::Canvas plain(w, h, flags), planed(w, h, flags);
            std::vector<uint8_t> plane(size_t(w) * h, 0);
            // Points the renderer at the same pixels again, now with a separate alpha plane one
            // byte per pixel. The plane's content is not compared; its presence is what selects
            // the per-pixel path.
            ASSERT_EQ(TNRenderSoftwareSetDestination(planed.renderer, planed.pixels.data(), size_t(w) * 4, 32,
                                                     plane.data(), size_t(w), 0, 0, w, h),
                      1);
            for (SWTest::Canvas *canvas : {&plain, &planed}) {
                for (size_t i = 0; i < canvas->pixels.size(); ++i) {
                    // 37 is odd, so the alphas run through all 256 values before repeating. Each
                    // colour component is a fraction of the alpha and never exceeds it, as
                    // premultiplied pixels require. Pixel 10, for example, has alpha 370 % 256 =
                    // 114, red 114 x 3 / 7 = 48, green 0 and blue 38.
                    const uint32_t a = uint32_t(i * 37 % 256);
                    canvas->pixels[i] =
                        a << 24 | (a * (i % 7) / 7) << 16 | (a * (i % 5) / 5) << 8 | (a * (i % 3) / 3);
                }
                TextureStageState *state = canvas->c->_state;
                state->blend_mode = k.mode;
                state->color = k.color;
                // fill_color decides about blending from its colour and mode, so the flag is set
                // only for the shapes that are drawn with the state as it is.
                if (k.shape != kColor && !k.unblended)
                    state->flags |= TextureStageState::kBlendingEnabled;
                QuadDesc desc = desc_of(&k.rect);
                if (k.rotated) {
                    desc.transform = &turned;
                    // A rotation is more than an offset, so the descriptor must no longer claim to
                    // be a translation.
                    desc.translation_only = 0;
                }
                switch (k.shape) {
                case kRounded:
                    fill_rounded_rect(canvas->c, desc, k.radius);
                    break;
                case kStroke:
                    stroke_rect(canvas->c, desc, k.width);
                    break;
                case kStrokeRounded:
                    stroke_rounded_rect(canvas->c, desc, k.radius, k.width);
                    break;
                case kAntialiased:
                    fill_rect_aa(canvas->c, desc);
                    break;
                case kColor:
                    desc.antialias = desc.edge_mask = 0;
                    fill_color(canvas->c, desc, k.color);
                    break;
                }
            }
            int differing = 0;
            // The counter goes up for each differing pixel, but only the first three are printed,
            // which keeps a broad mismatch readable.
            for (size_t i = 0; i < plain.pixels.size(); ++i)
                if (plain.pixels[i] != planed.pixels[i] && differing++ < 3)
                    ADD_FAILURE() << k.name << ": pixel (" << i % w << ", " << i / w << ") " << std::hex
                                  << plain.pixels[i] << " against " << planed.pixels[i];
            EXPECT_EQ(differing, 0) << k.name << ", flags " << flags;
            EXPECT_NE(plain.pixels, SWTest::Canvas(w, h).pixels) << k.name;
        }
    }
}

TEST(OglShape, GradientColoursOfAQuad)
{
    ShapeFrame f;
    // From the first colour at x = 10 to the second at x = 110 (k = 2.56 per unit of 100).
    const Gradient g = {TNTransform3DIdentity, 0xff000000u, 0xffffffffu, 10, 0, 1, 0, 2.56f};
    // The state keeps only a pointer to the gradient. It is reset after the draw because the local
    // gradient is destroyed before the frame.
    f.c._gstate->gradient = &g;
    TNTransform3D move = TNTransform3DIdentity;
    move.m41 = 5;
    const FloatRect r = {10, 0, 100, 10};
    QuadDesc desc = desc_of(&r, 0, 0);
    desc.transform = &move;
    draw_quad(&f.c, nullptr, desc);
    f.c._gstate->gradient = nullptr;
    ASSERT_EQ(f.c.draws.size(), 1u);
    const std::vector<Vertex> &v = f.c.draws[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, 15);              // moved by the translation
    // Colours of the layer positions mapped through the transform, then the gradient: x = 15 gives
    // t = 5 x 2.56 + 0.5, truncated to 13; 255 x 13 >> 8 = 12.
    EXPECT_EQ(v[0].color, 0xff0c0c0cu);
    // The right edge lies at 110 + 5 = 115, which is 105 units along the ramp; 105 x 2.56 is about
    // 269, past the last step of 256, so the second colour is used unmixed.
    EXPECT_EQ(v[1].color, 0xffffffffu);
}

// Which edges land on whole pixels: those leave the mask, every other edge keeps its ring.
TEST(OglShape, WholePixelEdges)
{
    constexpr uint32_t kX = QuadDesc::kEdgeMinX | QuadDesc::kEdgeMaxX, kY = QuadDesc::kEdgeMinY | QuadDesc::kEdgeMaxY;
    const TNTransform3D shift = TNTransform3DMakeTranslation(10, 20.5f, 0);
    const TNTransform3D twice = TNTransform3DMakeScale(2, 2, 1);
    const TNTransform3D half_again = TNTransform3DMakeScale(1.5f, 1, 1);
    const TNTransform3D turned = TNTransform3DMakeRotation(0.3f, 0, 0, 1);
    // A quarter turn maps whole-pixel edges to whole-pixel edges almost exactly, yet 0 is
    // expected, as for any other turn in the table: the edges no longer keep their own axes, and
    // the mask names edges by axis.
    const TNTransform3D quarter = TNTransform3DMakeRotation(float(M_PI / 2), 0, 0, 1);
    TNTransform3D projected = TNTransform3DIdentity;
    projected.m34 = -0.002f;
    projected.m24 = 0.001f;
    struct Case {
        const char *name;
        FloatRect rect;
        const TNTransform3D *transform;     // null: a translation by the identity
        float radius;
        // The edges expected to land on whole pixels after the transform. Scaling x by 1.5 moves
        // the rectangle's 1 to 1.5 and its 4 to 6, so only the far x edge qualifies; the shift by
        // 20.5 puts both y edges on halves.
        uint32_t whole;
    } cases[] = {
        {"whole-pixel edges", {3, 4, 20, 10}, nullptr, 0, kX | kY},
        {"half-pixel edges", {3.5f, 4.5f, 20, 10}, nullptr, 0, 0},
        {"half-pixel x only", {3.5f, 4, 20, 10}, nullptr, 0, kY},
        {"half-pixel width", {3, 4, 20.5f, 10}, nullptr, 0, QuadDesc::kEdgeMinX | kY},
        {"translated onto half pixels in y", {3, 4, 20, 10}, &shift, 0, kX},
        {"scaled onto whole pixels", {1.5f, 2, 20.5f, 10}, &twice, 0, kX | kY},
        {"scaled off whole pixels", {1, 2, 3, 10}, &half_again, 0, QuadDesc::kEdgeMaxX | kY},
        {"rotated", {3, 4, 20, 10}, &turned, 0, 0},
        {"turned a quarter", {3, 4, 20, 10}, &quarter, 0, 0},
        {"projected", {3, 4, 20, 10}, &projected, 0, 0},
        {"rounded corners", {3, 4, 20, 10}, nullptr, 4, 0},
        {"radius below a pixel", {3, 4, 20, 10}, nullptr, 0.5f, kX | kY},
    };
    for (const Case &k : cases) {
        QuadDesc d = desc_of(&k.rect);
        if (k.transform != nullptr) {
            d.transform = k.transform;
            d.translation_only = 0;
        }
        EXPECT_EQ(whole_pixel_edges(d, k.radius), k.whole) << k.name;
    }
    const FloatRect r = {3, 4, 20, 10};
    QuadDesc called = desc_of(&r);
    // The callback does nothing, but its mere presence has to turn the shortcut off, since the
    // final positions cannot be known beforehand.
    called.vertex_callback = [](const QuadDesc *, Vertex *, uint32_t) {};
    EXPECT_EQ(whole_pixel_edges(called, 0), 0u) << "a vertex callback may move the vertices";
}

// The rings of whole-pixel edges add nothing: an antialiased rectangle drawn with them left out of
// the mask (its ring trimmed to the other edges, or not drawn at all) leaves exactly the pixels of
// the full ring, over a patterned background. Unblended, every edge is kept.
TEST(SWShapes, WholePixelEdgesLeaveTheRingsPixels)
{
    struct Case {
        const char *name;
        FloatRect rect;
        float scale;
        uint32_t color;     // state colour, vertex byte order
        bool blended;
        // Bits 1 and 2 are the near and far x edges, 4 and 8 those of y. Half-pixel width and
        // height soften the far edges, 2 + 8 = 10. Under the scale of two only the bottom misses:
        // (2 + 12.25) x 2 = 28.5, so 8 is kept.
        uint32_t kept;      // the edges soft_edges keeps
    } cases[] = {
        {"whole pixels, opaque", {7, 6, 50, 30}, 1, 0xff3080c0, true, 0},
        {"whole pixels, translucent", {7, 6, 50, 31}, 1, 0x80402010, true, 0},
        {"half-pixel x", {7.5f, 6, 50, 30}, 1, 0x90906030, true, 3},
        {"half-pixel width and height", {7, 6, 50.5f, 30.5f}, 1, 0xc0c0c0c0, true, 10},
        {"narrow, whole pixels", {10, 10, 3, 2}, 1, 0xffffffff, true, 0},
        {"scaled by two", {3.5f, 2, 20.5f, 12.25f}, 2, 0xa0a0a0a0, true, 8},
        {"unblended: the ring writes outside its edges", {5, 4.5f, 60, 40}, 1, 0xff2050a0, false, 15},
    };
    const int w = 100, h = 72;
    for (const Case &k : cases) {
        const TNTransform3D scale = TNTransform3DMakeScale(k.scale, k.scale, 1);
        SWTest::Canvas full(w, h), trimmed(w, h);
        for (SWTest::Canvas *canvas : {&full, &trimmed}) {
            for (size_t i = 0; i < canvas->pixels.size(); ++i) {
                const uint32_t a = uint32_t(i * 37 % 256);
                canvas->pixels[i] = a << 24 | (a * (i % 7) / 7) << 16 | (a * (i % 5) / 5) << 8 | (a * (i % 3) / 3);
            }
            TextureStageState *state = canvas->c->_state;
            state->blend_mode = kBlendSourceOver;
            state->color = k.color;
            if (k.blended)
                state->flags |= TextureStageState::kBlendingEnabled;
            QuadDesc desc = desc_of(&k.rect);
            if (k.scale != 1) {
                desc.transform = &scale;
                desc.translation_only = 0;
            }
            if (canvas == &trimmed) {
                // Must follow the state setup above, because the answer depends on whether
                // blending is on: an unblended ring overwrites pixels outside the edges, so
                // leaving it out would change the picture and all 15 is kept.
                desc.edge_mask = soft_edges(canvas->c, desc, 0);
                EXPECT_EQ(desc.edge_mask, k.kept) << k.name;
            }
            fill_rect_aa(canvas->c, desc);
        }
        int differing = 0;
        // Exact equality is required, not a tolerance. The 3 x 2 case is the tightest, as lines
        // two pixels inside opposite edges would cross there.
        for (size_t i = 0; i < full.pixels.size(); ++i)
            if (full.pixels[i] != trimmed.pixels[i] && differing++ < 3)
                ADD_FAILURE() << k.name << ": pixel (" << i % w << ", " << i / w << ") " << std::hex
                              << full.pixels[i] << " against " << trimmed.pixels[i];
        EXPECT_EQ(differing, 0) << k.name;
    }
}
