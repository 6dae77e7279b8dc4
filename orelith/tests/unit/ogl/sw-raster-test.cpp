/*
 * Draws small polygons through the software back end and compares the pixels with values worked
 * out by hand or by a simpler calculation in the test. Most tests make a Canvas, set fields of its
 * context's _state, draw, and read the canvas memory back; the state has to be set before the draw
 * that uses it. The tests of destinations make a renderer themselves, give it memory first and
 * open a frame afterwards. Vertex colours have red in the low byte while 32-bit pixels have it in
 * bits 16 to 23, so a vertex of 0xff0000ff is read back as 0xffff0000. The blend tests call the
 * pixel functions directly, and later draws take some expected values from sw_blend.
 */
#include "sw-test-support.h"
#include "../render/render-test-support.h"
#include "ogl/software/pixel.h"
#include "ogl/software/sampler.h"
#include "render/images/image.h"
#include "render/images/pixel-buffer.h"
#include "geometry/pixel-format.h"
#include "render/images/shared-memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace TN;
using namespace TN::OGL;
using SWTest::Canvas;

namespace {

// Takes the position wanted on screen and multiplies it by w, so that the division by w during
// drawing gives it back: vertex(16, 0, 2) stores x = 32 and lands at 16. Texcoords start at zero.
Vertex vertex(float x, float y, float w = 1, uint32_t color = 0xffffffff)
{
    Vertex v{};
    v.x = x * w;
    v.y = y * w;
    v.w = w;
    v.color = color;
    return v;
}

// Lists the columns of row y that are not zero, in ascending order. A pixel drawn with the value 0
// does not count, so callers need a colour other than transparent black.
std::vector<int> row_pixels(const Canvas &canvas, int y)
{
    std::vector<int> xs;
    for (int x = 0; x < canvas.width; ++x)
        if (canvas.at(x, y) != 0)
            xs.push_back(x);
    return xs;
}

// Draws the texture bound to sampler 0 over the whole 2 x 2 canvas and expects its texels one to one.
void expect_texels_drawn(Canvas &canvas, const uint32_t texels[4])
{
    canvas.c->_state->combiner = kCombinerTexture;
    // A scale of 1 passes the texcoords through unchanged, so the quad's 0 to 1 spans the whole
    // texture. The pixel centres 0.5 and 1.5 then map to 0.25 and 0.75, the centres of the two
    // texels.
    canvas.c->_state->texcoord_scale[0][0] = canvas.c->_state->texcoord_scale[0][1] = 1;
    Vertex quad[4] = {vertex(0, 0), vertex(2, 0), vertex(2, 2), vertex(0, 2)};
    for (Vertex &v : quad) {
        v.uv[0][0] = v.x / 2;
        v.uv[0][1] = v.y / 2;
    }
    canvas.c->draw_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4);
    // Pixels are compared in storage order, so with four different texels a mirrored or
    // upside-down result fails.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(canvas.pixels[size_t(i)], texels[i]) << i;
}

} // namespace

