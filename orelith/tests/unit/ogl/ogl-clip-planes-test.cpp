/*
 * Checks how draw_clipped_primitives cuts quads, strips and triangle lists against a chain of clip
 * planes. Each test builds vertices and planes, draws into a fresh RecordingContext and reads the
 * result back from its draws. Clipped geometry comes out as plain triangles, while a null plane
 * list lets it through with its type unchanged. The tests also fix the fan order, the
 * interpolation, the splitting of large output and the handling of the model transform.
 */
#include "ogl-test-support.h"

#include <gtest/gtest.h>

using namespace TN;
using namespace TN::OGL;
using OglTest::RecordingContext;

namespace {

// Texcoords are a tenth of the position, so a point cut at x = 11 must carry u = 1.1.
Vertex vertex(float x, float y, uint32_t color = 0xff000000)
{
    Vertex v{};
    v.x = x;
    v.y = y;
    v.w = 1;
    v.uv[0][0] = x / 10;
    v.uv[0][1] = y / 10;
    v.color = color;
    return v;
}

// The plane keeping x <= limit: -x + limit w >= 0.
ClipPlane keep_left_of(float limit)
{
    // With limit 11, x = 12 gives -12 + 11 = -1 and is cut away; x = 11 gives 0, which still
    // counts as kept.
    return ClipPlane{nullptr, 0, -1, 0, 0, limit};
}

// Sums over all draws because the output may be split between several; no draws at all gives 0,
// which is how dropped geometry shows.
size_t triangles(const RecordingContext &c)
{
    size_t n = 0;
    for (const OglTest::Draw &d : c.draws) {
        EXPECT_EQ(d.type, uint32_t(kPrimitiveTriangles));
        n += d.vertices.size() / 3;
    }
    return n;
}

} // namespace

TEST(OglClipPlanes, PrimitivesAgainstOnePlane)
{
    struct Case {
        const char *name;
        uint32_t type;
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        float limit;
        size_t triangles;
    };
    // A polygon left with n corners gives n - 2 triangles. Each indexed triangle has one corner at
    // x = 20, past the limit of 10, so it becomes a quad and the two give 4; the second runs in
    // the opposite direction, so winding must not matter.
    const Case cases[] = {
        // One corner past the plane: a pentagon, fanned into three triangles.
        {"edge on the plane kept", kPrimitiveQuads, {vertex(0, 0), vertex(10, 0), vertex(10, 10), vertex(0, 10)}, {}, 10, 2},
        {"pentagon", kPrimitiveQuads, {vertex(0, 0), vertex(12, 0), vertex(10, 10), vertex(0, 10)}, {}, 11, 3},
        {"quad behind dropped", kPrimitiveQuads, {vertex(20, 0), vertex(30, 0), vertex(30, 10), vertex(20, 10)}, {}, 10, 0},
        {"quad in front untouched", kPrimitiveQuads, {vertex(0, 0), vertex(5, 0), vertex(5, 5), vertex(0, 5)}, {}, 10, 2},
        {"strip of 5", kPrimitiveStrip, {vertex(0, 0), vertex(0, 10), vertex(5, 0), vertex(5, 10), vertex(9, 0)}, {}, 10, 3},
        {"indexed triangles", kPrimitiveTriangles, {vertex(0, 0), vertex(20, 0), vertex(0, 10)}, {0, 1, 2, 2, 1, 0}, 10, 4},
        {"unknown type draws nothing", 7, {vertex(0, 0), vertex(5, 0), vertex(5, 5), vertex(0, 5)}, {}, 10, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RecordingContext c;
        const ClipPlane plane = keep_left_of(k.limit);
        const uint32_t count = uint32_t(k.indices.empty() ? k.vertices.size() : k.indices.size());
        c.draw_clipped_primitives(k.type, count, k.indices.empty() ? nullptr : k.indices.data(), k.vertices.data(), 0,
                                  uint32_t(k.vertices.size()), &plane);
        EXPECT_EQ(triangles(c), k.triangles);
        for (const OglTest::Draw &d : c.draws)
            for (const Vertex &v : d.vertices)
                EXPECT_LE(v.x, k.limit + 1e-4f);
    }
}

TEST(OglClipPlanes, PentagonIsFannedAroundItsLastVertex)
{
    RecordingContext c;
    const Vertex quad[4] = {vertex(0, 0), vertex(12, 0), vertex(10, 10), vertex(0, 10)};
    const ClipPlane plane = keep_left_of(11);
    c.draw_clipped_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4, &plane);
    ASSERT_EQ(c.draws.size(), 1u);
    const std::vector<Vertex> &v = c.draws[0].vertices;
    ASSERT_EQ(v.size(), 9u);
    // Walked from the last vertex: (0,0), (11,0) leaving, (11,5) entering, (10,10), (0,10).
    const float expected[5][2] = {{0, 0}, {11, 0}, {11, 5}, {10, 10}, {0, 10}};
    // Corner 4, (0, 10), is in every triangle. The cut at (11, 5) is halfway along the edge from
    // (12, 0) to (10, 10).
    const int fan[9] = {0, 1, 4, 1, 2, 4, 2, 3, 4};
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(v[size_t(i)].x, expected[fan[i]][0]) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].y, expected[fan[i]][1]) << i;
    }
    EXPECT_FLOAT_EQ(v[1].uv[0][0], 1.1f);       // texcoords interpolated with the position
}

