/*
 * Checks how quads are gathered into a vertex and index batch, replayed over the rectangles of a
 * clip shape, and turned into textured passes by combine(). A test typically builds a recording
 * context, puts a clip shape into force through a FrameSetup and issues primitives; the context
 * then holds a list of draws with their scissor, combiner and vertices, which the expectations
 * read. Draws reach that list when a batch is flushed, for instance by a full buffer or at the end
 * of a clip pass. The clip shape is declared before the frame using it, so it is released after
 * the frame is gone.
 */
#include "ogl-test-support.h"
#include "../render/render-test-support.h"

#include <gtest/gtest.h>

using namespace TN;
using namespace TN::OGL;
using OglTest::Draw;
using OglTest::FrameSetup;
using OglTest::RecordingContext;

namespace {

// Starts from a reference to the empty shape and unions the rectangles in one at a time. The union
// is handed the address of the pointer, so it can put another shape in its place; the destructor
// drops whichever reference is held at the end.
struct ShapeOf {
    Shape *shape = shape_retain(shape_empty());
    ShapeOf(std::initializer_list<IntRect> rects)
    {
        for (const IntRect &r : rects)
            shape_union_rect_into(&shape, r);
    }
    ~ShapeOf() { shape_release(shape); }
};

// Corners 0 and 2 of a quad are opposite, so their differences give its width and height. This
// holds for upright rectangles recorded with four vertices per quad; a draw split into triangles
// is recorded with six and would be summed wrongly.
double quad_area(const Draw &d)
{
    double area = 0;
    for (size_t i = 0; i + 4 <= d.vertices.size(); i += 4)
        area += double(d.vertices[i + 2].x - d.vertices[i].x) * double(d.vertices[i + 2].y - d.vertices[i].y);
    return area;
}

Surface surface_at(const IntRect &rect)
{
    Surface s{};
    s.rect = rect;
    s.count = 1;
    return s;
}

} // namespace

// The key holds one field per byte, lowest first: combiner 3, then source kinds 1, 2 and 5, a byte
// that stays zero here, then texcoord modes 1, 0 and 1. Two states differing in one of these
// fields therefore get different keys.
TEST(OglPrimitive, VertexLayoutAndShaderKey)
{
    EXPECT_EQ(sizeof(Vertex), 48u);
    TextureStageState state{};
    state.combiner = 3;
    state.source_kind[0] = 1;
    state.source_kind[1] = 2;
    state.source_kind[2] = 5;
    state.texcoord_mode[0] = 1;
    state.texcoord_mode[2] = 1;
    EXPECT_EQ(state.shader_key(), 0x0100010005020103ull);
}

// With quads available a quad keeps its four indices; without them it becomes two triangles
// sharing a diagonal, so 0 1 2 3 turns into 0 1 2, 2 3 0. The arbitrary list 7 5 3 1 follows the
// same rule, giving 7 5 3, 3 1 7.
TEST(OglPrimitive, QuadIndexPatterns)
{
    for (int quads : {1, 0}) {
        RecordingContext c;
        c.parameters[kParameterQuads] = quads;
        ShapeOf clip({{0, 0, 10, 10}});
        FrameSetup frame(&c, clip.shape);
        add_rect(&c, 0, 0, 1, 1);
        add_rect(&c, 2, 2, 3, 3);
        const uint16_t arbitrary[4] = {7, 5, 3, 1};
        emit_quad_indices_from(&c, arbitrary);
        const std::vector<uint16_t> got(c._indices, c._indices + c._index_count);
        const std::vector<uint16_t> expected =
            quads ? std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 7, 5, 3, 1}
                  : std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 7, 5, 3, 3, 1, 7};
        EXPECT_EQ(got, expected);
        EXPECT_EQ(c._vertices[5].x, 3);   // corners (x0,y0) (x1,y0) (x1,y1) (x0,y1)
        EXPECT_EQ(c._vertices[5].y, 2);
        EXPECT_EQ(c._vertices[7].w, 1);
    }
}

TEST(OglPrimitive, BlendModesUnboundedAndNeedsBlending)
{
    // Indexed by blend mode number. In an unbounded mode the result changes even where the source
    // is empty, which is why combine() has to clear the rest of the region for such modes.
    const bool unbounded[13] = {true, true, false, true, true, false, false, true, false, true, false, false, true};
    for (uint32_t mode = 0; mode < 13; ++mode)
        EXPECT_EQ(blend_mode_is_unbounded(mode), unbounded[mode]) << mode;
    EXPECT_TRUE(blend_mode_is_unbounded(16 + 12));   // read as four bits
    RecordingContext c;
    ShapeOf clip({{0, 0, 10, 10}});
    FrameSetup frame(&c, clip.shape);
    // Copy replaces the target, so it needs no blending even when the second argument is false.
    // Source-over can drop blending only when that argument is true, and plus-L must blend in both
    // cases because it adds to what is there.
    c._state->blend_mode = kBlendCopy;
    EXPECT_FALSE(needs_blending(&c, false));
    c._state->blend_mode = kBlendSourceOver;
    EXPECT_FALSE(needs_blending(&c, true));
    EXPECT_TRUE(needs_blending(&c, false));
    c._state->blend_mode = kBlendPlusL;
    EXPECT_TRUE(needs_blending(&c, true));
}