// The fill rule and the polygon tests, one case per rule.
TEST(SWRaster, EdgeCases)
{
    {
        SCOPED_TRACE("top vertex on a row centre leaves that row out");
        Canvas canvas(16, 16);
        // The centre of row 2 is y = 2.5, where the triangle starts with no width. At the centre
        // of row 3 it reaches from about x = 4.09 to 5.91 and takes in the centres 4.5 and 5.5.
        canvas.fill({{5, 2.5f}, {10, 8}, {0, 8}});
        EXPECT_TRUE(row_pixels(canvas, 2).empty());
        EXPECT_FALSE(row_pixels(canvas, 3).empty());
    }
    {
        SCOPED_TRACE("left edge on a centre included, right edge on a centre excluded");
        Canvas canvas(16, 4);
        // The centres 1.5, 2.5 and 3.5 are in and 4.5 is out, so a neighbour starting at 4.5 would
        // take column 4 without an overlap.
        canvas.fill({{1.5f, 0}, {4.5f, 0}, {4.5f, 1}, {1.5f, 1}});
        EXPECT_EQ(row_pixels(canvas, 0), (std::vector<int>{1, 2, 3}));
        EXPECT_TRUE(row_pixels(canvas, 1).empty());
    }
    {
        SCOPED_TRACE("a shared edge is covered exactly once");
        Canvas canvas(16, 16);
        // Adding makes double coverage visible: a pixel on the shared edge that both triangles
        // drew would hold 200 in each channel instead of 100.
        canvas.c->_state->flags |= TextureStageState::kBlendingEnabled;
        canvas.c->_state->blend_mode = kBlendPlusL;
        const uint32_t color = 0x64646464;  // 100 in every channel
        canvas.fill({{0.3f, 0.7f}, {12.2f, 1.1f}, {3.6f, 13.4f}}, color);
        canvas.fill({{12.2f, 1.1f}, {14.9f, 14.2f}, {3.6f, 13.4f}}, color);
        int covered = 0;
        for (uint32_t p : canvas.pixels) {
            EXPECT_TRUE(p == 0 || p == 0x64646464u) << std::hex << p;
            covered += p != 0;
        }
        // The two triangles cover about 148 pixels together. Without this bound an empty canvas
        // would pass the loop above.
        EXPECT_GT(covered, 100);
    }
    {
        SCOPED_TRACE("twice-area 0.9 draws nothing");
        Canvas canvas(8, 8);
        // Twice the triangle's area is 0.45 x 2 = 0.9. The quad below has half its width times
        // height product per triangle, 0.45 x 1, which doubled is 0.9 too.
        canvas.fill({{0, 0}, {0.45f, 0}, {0, 2}});
        canvas.fill({{2, 2}, {2.45f, 2}, {2.45f, 3}, {2.0f, 3}}); // a quad of twice-area 0.9
        EXPECT_EQ(canvas.covered(), 0);
    }
    {
        SCOPED_TRACE("a quad with a vertex behind the eye is cut at w = 0.00001 and drawn");
        Canvas canvas(32, 32);
        // The last vertex has w = -1. Both edges that lead to it are cut where w is 0.00001, which
        // projects to points far out on the line x = y, near 1e6 and 1e5. What lies on the canvas
        // is therefore the triangle (2, 2), (20, 2), (20, 20) of about 162 pixels, and pixel (3,
        // 3) sits right on its diagonal.
        const Vertex quad[4] = {vertex(2, 2), vertex(20, 2), vertex(20, 20), {0, 0, 0, -1, {}, 0xffffffff, 0}};
        canvas.c->draw_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4);
        EXPECT_NE(canvas.at(3, 3), 0u);
        EXPECT_NE(canvas.at(19, 3), 0u);
        EXPECT_GT(canvas.covered(), 100);
    }
    {
        SCOPED_TRACE("a polygon wholly behind the eye draws nothing");
        Canvas canvas(8, 8);
        // Dividing by w would put these vertices at (1, 1), (5, 1) and (1, 5), well inside the
        // canvas, so only the test of w's sign can keep the triangle from being drawn.
        const Vertex tri[3] = {vertex(1, 1, -1), vertex(5, 1, -1), vertex(1, 5, -1)};
        canvas.c->draw_primitives(kPrimitiveTriangles, 3, nullptr, tri, 0, 3);
        EXPECT_EQ(canvas.covered(), 0);
    }
    {
        SCOPED_TRACE("a non-finite coordinate draws nothing");
        Canvas canvas(8, 8);
        // NaN compares false with everything, so a bounds test can let it through if it only looks
        // for values that are too small or too large. Infinity is tried separately because it does
        // compare as large.
        canvas.fill({{1, 1}, {NAN, 1}, {1, 5}});
        canvas.fill({{1, 1}, {INFINITY, 1}, {1, 5}});
        EXPECT_EQ(canvas.covered(), 0);
    }
    {
        SCOPED_TRACE("a huge polygon is clipped first and still covers the target");
        Canvas canvas(8, 8);
        canvas.fill({{-1e6f, -1e6f}, {1e6f, -1e6f}, {1e6f, 1e6f}, {-1e6f, 1e6f}});
        EXPECT_EQ(canvas.covered(), 64);
    }
}

// Span ends left of and around the target's first column: a pixel is covered when its centre lies
// at or right of the left edge and left of the right edge, whatever the sign of the coordinates.
TEST(SWRaster, SpanEndsAroundTheFirstColumn)
{
    // The spans sit close to the centre of column 0 at 0.5: an end at 0.49 or exactly 0.5 leaves
    // the column out, an end at 0.51 takes it in. Negative ends matter because rounding towards
    // zero instead of down would move -0.5 to column 0.
    const struct {
        float x0, x1;
    } spans[] = {{-3.5f, 1.5f}, {-3.0f, 2.2f}, {-2.7f, 0.5f}, {-0.5f, 0.49f}, {-0.2f, 3.5f},
                 {-5.25f, -0.5f}, {-9.0f, -1.0f}, {0.5f, 2.5f}, {-1.5f, 0.51f}, {-7.75f, 5.0f}};
    for (const auto &span : spans) {
        Canvas canvas(8, 2);
        canvas.fill({{span.x0, 0}, {span.x1, 0}, {span.x1, 1}, {span.x0, 1}});
        std::vector<int> expected;
        for (int x = 0; x < 8; ++x)
            if (span.x0 <= float(x) + 0.5f && float(x) + 0.5f < span.x1)
                expected.push_back(x);
        EXPECT_EQ(row_pixels(canvas, 0), expected) << span.x0 << " .. " << span.x1;
    }
}