TEST(OglClipPlanes, ColoursInterpolateInFixedPoint)
{
    RecordingContext c;
    const Vertex quad[4] = {vertex(0, 0, 0x00000000), vertex(20, 0, 0xff0000ff), vertex(20, 10, 0xff0000ff),
                            vertex(0, 10, 0x00000000)};
    const ClipPlane plane = keep_left_of(5);    // t = 0.25: f = 64
    c.draw_clipped_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4, &plane);
    ASSERT_EQ(c.draws.size(), 1u);
    // Guards against passing with no vertex on the plane. Comparing with exactly 5 works because a
    // quarter of 20 has no rounding error.
    bool seen = false;
    for (const Vertex &v : c.draws[0].vertices)
        if (v.x == 5) {
            EXPECT_EQ(v.color, 0x3f00003fu);    // 255 * 64 >> 8
            seen = true;
        }
    EXPECT_TRUE(seen);
}

// The corners alternate between inside and outside, which a convex polygon cannot do. Such an
// outline must yield no triangles at all, not a partial shape.
TEST(OglClipPlanes, PolygonEnteringTwiceIsDropped)
{
    RecordingContext c;
    // A bow-tie quad: its edges cross the plane into the kept side twice.
    const Vertex quad[4] = {vertex(0, 0), vertex(20, 10), vertex(0, 10), vertex(20, 0)};
    const ClipPlane plane = keep_left_of(10);
    c.draw_clipped_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4, &plane);
    EXPECT_EQ(triangles(c), 0u);
}

// Cut at x <= 11, each quad is a pentagon; y >= 1 then replaces its two corners at y = 0 with (0,
// 1) and (11, 1). It keeps 5 corners and 3 triangles, so 100 quads give 300 triangles from 500
// corners, too many for one buffer.
TEST(OglClipPlanes, SecondPlaneAndOutputOverflow)
{
    RecordingContext c;
    std::vector<Vertex> quads;
    for (int i = 0; i < 100; ++i)
        for (const Vertex &v : {vertex(0, 0), vertex(12, 0), vertex(10, 10), vertex(0, 10)})
            quads.push_back(v);
    ClipPlane second = {nullptr, 1, 0, 1, 0, -1};   // keeps y >= 1
    ClipPlane first = keep_left_of(11);
    first.next = &second;
    c.draw_clipped_primitives(kPrimitiveQuads, uint32_t(quads.size()), nullptr, quads.data(), 0, uint32_t(quads.size()),
                              &first);
    EXPECT_EQ(triangles(c), 300u);
    ASSERT_GE(c.draws.size(), 2u);                  // the 256-vertex buffer was drawn before overflowing
    for (const OglTest::Draw &d : c.draws)
        for (const Vertex &v : d.vertices)
            EXPECT_GE(v.y, 1 - 1e-4f);
}

TEST(OglClipPlanes, ModelTransformIsAppliedOnceAndRestored)
{
    RecordingContext c;
    TNTransform3D move = TNTransform3DIdentity;
    move.m41 = 100;
    c._model_transform = &move;
    c._primitive_flags |= kPrimitiveTranslation;
    const Vertex quad[4] = {vertex(0, 0), vertex(5, 0), vertex(5, 5), vertex(0, 5)};
    // The limit of 1000 cuts nothing, so only the transform shows: x = 0 must come out as 100,
    // where applying it twice would give 200.
    const ClipPlane plane = keep_left_of(1000);
    c.draw_clipped_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4, &plane);
    ASSERT_EQ(c.draws.size(), 1u);
    EXPECT_EQ(c.draws[0].vertices[0].x, 100);
    // The caller's own transform and flag must be back in place, or later draws would lose the
    // translation.
    EXPECT_EQ(c._model_transform, &move);
    EXPECT_TRUE(c._primitive_flags & kPrimitiveTranslation);
    EXPECT_EQ(c._shader_generation, 2u);
}

TEST(OglClipPlanes, WithoutPlanesTheGeometryGoesStraightThrough)
{
    RecordingContext c;
    const Vertex quad[4] = {vertex(0, 0), vertex(50, 0), vertex(50, 5), vertex(0, 5)};
    c.draw_clipped_primitives(kPrimitiveQuads, 4, nullptr, quad, 0, 4, nullptr);
    ASSERT_EQ(c.draws.size(), 1u);
    EXPECT_EQ(c.draws[0].type, uint32_t(kPrimitiveQuads));
}