// Three clip rectangles with a batch that fits: emitted once, drawn three times under the scissor.
TEST(OglPrimitive, BatchIsReplayedForEveryClipRectangle)
{
    RecordingContext c;
    ShapeOf clip({{0, 0, 10, 10}, {20, 20, 10, 10}, {40, 40, 10, 10}});
    FrameSetup frame(&c, clip.shape);
    ClipIterator it{&c, {}, 0, 1, 0};
    clip_begin(&it);
    EXPECT_EQ(c._scissor_wanted, 1);
    IntRect rect;
    int passes = 0;
    // The body runs once, for the first rectangle. Since its single quad never forced a flush, the
    // iterator still has the whole batch and can draw it again under the other two scissors
    // without asking for it to be emitted anew.
    while (clip_next(&it, &rect)) {
        ++passes;
        reserve_quads(&c, 1);
        add_rect(&c, 0, 0, 50, 50);
    }
    EXPECT_EQ(passes, 1);
    ASSERT_EQ(c.draws.size(), 3u);
    const IntRect expected[3] = {{0, 0, 10, 10}, {20, 20, 10, 10}, {40, 40, 10, 10}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.draws[size_t(i)].scissor, expected[i]);
        EXPECT_TRUE(c.draws[size_t(i)].scissor_wanted);
        EXPECT_EQ(c.draws[size_t(i)].vertices.size(), 4u);
    }
    EXPECT_EQ(c._scissor_wanted, 0);
    EXPECT_EQ(c.count("flush present"), 0);
}

// A pass that overflowed is not replayed: the next pass emits again and, fitting, is replayed.
TEST(OglPrimitive, OverflowingPassIsEmittedAgain)
{
    RecordingContext c;
    ShapeOf clip({{0, 0, 10, 10}, {20, 20, 10, 10}, {40, 40, 10, 10}});
    FrameSetup frame(&c, clip.shape);
    ClipIterator it{&c, {}, 0, 1, 0};
    clip_begin(&it);
    IntRect rect;
    std::vector<IntRect> passes;
    while (clip_next(&it, &rect)) {
        passes.push_back(rect);
        // The buffer holds 32 quads, so the 33rd reservation flushes 128 vertices and leaves 8
        // quads, or 32 vertices, for the end of the pass. The early vertices are then gone, so the
        // second rectangle needs a fresh pass; its one quad fits and also serves the third.
        const int quads = passes.size() == 1 ? 40 : 1;
        for (int q = 0; q < quads; ++q) {
            reserve_quads(&c, 1);
            add_rect(&c, 0, 0, 1, 1);
        }
    }
    ASSERT_EQ(passes.size(), 2u);
    ASSERT_EQ(c.draws.size(), 4u);
    EXPECT_EQ(c.draws[0].vertices.size(), 128u);   // the full buffer, flushed for room
    EXPECT_EQ(c.draws[1].vertices.size(), 32u);
    EXPECT_EQ(c.draws[1].scissor, (IntRect{0, 0, 10, 10}));
    EXPECT_EQ(c.draws[2].scissor, (IntRect{20, 20, 10, 10}));
    EXPECT_EQ(c.draws[3].scissor, (IntRect{40, 40, 10, 10}));
    EXPECT_EQ(c.draws[3].vertices.size(), 4u);
}

// With one rectangle there is nothing to replay: clip_begin sets the scissor to it at once and
// marks primitives to be cut to the pass. The quad reaches the draw list when clip_next is called
// again and ends the loop.
TEST(OglPrimitive, SingleRectangleClipCutsEachPass)
{
    RecordingContext c;
    ShapeOf clip({{5, 5, 20, 20}});
    FrameSetup frame(&c, clip.shape);
    ClipIterator it{&c, {}, 0, 1, 0};
    clip_begin(&it);
    EXPECT_EQ(c._scissor, (IntRect{5, 5, 20, 20}));
    EXPECT_TRUE(c._primitive_flags & kPrimitiveCutToPass);
    IntRect rect;
    int passes = 0;
    while (clip_next(&it, &rect)) {
        ++passes;
        add_rect(&c, 0, 0, 1, 1);
    }
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(c.draws.size(), 1u);
}