// Draws a ramp from black to red across one row just at and just above 256 pixels. The ramp has to
// rise without a jump along the whole span, so a restart or a lost step part of the way shows up.
TEST(SWRaster, SpansOf256And257Pixels)
{
    for (int width : {256, 257}) {
        SCOPED_TRACE(width);
        Canvas canvas(width, 1);
        canvas.c->_state->combiner = kCombinerColor;
        Vertex quad[4] = {vertex(0, 0, 1, 0xff000000), vertex(float(width), 0, 1, 0xff0000ff),
                          vertex(float(width), 1, 1, 0xff0000ff), vertex(0, 1, 1, 0xff000000)};
        canvas.c->draw_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4);
        uint32_t previous = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t red = canvas.at(x, 0) >> 16 & 255;
            // Red gains 255 / width per pixel, which is below 1, so neighbours may differ by at
            // most one unit. The difference is unsigned: a falling value wraps to a huge number
            // and fails the second check as well.
            EXPECT_GE(red, previous) << x;
            EXPECT_LE(red - previous, 1u) << x;
            EXPECT_NEAR(double(red), (x + 0.5) / width * 255, 1.5) << x;
            previous = red;
        }
    }
}

TEST(SWRaster, BottomUpUnlessTopDown)
{
    for (uint32_t flags : {0u, 1u}) {
        Canvas canvas(4, 4, flags);
        canvas.fill({{0, 0}, {4, 0}, {4, 1}, {0, 1}});
        // The quad covers the drawing's row 0. With flag 1 that row is stored first, without it
        // last, at index 3 of the 4 rows.
        const int stored_row = flags ? 0 : 3;
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(canvas.at(0, y) != 0, y == stored_row) << flags << " " << y;
    }
}

TEST(SWRaster, FrameBeforeAnyDestinationWritesNothing)
{
    // Made without a Canvas, because the first frame has to run while the renderer has no
    // destination at all.
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, 0);
    auto *c = reinterpret_cast<Context *>(renderer);
    Shape *clip = shape_new_rect({0, 0, 8, 8});
    {
        // The frame lives in its own scope so that it has ended before a destination is set below.
        OglTest::FrameSetup frame(c, clip);
        const Vertex quad[4] = {vertex(0, 0), vertex(8, 0), vertex(8, 8), vertex(0, 8)};
        c->draw_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4);   // nothing to write into
    }
    std::vector<uint32_t> pixels(64, 0);
    // Each entry breaks one condition: a depth of 24 or 8 bits, a width of zero or less, or no
    // pixel memory despite a depth of 32. Null pixels are not wrong in themselves; with depth 0
    // and an alpha plane they are accepted in SixteenBitAndAlphaOnly.
    const struct {
        void *pixels;
        uint32_t bits;
        void *plane;
        int width;
    } refused[] = {{pixels.data(), 24, nullptr, 8}, {pixels.data(), 8, nullptr, 8}, {pixels.data(), 32, nullptr, 0},
                   {pixels.data(), 32, nullptr, -3}, {nullptr, 32, nullptr, 8}};
    for (const auto &r : refused)
        EXPECT_FALSE(TNRenderSoftwareSetDestination(renderer, r.pixels, 32, r.bits, r.plane, 8, 0, 0, r.width, 8));
    EXPECT_TRUE(TNRenderSoftwareSetDestination(renderer, pixels.data(), 32, 32, nullptr, 0, 0, 0, 8, 8));
    // A refused call also drops the destination accepted just before. The next frame therefore has
    // nothing to write into and the pixels stay zero, although they were a valid destination a
    // moment ago.
    EXPECT_FALSE(TNRenderSoftwareSetDestination(renderer, pixels.data(), 32, 12, nullptr, 0, 0, 0, 8, 8));
    {
        OglTest::FrameSetup frame(c, clip);
        const Vertex quad[4] = {vertex(0, 0), vertex(8, 0), vertex(8, 8), vertex(0, 8)};
        c->draw_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4);   // the refused one left none
    }
    for (uint32_t p : pixels)
        EXPECT_EQ(p, 0u);
    // The clip is shared by both frames and is released only after the second has ended.
    shape_release(clip);
    TNRenderOGLDestroy(renderer);
}

TEST(SWBlend, ModesOnAFewValues)
{
    struct Case {
        uint32_t mode;
        uint32_t s, d, expected;
    };
    const uint32_t s = 0x80400000, d = 0xff00ff00;   // half-transparent red over opaque green
    // The inverse weight is 256 - alpha and products are shifted down by 8. For sourceOver, green
    // becomes 255 x (256 - 128) >> 8 = 127 = 0x7f and alpha 128 + 127 = 255. A direct weight is
    // alpha + 1, so destIn gives 255 x 129 >> 8 = 128 and an opaque destination leaves the source
    // exact in sourceIn. PlusL stops at 255: 200 + 100 gives 0xff. Multiply is a plain product
    // here, so a transparent source clears the destination.
    const Case cases[] = {
        {kBlendClear, s, d, 0},
        {kBlendCopy, s, d, s},
        {kBlendSourceOver, s, d, 0xff407f00},
        {kBlendSourceIn, s, d, 0x80400000},
        {kBlendSourceOut, s, d, 0},
        {kBlendSourceAtop, s, d, 0xff407f00},
        {kBlendDestOver, s, d, d},
        {kBlendDestIn, s, d, 0x80008000},
        {kBlendDestOut, s, d, 0x7f007f00},
        {kBlendDestAtop, s, d, 0x80008000},
        {kBlendXor, s, d, 0x7f007f00},
        {kBlendPlusL, 0xc8c8c8c8, 0x64646464, 0xffffffff},
        {kBlendMultiply, 0xffffffff, 0x80808080, 0x80808080},
        {kBlendPlusL, 0x10203040, 0x01020304, 0x11223344},
        {kBlendMultiply, 0x00000000, 0x80808080, 0x00000000},
    };
    for (const Case &k : cases)
        EXPECT_EQ(sw_blend(k.mode, k.s, k.d), k.expected) << "mode " << k.mode;
}