TEST(OglPrimitive, OversizedRequestsStopAtAnAssertion)
{
    RecordingContext c;
    ShapeOf clip({{0, 0, 10, 10}});
    FrameSetup frame(&c, clip.shape);
    // Death tests run their statement in a child process, so the failed requests leave this
    // context unchanged and the full-buffer request below still starts from an empty batch.
    EXPECT_DEATH(reserve_quads(&c, 33), "ogl-primitive");
    std::vector<uint16_t> indices(400, 0);
    EXPECT_DEATH(draw_quad_indices(&c, indices.data(), 400, 4), "ogl-primitive");
    reserve_quads(&c, 32);   // exactly the buffer
}

TEST(OglPrimitive, DrawQuadIndicesExpandsTheList)
{
    RecordingContext c;
    c.parameters[kParameterQuads] = 0;
    ShapeOf clip({{0, 0, 10, 10}});
    FrameSetup frame(&c, clip.shape);
    for (int i = 0; i < 6; ++i)
        add_quad_vertices(&c, std::vector<Vertex>(4).data());
    // Drops the six quads gathered so far, so that the counts checked below come from the explicit
    // list alone. Its 8 indices describe two quads and expand to 12 triangle indices, while 24 is
    // the number of vertices the caller declares as used.
    empty_primitives(&c);
    const uint16_t list[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    draw_quad_indices(&c, list, 8, 24);
    EXPECT_EQ(c._index_count, 12u);
    EXPECT_EQ(c._vertices_used, 24u);
    flush_primitives(&c);
    ASSERT_EQ(c.draws.size(), 1u);
    EXPECT_EQ(c.draws[0].vertices.size(), 12u);
}

TEST(OglPrimitive, CombineRegionPerFunction)
{
    struct Case {
        uint32_t function;
        double area;
    };
    // The expected area shows which surfaces bound each function. Function 3 covers the overlap of
    // the first two, 25 x 25 = 625; function 5 their union, 2500 + 2500 - 625 = 4375. Function 6
    // cuts that union to the third surface, 30 high: 50 wide for 25 rows, then 75 wide for 5. The
    // functions at 10000 fill the whole clip.
    const Case cases[] = {{0, 10000}, {1, 2500}, {2, 2500}, {3, 625}, {4, 2500}, {5, 4375},
                          {6, 50 * 25 + 75 * 5}, {7, 2500}, {8, 10000}, {12, 10000}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.function);
        RecordingContext c;
        ShapeOf clip({{0, 0, 100, 100}});
        FrameSetup frame(&c, clip.shape);
        Surface s0 = surface_at({0, 0, 50, 50}), s1 = surface_at({25, 25, 50, 50}), s2 = surface_at({0, 0, 100, 30});
        combine(&c, k.function, clip.shape, &s0, &s1, &s2, 0.5f);
        double area = 0;
        for (const Draw &d : c.draws) {
            EXPECT_EQ(d.combiner, k.function);
            area += quad_area(d);
        }
        EXPECT_EQ(area, k.area);
        EXPECT_EQ(c._state->combiner, 0);
        EXPECT_EQ(c._state->source_kind[0], 0);
    }
}

TEST(OglPrimitive, CombineTexcoordsAreSurfacePixels)
{
    RecordingContext c;
    ShapeOf clip({{0, 0, 100, 100}});
    FrameSetup frame(&c, clip.shape);
    Surface s0 = surface_at({10, 20, 30, 30});
    c._state->color = 0x80808080;
    combine(&c, kCombinerTexture, clip.shape, &s0, nullptr, nullptr, 0);
    ASSERT_EQ(c.draws.size(), 1u);
    // Vertex 2 is the far corner, at (40, 50) on the target. Subtracting the surface's origin (10,
    // 20) gives the texcoord (30, 30), in pixels and not scaled to 0..1.
    const Vertex &v = c.draws[0].vertices[2];
    EXPECT_EQ(v.x, 40);
    EXPECT_EQ(v.uv[0][0], 30);
    EXPECT_EQ(v.uv[0][1], 30);
    EXPECT_EQ(v.color, 0x80808080u);
}