// The runs of every mode give the single-pixel results, also for counts that are not multiples of
// four and for sources that are not valid premultiplied colours.
TEST(SWBlend, RunsMatchSinglePixels)
{
    // The fixed seed gives the same values on each run, so a failing pixel can be reproduced. The
    // generator relies on unsigned overflow wrapping around.
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed ^ (seed >> 13) * 2654435761u;
    };
    for (uint32_t mode = 0; mode < 16; ++mode) {
        // Eleven pixels make two groups of four and a tail of three.
        uint32_t s[11], d[11], expected[11];
        for (int i = 0; i < 11; ++i) {
            s[i] = next();
            d[i] = next();
            // Forcing pixels 0, 3, 6 and 9 opaque puts opaque and arbitrary alphas side by side
            // within a group of four, so a shortcut for opaque sources cannot be applied to a
            // whole group by mistake.
            if (i % 3 == 0)
                s[i] |= 0xff000000u;
            // The expected value must be taken before the run, which writes its results over d.
            expected[i] = sw_blend(mode, s[i], d[i]);
        }
        sw_blend_run(mode, s, d, 11);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(d[i], expected[i]) << "mode " << mode << " pixel " << i;
    }
    uint32_t c[11], s[11], out[11];
    for (int i = 0; i < 11; ++i) {
        c[i] = next();
        s[i] = next();
    }
    // With an array of colours the constant argument has no effect, which is why 0 can be passed
    // here. The call below passes null for the array, and the constant then stands for each
    // pixel's colour.
    sw_modulate_run(c, 0, s, out, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(out[i], sw_modulate(c[i], s[i])) << i;
    sw_modulate_run(nullptr, 0x80ff4001u, s, out, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(out[i], sw_modulate(0x80ff4001u, s[i])) << i;
    // One colour over runs long enough for every group size, and over their tails.
    for (uint32_t color : {0x80402010u, 0x00000000u, 0xff123456u, 0x01ffffffu}) {
        // The counts fall below, on and beyond a multiple of eight; 13 is 8 + 4 + 1 and 29 is 3 x
        // 8 + 4 + 1, so tails of several lengths follow the full groups.
        for (uint32_t count : {1u, 7u, 8u, 13u, 29u}) {
            uint32_t d[29], expected[29];
            for (uint32_t i = 0; i < count; ++i) {
                d[i] = next();
                expected[i] = sw_blend(kBlendSourceOver, color, d[i]);
            }
            sw_blend_source_over_constant(color, d, count);
            for (uint32_t i = 0; i < count; ++i)
                EXPECT_EQ(d[i], expected[i])
                    << std::hex << color << std::dec << " count " << count << " pixel " << i;
        }
    }
}

// Combiners through a draw: s0, s1 and s2 are 1 x 1 surfaces, the colour is the state colour.
TEST(SWCombiners, EachCombinerOnOnePixel)
{
    struct Case {
        uint8_t combiner;
        uint32_t expected;
    };
    const uint32_t s0 = 0x80402010, s1 = 0x40404040, s2 = 0x80000000, color = 0x80808080;
    // The cases build on each other: modulate turns alpha 0x80 into 128 x 129 >> 8 = 0x40, the
    // mask takes that to 64 x 65 >> 8 = 0x10 and the inverse mask to 64 x 192 >> 8 = 0x30. Mix
    // shifts negative products down as well: for red, 0x20 against 0x40, -32 x 129 >> 8 is -17 and
    // the result 0x2f, where the cross-fade gives 0x30.
    const Case cases[] = {
        {kCombinerColor, color},
        {kCombinerNone, color},
        {kCombinerTexture, s0},
        {kCombinerModulate, 0x40201008},             // c x (s0 + 1) >> 8
        {kCombinerMask, 0x10080402},                 // then x (s1.a + 1) >> 8
        {kCombinerInverseMask, 0x30180c06},          // x (256 - s1.a) >> 8
        {kCombinerCrossFade, 0x60403028},            // s1 + (s0 - s1) x 128 >> 8
        {kCombinerMix, 0x60402f27},                  // weight s2.a + 1 = 129 (shifts round down)
        {kCombinerAlpha, 0x40404040},                // c x (s0.a + 1) >> 8
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.combiner));
        Canvas canvas(1, 1);
        SWContext *c = canvas.c;
        const uint32_t values[3] = {s0, s1, s2};
        Surface *surfaces[3];
        for (uint32_t unit = 0; unit < 3; ++unit) {
            surfaces[unit] = c->new_surface({0, 0, 1, 1});
            auto *sw = static_cast<SWSurface *>(surfaces[unit]);
            std::memcpy(sw->pixels, &values[unit], 4);
            // The texel was written straight into the surface's memory. A new surface is still due
            // to be cleared on first use, and that would wipe the value.
            sw->needs_clear = 0;
            c->bind_surface(surfaces[unit], unit, kFilterNearest, kFilterNearest);
        }
        c->_state->combiner = k.combiner;
        // One half is the cross-fade's weight, 128 of 256. Mix takes its weight from the alpha of
        // s2 instead.
        c->_state->function_argument = 0.5f;
        // The four bytes of the colour are equal, so the different byte orders of vertices and
        // pixels play no part in the expected values.
        Vertex quad[4] = {vertex(0, 0, 1, 0x80808080), vertex(1, 0, 1, 0x80808080), vertex(1, 1, 1, 0x80808080),
                          vertex(0, 1, 1, 0x80808080)};
        for (Vertex &v : quad)
            for (int unit = 0; unit < 3; ++unit) {
                v.uv[unit][0] = v.x;
                v.uv[unit][1] = v.y;
            }
        c->draw_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4);
        EXPECT_EQ(canvas.at(0, 0), k.expected) << std::hex << canvas.at(0, 0);
        // The surfaces belong to this canvas's context, so they are deleted while it still exists,
        // before the loop's next case makes a new one.
        for (Surface *s : surfaces)
            c->delete_surface(s);
    }
}

TEST(SWDestination, SixteenBitAndAlphaOnly)
{
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, 0x1);
    auto *c = reinterpret_cast<Context *>(renderer);
    Shape *clip = shape_new_rect({0, 0, 2, 1});
    // Pixels hold five bits per channel, so 0x7fff is white. Their alpha is kept apart in the
    // 8-bit plane, which has its own row length in the call below.
    uint16_t pixels16[2] = {0, 0x7fff};
    uint8_t alpha[2] = {0, 0};
    ASSERT_TRUE(TNRenderSoftwareSetDestination(renderer, pixels16, 4, 16, alpha, 2, 0, 0, 2, 1));
    {
        OglTest::FrameSetup frame(c, clip);
        c->_state->flags |= TextureStageState::kBlendingEnabled;
        c->_state->blend_mode = kBlendSourceOver;
        // Opaque red (vertex order: red in the low byte) over black, and half-transparent blue over
        // white read with alpha 0 from the plane.
        const Vertex red[4] = {vertex(0, 0, 1, 0xff0000ff), vertex(1, 0, 1, 0xff0000ff), vertex(1, 1, 1, 0xff0000ff),
                               vertex(0, 1, 1, 0xff0000ff)};
        c->draw_primitives(kPrimitiveQuads, 4, nullptr, red, 0, 4);
        const Vertex blue[4] = {vertex(1, 0, 1, 0x80800000), vertex(2, 0, 1, 0x80800000), vertex(2, 1, 1, 0x80800000),
                                vertex(1, 1, 1, 0x80800000)};
        c->draw_primitives(kPrimitiveQuads, 4, nullptr, blue, 0, 4);
    }
    EXPECT_EQ(pixels16[0], 0x7c00);     // red 31
    EXPECT_EQ(alpha[0], 255);
    // white 255 x (256 - 128) >> 8 = 127, blue adds 128: 255 -> 31; red and green 127 -> 15.
    EXPECT_EQ(pixels16[1], (15 << 10) | (15 << 5) | 31);
    // The plane held 0, so only the source's alpha remains: 128 + (0 x 128 >> 8).
    EXPECT_EQ(alpha[1], 128);

    uint8_t plane[2] = {10, 20};
    // No pixels and a depth of 0 select a destination made of the alpha plane alone. It replaces
    // the 16-bit one, whose frame has already ended.
    ASSERT_TRUE(TNRenderSoftwareSetDestination(renderer, nullptr, 0, 0, plane, 2, 0, 0, 2, 1));
    {
        OglTest::FrameSetup frame(c, clip);
        c->_state->flags |= TextureStageState::kBlendingEnabled;
        c->_state->blend_mode = kBlendSourceOver;
        const Vertex half[4] = {vertex(0, 0, 1, 0x80000000), vertex(2, 0, 1, 0x80000000), vertex(2, 1, 1, 0x80000000),
                                vertex(0, 1, 1, 0x80000000)};
        c->draw_primitives(kPrimitiveQuads, 4, nullptr, half, 0, 4);
    }
    // The blend is the same sourceOver on one channel: 128 + 5 = 133 here and 128 + 10 = 138 for
    // the next pixel.
    EXPECT_EQ(plane[0], 128 + (10 * 128 >> 8));
    EXPECT_EQ(plane[1], 128 + (20 * 128 >> 8));
    shape_release(clip);
    TNRenderOGLDestroy(renderer);
}

TEST(SWImages, OversizedAndUnsampledFormatsAreRefused)
{
    Canvas canvas(4, 4);
    const uint32_t row_bytes = 40000 * 4;
    std::vector<uint8_t> wide(size_t(row_bytes) * 10);
    Render::Image *image = Render::Image::new_image(nullptr, 1, 40000, 10, 1, wide.data(), &row_bytes, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    float texcoords[4];
    {
        // The capture has its own scope, so stderr is only diverted around the call that reports
        // the refusal. The whole text is compared, which also rules out a second message.
        RenderTest::StderrCapture capture;
        EXPECT_EQ(canvas.c->bind_image(0, image, 0, kFilterNearest, kFilterNearest, 0, texcoords), nullptr);
        EXPECT_EQ(capture.text(), "Tarnel: 40000 by 10 image is too large for software renderer, ignoring\n");
    }
    Render::Object::unref(image);
    uint16_t half[4] = {};
    const uint32_t half_row = 8;
    Render::Image *floats = Render::Image::new_image(nullptr, 10, 1, 1, 1, half, &half_row, nullptr, nullptr);
    // The image itself may already be refused when it is made. Only if it exists is there
    // something to bind, and then the binding has to fail.
    if (floats != nullptr) {
        EXPECT_EQ(canvas.c->bind_image(0, floats, 0, kFilterNearest, kFilterNearest, 0, texcoords), nullptr);
        Render::Object::unref(floats);
    }
}

TEST(SWImages, BoundImageIsSampledAndFlipped)
{
    Canvas canvas(2, 2);
    // Static storage keeps the texels alive beyond the test body, since the record made by
    // bind_image is only dropped at a later collect.
    static uint32_t texels[4] = {0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff};
    const uint32_t row_bytes = 8;
    Render::Image *image = Render::Image::new_image(nullptr, 1, 2, 2, 1, texels, &row_bytes, nullptr, nullptr);
    float t[4];
    Image *record = canvas.c->bind_image(0, image, 0, kFilterNearest, kFilterNearest, 0, t);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[2], 1);
    // The sum is 1 for 0 and 1 in either order, so this leaves the vertical direction of the
    // returned texcoords open. The draw below uses its own texcoords and settles the orientation
    // of the sampled rows.
    EXPECT_EQ(t[1] + t[3], 1);
    expect_texels_drawn(canvas, texels);
    Render::Object::unref(image);   // the record goes with the next collect
}