// Unbounded modes clear the rest of the region; "destAtop" and "multiply" are, 8, 10 and 11 are not.
TEST(OglPrimitive, CombineComplementForUnboundedModes)
{
    for (uint32_t mode : {9u, 12u, 8u, 10u, 11u}) {
        for (bool cleared : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (cleared ? " on a cleared target" : ""));
            RecordingContext c;
            ShapeOf clip({{0, 0, 100, 100}});
            FrameSetup frame(&c, clip.shape);
            Surface target = surface_at({0, 0, 100, 100});
            target.flags = cleared ? Surface::kSurfaceCleared : 0;
            c._target = &target;
            c._state->blend_mode = mode;
            c._state->flags |= TextureStageState::kBlendingEnabled;
            c._state->color = 0xffffffff;
            Surface s0 = surface_at({0, 0, 50, 50});
            combine(&c, kCombinerTexture, clip.shape, &s0, nullptr, nullptr, 0);
            // A second draw is needed only if the mode is unbounded and the target may hold
            // something. It covers the clip without the surface, 10000 - 2500 = 7500, with the
            // plain colour combiner and colour zero.
            const bool complement = (mode == 9 || mode == 12) && !cleared;
            ASSERT_EQ(c.draws.size(), complement ? 2u : 1u);
            if (complement) {
                EXPECT_EQ(c.draws[1].combiner, kCombinerColor);
                EXPECT_EQ(c.draws[1].color, 0u);
                EXPECT_EQ(c.draws[1].vertices[0].color, 0u);
                EXPECT_EQ(quad_area(c.draws[1]), 7500);
            }
            EXPECT_EQ(c._state->color, 0xffffffffu);   // the pushed copy is gone
            // The target is a local declared after the context, so it goes away first; both
            // pointers are dropped before that.
            c._target = nullptr;
            c._bound_target = nullptr;
        }
    }
}

// A mask result exists only where both surfaces do, and these do not overlap, so the region is
// empty and no draw is issued.
TEST(OglPrimitive, CombineOfDisjointSurfacesDrawsNothing)
{
    RecordingContext c;
    ShapeOf clip({{0, 0, 100, 100}});
    FrameSetup frame(&c, clip.shape);
    Surface s0 = surface_at({0, 0, 10, 10}), s1 = surface_at({50, 50, 10, 10});
    combine(&c, kCombinerMask, clip.shape, &s0, &s1, nullptr, 0);
    EXPECT_TRUE(c.draws.empty());
}

// When the context cannot draw a combiner, combine() prints its number and issues nothing, yet
// still puts the state's combiner back to 0. The capture has to exist before the call to catch the
// message.
TEST(OglPrimitive, UnhandledCombinerIsReported)
{
    RecordingContext c;
    c.combiner_drawable = false;
    ShapeOf clip({{0, 0, 100, 100}});
    FrameSetup frame(&c, clip.shape);
    Surface s0 = surface_at({0, 0, 10, 10}), s1 = surface_at({0, 0, 10, 10});
    RenderTest::StderrCapture capture;
    combine(&c, kCombinerCrossFade, clip.shape, &s0, &s1, nullptr, 0.5f);
    EXPECT_EQ(capture.text(), "Tarnel: unhandled combiner function: 5\n");
    EXPECT_TRUE(c.draws.empty());
    EXPECT_EQ(c._state->combiner, 0);
}

// With two texture units the mix by mask goes through an intermediate surface.
TEST(OglPrimitive, TwoPassMix)
{
    RecordingContext c;
    c.parameters[kParameterTextureUnits] = 2;
    ShapeOf clip({{0, 0, 100, 100}});
    FrameSetup frame(&c, clip.shape);
    Surface s0 = surface_at({0, 0, 40, 40}), s1 = surface_at({0, 0, 40, 40}), s2 = surface_at({0, 0, 100, 100});
    combine(&c, kCombinerMix, clip.shape, &s0, &s1, &s2, 0);
    // Two units cannot hold both images and the mask at once. One image is drawn through the mask
    // and the other through its inverse, added with plus-L so that the two weights sum to one; the
    // finished surface is then drawn as a plain texture.
    ASSERT_EQ(c.draws.size(), 3u);
    EXPECT_EQ(c.draws[0].combiner, kCombinerMask);
    EXPECT_EQ(c.draws[1].combiner, kCombinerInverseMask);
    EXPECT_EQ(c.draws[1].blend_mode, uint32_t(kBlendPlusL));
    EXPECT_EQ(c.draws[2].combiner, kCombinerTexture);
    EXPECT_EQ(c.count("new_surface"), 1);
    ASSERT_NE(c._free_surfaces, nullptr);       // released to the free list
    EXPECT_EQ(c._free_surfaces->age, 4u);
    EXPECT_EQ(c._target, nullptr);
}

// Going through the clip with nothing emitted must not request a present by itself.
TEST(OglPrimitive, NoAutoFlushWithoutTheSwitch)
{
    RecordingContext c;
    ShapeOf clip({{0, 0, 10, 10}});
    FrameSetup frame(&c, clip.shape);
    ClipIterator it{&c, {}, 0, 1, 0};
    clip_begin(&it);
    IntRect rect;
    while (clip_next(&it, &rect)) {
    }
    EXPECT_EQ(c.count("flush present"), 0);
}