// A pixel buffer is drawn through the image it makes over its memory, as the image itself would be
// (above); a pixel type without a format binds nothing.
TEST(SWImages, PixelBufferIsSampledThroughItsImage)
{
    Canvas canvas(2, 2);
    Render::Shmem *memory = Render::Shmem::new_shmem(16);
    ASSERT_NE(memory, nullptr);
    const uint32_t texels[4] = {0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff};
    std::memcpy(memory->data(), texels, sizeof texels);
    auto *buffer = new Render::PixelBuffer(nullptr, memory, 2, 2, 8, Render::four_cc("BGRA"));
    auto *unknown = new Render::PixelBuffer(nullptr, memory, 2, 2, 8, Render::four_cc("zzzz"));
    // Both buffers were made over this memory and go on using it, so the test can give up its own
    // reference before drawing.
    Render::Object::unref(memory);
    float t[4];
    // The unknown pixel type is tried first, so the successful binding after it is the one that
    // the draw samples.
    EXPECT_EQ(canvas.c->bind_image(0, unknown, 0, kFilterNearest, kFilterNearest, 0, t), nullptr);
    ASSERT_NE(canvas.c->bind_image(0, buffer, 0, kFilterNearest, kFilterNearest, 0, t), nullptr);
    expect_texels_drawn(canvas, texels);
    Render::Object::unref(unknown);
    Render::Object::unref(buffer);   // its record goes with the next collect
}

TEST(SWSurfaces, RecycledByCapacityAndClearedOnFirstUse)
{
    Canvas canvas(4, 4);
    SWContext *c = canvas.c;
    Surface *a = c->new_surface({0, 0, 10, 10});
    ASSERT_NE(a, nullptr);
    // Ten texels need 40 bytes, and the row takes 48, a multiple of 16. The capacity is then 48 x
    // 10 = 480 bytes, which decides below whether the surface can be reused for another shape.
    EXPECT_EQ(static_cast<SWSurface *>(a)->row_bytes, 48u);
    EXPECT_EQ(c->new_surface({0, 0, 0, 5}), nullptr);
    EXPECT_EQ(c->new_surface({0, 0, 32769, 1}), nullptr);
    // Filling the memory with 0xff makes the later clear visible; fresh memory might be zero
    // anyway.
    std::memset(static_cast<SWSurface *>(a)->pixels, 0xff, 48 * 10);
    // Releasing keeps the surface for reuse, unlike delete_surface at the end of the test. The
    // next request gets the same object back with a new position and size.
    release_surface(c, a);
    Surface *b = c->new_surface({5, 5, 8, 12});  // 32 x 12 = 384 bytes fit in 480
    EXPECT_EQ(b, a);
    push_target(c, b);
    // Becoming the target is the first use, and it clears the old 0xff bytes. The flag
    // kSurfaceCleared stays set until something is drawn, as the fill below shows.
    c->set_target(b);
    EXPECT_EQ(static_cast<SWSurface *>(b)->pixels[0], 0);
    EXPECT_TRUE(b->flags & Surface::kSurfaceCleared);
    // The surface's bounds start at (5, 5), so the pixel drawn there is the first one in its
    // memory.
    canvas.fill({{5, 5}, {6, 5}, {6, 6}, {5, 6}});
    EXPECT_FALSE(b->flags & Surface::kSurfaceCleared);
    EXPECT_EQ(static_cast<SWSurface *>(b)->pixels[0], 0xff);
    pop_target(c);
    // The context must no longer have the surface as its target when it is deleted on the next
    // line.
    c->set_target(nullptr);
    c->delete_surface(b);
}

// Texcoords are interpolated with perspective: u / w and 1 / w run linearly across the screen.
TEST(SWRaster, PerspectiveCorrectTexcoords)
{
    Canvas canvas(16, 1);
    static uint32_t texels[4] = {0xff000001, 0xff000002, 0xff000003, 0xff000004};
    const uint32_t row_bytes = 16;
    Render::Image *image = Render::Image::new_image(nullptr, 1, 4, 1, 1, texels, &row_bytes, nullptr, nullptr);
    float t[4];
    ASSERT_NE(canvas.c->bind_image(0, image, 0, kFilterNearest, kFilterNearest, 0, t), nullptr);
    canvas.c->_state->combiner = kCombinerTexture;
    canvas.c->_state->texcoord_scale[0][0] = canvas.c->_state->texcoord_scale[0][1] = 1;
    // w is 1 on the left edge and 2 on the right one.
    Vertex quad[4] = {vertex(0, 0, 1), vertex(16, 0, 2), vertex(16, 1, 2), vertex(0, 1, 1)};
    quad[1].uv[0][0] = quad[2].uv[0][0] = 1;
    // The texture is one row high, so 0.5 keeps v on the centre of that row along the whole span.
    quad[0].uv[0][1] = quad[1].uv[0][1] = 0.5f;
    quad[2].uv[0][1] = quad[3].uv[0][1] = 0.5f;
    canvas.c->draw_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4);
    for (int x = 0; x < 16; ++x) {
        // Across the screen 1 / w falls from 1 to 0.5 and u / w rises from 0 to 0.5; their
        // quotient is u. At x = 8, s is 0.53 and u about 0.36, which selects texel 1, where plain
        // linear interpolation would select texel 2.
        const double s = (x + 0.5) / 16, u = (0.5 * s) / (1 - 0.5 * s);
        EXPECT_EQ(canvas.at(x, 0), texels[std::min(3, int(u * 4))]) << x;
    }
    Render::Object::unref(image);
}

// Vertex colours follow the polygon's own plane as texcoords do: with w 1 on the left edge and 2 on
// the right, the pixel at s of the way across the screen shows the colour 0.5 s / (1 - 0.5 s) of the
// way from the left edge's to the right edge's; with w 1 throughout, s of the way. Written straight
// into the destination and through the blender alike.
TEST(SWRaster, PerspectiveCorrectColours)
{
    const struct {
        float right_w;
        bool blend;
    } cases[] = {{2, false}, {2, true}, {1, false}, {1, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "w " << k.right_w << (k.blend ? ", blended" : ""));
        Canvas canvas(16, 1);
        canvas.c->_state->combiner = kCombinerColor;
        if (k.blend) {
            // Opaque sourceOver over the empty canvas has to give the same colours as the direct
            // write, so both paths share one set of expectations.
            canvas.c->_state->flags |= TextureStageState::kBlendingEnabled;
            canvas.c->_state->blend_mode = kBlendSourceOver;
        }
        const uint32_t red = 0xff0000ff, blue = 0xffff0000;     // vertex byte order
        Vertex quad[4] = {vertex(0, 0, 1, red), vertex(16, 0, k.right_w, blue), vertex(16, 1, k.right_w, blue),
                          vertex(0, 1, 1, red)};
        canvas.c->draw_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4);
        // For w = 2, h is 0.5 and t becomes 0.5 s / (1 - 0.5 s); for w = 1, h is 0 and t is just
        // s. At x = 8 with w = 2, t is about 0.36, so blue is near 92 and red near 163.
        const double h = 1 - 1 / double(k.right_w);
        for (int x = 0; x < 16; ++x) {
            const double s = (x + 0.5) / 16, t = s * (1 - h) / (1 - h * s);
            const uint32_t p = canvas.at(x, 0);
            EXPECT_NEAR(double(p >> 16 & 255), 255 * (1 - t), 1.0) << x;
            EXPECT_NEAR(double(p & 255), 255 * t, 1.0) << x;
            EXPECT_EQ(p >> 24, 255u) << x;
        }
    }
}

// A constant colour over existing pixels: an opaque one in "sourceOver" or "copy" replaces them, a
// translucent one blends.
TEST(SWRaster, ConstantColourOverExistingPixels)
{
    struct Case {
        uint32_t mode, color, expected;
    };
    const uint32_t below = 0xff204060;
    // The colours are in vertex order and the results in pixel order. Copy keeps the source's
    // alpha of 0x80 although the pixel below was opaque. The plusL case shows that an opaque
    // colour may not simply overwrite in other modes: green 0x40 and blue 0x60 have to survive,
    // giving 0xffff4060.
    const Case cases[] = {
        {kBlendSourceOver, 0xff0000ff, 0xffff0000},
        {kBlendCopy, 0x80000080, 0x80800000},
        {kBlendSourceOver, 0x80000080, sw_blend(kBlendSourceOver, 0x80800000, below)},
        {kBlendPlusL, 0xff0000ff, sw_blend(kBlendPlusL, 0xffff0000, below)},
    };
    for (const Case &k : cases) {
        Canvas canvas(4, 1);
        // The canvas draws straight into this vector, so filling it before the draw sets the
        // destination that the blend reads.
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), below);
        canvas.c->_state->flags |= TextureStageState::kBlendingEnabled;
        canvas.c->_state->blend_mode = k.mode;
        canvas.fill({{0, 0}, {4, 0}, {4, 1}, {0, 1}}, k.color);
        for (uint32_t p : canvas.pixels)
            EXPECT_EQ(p, k.expected) << "mode " << k.mode << std::hex << " " << p;
    }
}
