// Shape drawing: vertex helpers, plain quads, outside clearing and the colour fill.

#include "ogl/shape.h"

#include "geometry/transform-measure.h"
#include "ogl/context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TN {
namespace OGL {

namespace {

// A projected corner: x / w and y / w, with w within 0.001 of 1 taken as 1 and w not above 0 giving
// infinite coordinates.
void shape_project(const Vertex &v, float *x, float *y)
{
    float w = v.w;
    if (std::fabs(w - 1) <= 0.001f)
        w = 1;
    // Written as a negated test so that a NaN w also takes this path. A zero coordinate goes to
    // positive infinity.
    if (!(w > 0)) {
        *x = v.x < 0 ? -INFINITY : INFINITY;
        *y = v.y < 0 ? -INFINITY : INFINITY;
        return;
    }
    *x = v.x / w;
    *y = v.y / w;
}

// The area may be negative, since a transformed quad can be wound either way, so its size is what
// counts. Quads with a corner at infinity give a non-finite area and are left out of the total.
void shape_count_pixels(Context *c, double area)
{
    if (!(c->_primitive_flags & kPrimitiveNoPixelCount) && std::isfinite(area))
        c->_drawn_pixels += std::fabs(area);
}

// The gradient colour of a layer-space point under transform.
uint32_t shape_point_color(Context *c, const Gradient &g, float x, float y, const TNTransform3D *transform)
{
    Vertex v{};
    v.x = x;
    v.y = y;
    v.w = 1;
    if (transform != nullptr)
        transform_vertex(&v, *transform, false);
    // The gradient's own transform takes the point on into the space where its start point and
    // direction are given. The work is done on a local vertex, so the caller's position is
    // unchanged.
    transform_vertex(&v, g.transform, false);
    float px = v.x, py = v.y;
    if (v.w != 1) {
        if (v.w <= 0) {
            // A point with w at or below zero has no finite position. gradient_color clamps the
            // infinity, or a NaN that comes from it, to one end of the gradient.
            px = py = INFINITY;
        } else {
            px /= v.w;
            py /= v.w;
        }
    }
    uint32_t color;
    gradient_color(g, &color, px, py, c->_gstate != nullptr ? c->_gstate->opacity : 255);
    return color;
}

const Gradient *shape_gradient(const Context *c)
{
    return c->_gstate != nullptr ? c->_gstate->gradient : nullptr;
}

} // namespace

// Moves each outer vertex away from its inner partner by one unit after division by w. The stride
// is in bytes and applies to both pointers, so the same loop walks rows and columns.
void outset_edge(uint32_t count, const Vertex *inner, Vertex *outer, size_t stride)
{
    for (uint32_t i = 0; i < count; ++i) {
        const Vertex &a = *reinterpret_cast<const Vertex *>(reinterpret_cast<const char *>(inner) + i * stride);
        Vertex &b = *reinterpret_cast<Vertex *>(reinterpret_cast<char *>(outer) + i * stride);
        const float d[4] = {b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
        if (!(l > 0))
            continue;   // an outer vertex on its inner one has no direction to move in
        const float w = std::max(a.w, b.w);
        // The step is d scaled to length w, and the texture coordinates are extended by the same
        // factor so the image keeps its scale. With inner x = 2, outer x = 0 and w = 1, l is 2 and
        // s is 0.5, so the outer x becomes -1; a coordinate of 0 there against 0.2 inside becomes
        // -0.1.
        const float s = l == 1 ? w : w / l;
        b.x += s * d[0];
        b.y += s * d[1];
        b.z += s * d[2];
        b.w += s * d[3];
        for (int unit = 0; unit < 2; ++unit)
            for (int k = 0; k < 2; ++k)
                b.uv[unit][k] += s * (b.uv[unit][k] - a.uv[unit][k]);
    }
}

void transform_vertices(uint32_t count, const TNTransform3D &transform, Vertex *vertices, bool translation_only)
{
    for (uint32_t i = 0; i < count; ++i)
        transform_vertex(&vertices[i], transform, translation_only);
}

void gradient_color(const Gradient &g, uint32_t *color, float x, float y, uint32_t opacity)
{
    // The position along the gradient in 256ths, with 0.5 added so that the cast below rounds to
    // nearest.
    const double t0 = (double(x - g.x0) * g.dx + double(y - g.y0) * g.dy) * g.k + 0.5;
    // Clamped so that a channel never carries into its neighbour.
    const int32_t t = !(t0 > 0) ? 0 : t0 >= 256 ? 256 : int32_t(t0);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = int32_t(g.color0 >> shift & 255), b = int32_t(g.color1 >> shift & 255);
        // Blends one 8-bit channel in fixed point. From 200 to 100 at t = 128 the product is
        // -12800, which shifts to -50 and gives 150.
        uint32_t channel = uint32_t((a + (((b - a) * t) >> 8)) & 255);
        if (opacity != 255 && shift < 24)
            channel = channel * (opacity + 1) >> 8;
        result |= channel << shift;
    }
    *color = result;
}

// Must run on layer-space positions, before the vertices are transformed, because
// shape_point_color applies the transform itself. Without a gradient all the vertices take the
// state's colour.
void set_vertex_colors(Context *c, uint32_t count, Vertex *vertices, const TNTransform3D *transform)
{
    const Gradient *g = shape_gradient(c);
    for (uint32_t i = 0; i < count; ++i)
        vertices[i].color = g != nullptr ? shape_point_color(c, *g, vertices[i].x, vertices[i].y, transform)
                                         : c->_state->color;
}

// Recolours the last four vertices in the buffer, so it must be called right after the rectangle
// is added. Without a gradient it leaves their colours alone.
void set_rect_gradient_colors(Context *c, float tx, float ty, const TNTransform3D &transform)
{
    const Gradient *g = shape_gradient(c);
    if (g == nullptr)
        return;
    Vertex *v = c->_vertices + c->_vertices_used - 4;
    // These vertices already include the translation. Taking off tx and ty gives back the
    // layer-space point, which shape_point_color then transforms once.
    for (int i = 0; i < 4; ++i)
        v[i].color = shape_point_color(c, *g, v[i].x - tx, v[i].y - ty, &transform);
}

void set_color_combiner(Context *c)
{
    // Multiplying by all ones changes nothing, so a texture drawn with that colour and no gradient
    // can skip the modulation.
    c->_state->combiner = shape_gradient(c) != nullptr || c->_state->color != 0xffffffffu ? kCombinerModulate
                                                                                         : kCombinerTexture;
}

// Splits the rectangle into the four lines per axis of a 3 x 3 cell grid, with the border cells
// two pixels wide. The optional area is returned in pixels.
void edge_insets(const QuadDesc &desc, float x[4], float y[4], float *area)
{
    float pw = 1, ph = 1;
    if (!desc.translation_only)
        transform_get_inverse_scale(*desc.transform, &pw, &ph);
    const FloatRect &r = *desc.rect;
    // pw and ph are the layer units that one pixel covers, so 2 * pw is two pixels. With pw = 0.5
    // and width 100 the inset is 1. It stops at half the width: at pw = 1 and width 3 it is 1.5,
    // and the two inner lines meet instead of crossing.
    const float ix = std::min(2 * pw, r.width / 2), iy = std::min(2 * ph, r.height / 2);
    x[0] = r.x;
    x[1] = r.x + ix;
    x[2] = r.x + r.width - ix;
    x[3] = r.x + r.width;
    y[0] = r.y;
    y[1] = r.y + iy;
    y[2] = r.y + r.height - iy;
    y[3] = r.y + r.height;
    if (area != nullptr)
        *area = r.width * r.height / (pw * ph);
}

// Returns the edges that land exactly on pixel boundaries. A radius of 1 or more gives none, and
// so does a vertex callback, since it may move the vertices after this test.
uint32_t whole_pixel_edges(const QuadDesc &desc, float radius)
{
    if (radius >= 1 || desc.vertex_callback != nullptr)
        return 0;
    const TNTransform3D &m = *desc.transform;
    float sx = 1, sy = 1;
    if (!desc.translation_only) {
        // Each edge can be tested by one scale and one offset only if x and y don't mix and w
        // stays 1. A zero scale would collapse the rectangle, so it is turned away as well.
        const bool axis_aligned = m.m12 == 0 && m.m14 == 0 && m.m21 == 0 && m.m24 == 0 && m.m44 == 1;
        if (!axis_aligned || m.m11 == 0 || m.m22 == 0)
            return 0;
        sx = m.m11;
        sy = m.m22;
    }
    // The same arithmetic as the vertex transform, so that the test sees the coordinate drawn.
    const auto whole = [](float layer, float scale, float offset) {
        const float v = layer * scale + offset;
        // The finite test is needed because infinity equals its own rounded value. With scale 2
        // and offset 3, a layer edge at 0.5 lands on 4 and is whole, while one at 10.75 lands on
        // 24.5 and is not.
        return std::isfinite(v) && v == std::nearbyint(v);
    };
    const FloatRect &r = *desc.rect;
    const struct {
        uint32_t edge;
        bool whole;
    } edges[4] = {{QuadDesc::kEdgeMinX, whole(r.x, sx, m.m41)},
                  {QuadDesc::kEdgeMaxX, whole(r.x + r.width, sx, m.m41)},
                  {QuadDesc::kEdgeMinY, whole(r.y, sy, m.m42)},
                  {QuadDesc::kEdgeMaxY, whole(r.y + r.height, sy, m.m42)}};
    uint32_t mask = 0;
    for (const auto &e : edges)
        mask |= e.whole ? e.edge : 0;
    return mask;
}

// Picks the edges that still need a soft border. Edges on whole pixels are dropped only when the
// shape is blended, the blend is bounded and there is no gradient; otherwise the mask is returned
// unchanged.
uint32_t soft_edges(Context *c, const QuadDesc &desc, float radius)
{
    const bool blended = (c->_state->flags & TextureStageState::kBlendingEnabled) != 0;
    if (!blended || blend_is_unbounded(c) || shape_gradient(c) != nullptr)
        return desc.edge_mask;
    return desc.edge_mask & ~whole_pixel_edges(desc, radius);
}

// Moves the inner line of a hard side onto its outer line, so that the border cell there has no
// width and the interior reaches the edge. Without kEdgeMinX, x = {0, 2, 98, 100} becomes {0, 0,
// 98, 100}.
void trim_hard_sides(uint32_t mask, float x[4], float y[4])
{
    if (!(mask & QuadDesc::kEdgeMinX))
        x[1] = x[0];
    if (!(mask & QuadDesc::kEdgeMaxX))
        x[2] = x[3];
    if (!(mask & QuadDesc::kEdgeMinY))
        y[1] = y[0];
    if (!(mask & QuadDesc::kEdgeMaxY))
        y[2] = y[3];
}

// When the two inner lines have crossed, brings both to their midpoint and moves the inner texture
// coordinates of each unit to match. Lines in order, or just touching, are left alone.
void collapse_span(float p[4], float (*t)[4], uint32_t units)
{
    if (!(p[2] < p[1]))
        return;
    const float m = (p[1] + p[2]) / 2;
    // f is the part of the first outer span that remains. For p = {0, 6, 4, 10} the midpoint is 5
    // and f is 5/6, so coordinates {0, 0.6, 0.4, 1} become {0, 0.5, 0.5, 1}. The last span uses
    // the same f, which relies on both outer spans being equally wide. The 0.5 avoids dividing by
    // zero when the first span is empty.
    const float f = p[1] != p[0] ? (m - p[0]) / (p[1] - p[0]) : 0.5f;
    for (uint32_t u = 0; u < units; ++u) {
        t[u][1] = t[u][0] + f * (t[u][1] - t[u][0]);
        t[u][2] = t[u][3] - f * (t[u][3] - t[u][2]);
    }
    p[1] = p[2] = m;
}

void fill_rect_aligned(const float rect[4], const IntRect &clip, const TNTransform3D &transform, Context *c,
                       const float *tex0, const float *tex1)
{
    const float tx = transform.m41, ty = transform.m42;
    const float x0 = rect[0] + tx, y0 = rect[1] + ty, x1 = rect[2] + tx, y1 = rect[3] + ty;
    // Also rejects NaN coordinates, and guarantees that the divisions by x1 - x0 and y1 - y0 below
    // are not by zero.
    if (!(x0 < x1 && y0 < y1))
        return;
    float box[4] = {x0, y0, x1, y1};
    float t[2][4];
    const float *tex[2] = {tex0, tex1};
    for (int unit = 0; unit < 2; ++unit)
        if (tex[unit] != nullptr)
            std::memcpy(t[unit], tex[unit], sizeof(t[unit]));
    if (c->_primitive_flags & kPrimitiveCutToPass) {
        const float cx0 = float(clip.x), cy0 = float(clip.y);
        // The sum is done in 64 bits because x + width could overflow an int for a very large
        // clip.
        const float cx1 = float(int64_t(clip.x) + clip.width), cy1 = float(int64_t(clip.y) + clip.height);
        box[0] = std::max(x0, cx0);
        box[1] = std::max(y0, cy0);
        box[2] = std::min(x1, cx1);
        box[3] = std::min(y1, cy1);
        if (!(box[0] < box[2] && box[1] < box[3]))
            return;
        for (int unit = 0; unit < 2; ++unit) {
            if (tex[unit] == nullptr)
                continue;
            const float *o = tex[unit];
            // Cutting the rectangle must cut its texture range in proportion. If x runs from 10 to
            // 30, the clip starts at 15 and u runs from 0 to 1, the new left u is 0.25. The
            // original coordinates are read from o, so the four results don't affect one another.
            t[unit][0] = o[0] + (o[2] - o[0]) * (box[0] - x0) / (x1 - x0);
            t[unit][2] = o[0] + (o[2] - o[0]) * (box[2] - x0) / (x1 - x0);
            t[unit][1] = o[1] + (o[3] - o[1]) * (box[1] - y0) / (y1 - y0);
            t[unit][3] = o[1] + (o[3] - o[1]) * (box[3] - y0) / (y1 - y0);
        }
    }
    reserve_quads(c, 1);
    add_rect(c, box[0], box[1], box[2], box[3]);
    for (uint32_t unit = 0; unit < 2; ++unit)
        if (tex[unit] != nullptr)
            set_quad_texcoords(c, unit, t[unit][0], t[unit][1], t[unit][2], t[unit][3]);
    set_rect_gradient_colors(c, tx, ty, transform);
    shape_count_pixels(c, double(box[2] - box[0]) * double(box[3] - box[1]));
}

// The general counterpart of fill_rect_aligned. A transformed quad is not cut to the clip pass;
// with kPrimitiveCutToPass it is only skipped when its bounding box lies wholly outside.
void fill_rect_transformed(Context *c, const float rect[4], const IntRect &clip, const TNTransform3D &transform,
                           const float *tex0, const float *tex1)
{
    if (!(rect[0] < rect[2] && rect[1] < rect[3]))
        return;
    const float corner[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}};
    // Maps each corner to its u and v entries in a {left, top, right, bottom} array, in the same
    // order around the rectangle as corner.
    const int tex_corner[4][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 3}};
    Vertex v[4] = {};
    for (int i = 0; i < 4; ++i) {
        v[i].x = corner[i][0];
        v[i].y = corner[i][1];
        v[i].w = 1;
        if (tex0 != nullptr) {
            v[i].uv[0][0] = tex0[tex_corner[i][0]];
            v[i].uv[0][1] = tex0[tex_corner[i][1]];
        }
        if (tex1 != nullptr) {
            v[i].uv[1][0] = tex1[tex_corner[i][0]];
            v[i].uv[1][1] = tex1[tex_corner[i][1]];
        }
    }
    // Colours come before the transform, since the gradient lookup needs the layer-space corners.
    set_vertex_colors(c, 4, v, &transform);
    transform_vertices(4, transform, v, false);
    float px[4], py[4];
    for (int i = 0; i < 4; ++i)
        shape_project(v[i], &px[i], &py[i]);
    if (c->_primitive_flags & kPrimitiveCutToPass) {
        const float xmin = std::min({px[0], px[1], px[2], px[3]}), xmax = std::max({px[0], px[1], px[2], px[3]});
        const float ymin = std::min({py[0], py[1], py[2], py[3]}), ymax = std::max({py[0], py[1], py[2], py[3]});
        if (xmax <= float(clip.x) || ymax <= float(clip.y) || xmin >= float(int64_t(clip.x) + clip.width) ||
            ymin >= float(int64_t(clip.y) + clip.height))
            return;
    }
    reserve_quads(c, 1);
    add_quad_vertices(c, v);
    double area = 0;
    // Sums the cross products of neighbouring corners, which gives twice the signed area. A 10 by
    // 20 rectangle sums to 400, halved below to 200. Corners at infinity make the sum non-finite,
    // and shape_count_pixels then ignores it.
    for (int i = 0; i < 4; ++i)
        area += double(px[i]) * py[(i + 1) % 4] - double(px[(i + 1) % 4]) * py[i];
    shape_count_pixels(c, area / 2);
}

void draw_quad(Context *c, const float *texcoords, const QuadDesc &desc, const float *texcoords1)
{
    const FloatRect &r = *desc.rect;
    // An empty, negative or NaN size draws nothing, and it also skips the clearing for unbounded
    // blends at the end.
    if (!(r.width > 0 && r.height > 0))
        return;
    const float rect[4] = {r.x, r.y, r.x + r.width, r.y + r.height};
    Vertex corners[4] = {};
    if (desc.vertex_callback != nullptr) {
        Vertex v[4] = {};
        for (int i = 0; i < 4; ++i) {
            // Here bit 0 of i chooses right and bit 1 chooses bottom, so the vertices run row by
            // row. That is why the index list is 0, 1, 3, 2 and the last two corners are exchanged
            // when copied out.
            v[i].x = rect[(i & 1) ? 2 : 0];
            v[i].y = rect[(i & 2) ? 3 : 1];
            v[i].w = 1;
            const float *tex[2] = {texcoords, texcoords1};
            for (int unit = 0; unit < 2; ++unit)
                if (tex[unit] != nullptr) {
                    v[i].uv[unit][0] = tex[unit][(i & 1) ? 2 : 0];
                    v[i].uv[unit][1] = tex[unit][(i & 2) ? 3 : 1];
                }
        }
        set_vertex_colors(c, 4, v, desc.transform);
        // The callback runs once, before the clip loop, so all passes draw the same vertices. The
        // corners used for clearing are taken from its result, as it may have moved them.
        desc.vertex_callback(&desc, v, 4);
        transform_vertices(4, *desc.transform, v, desc.translation_only != 0);
        static const uint16_t kSingleQuad[4] = {0, 1, 3, 2};
        draw_grid_passes(c, 0, desc, v, kSingleQuad, 4, 0, 4);
        corners[0] = v[0];
        corners[1] = v[1];
        corners[2] = v[3];
        corners[3] = v[2];
    } else {
        ClipIterator it{c, {}, desc.translation_only, 1, 0};
        clip_begin(&it);
        IntRect clip;
        while (clip_next(&it, &clip)) {
            if (desc.translation_only)
                fill_rect_aligned(rect, clip, *desc.transform, c, texcoords, texcoords1);
            else
                fill_rect_transformed(c, rect, clip, *desc.transform, texcoords, texcoords1);
        }
        const float corner[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}};
        for (int i = 0; i < 4; ++i) {
            corners[i].x = corner[i][0];
            corners[i].y = corner[i][1];
            corners[i].w = 1;
        }
        // The fill functions keep their vertices to themselves, so the corners are transformed
        // again here for the clearing step.
        transform_vertices(4, *desc.transform, corners, desc.translation_only != 0);
    }
    if (blend_is_unbounded(c))
        clear_outside_quad(c, corners);
}

// Paints the part of the clip's bounds that lies outside the quad with colour 0, for blend modes
// that affect pixels the shape doesn't cover. The corners must be transformed and in order around
// the quad. Without a clip there are no bounds to fill, and it returns.
void clear_outside_quad(Context *c, const Vertex corner[4])
{
    if (c->_gstate == nullptr || c->_gstate->clip == nullptr)
        return;
    float x[4], y[4];
    for (int i = 0; i < 4; ++i)
        shape_project(corner[i], &x[i], &y[i]);
    // A negative cross product means the corners run the other way round, as they do for a
    // mirrored layer. Exchanging corners 1 and 3 gives the direction the pieces below expect.
    if ((x[1] - x[0]) * (y[2] - y[1]) - (y[1] - y[0]) * (x[2] - x[1]) < 0) {
        std::swap(x[1], x[3]);
        std::swap(y[1], y[3]);
    }
    int first = 0;
    for (int i = 0; i < 4; ++i) {
        const int next = (i + 1) % 4, prev = (i + 3) % 4;
        // Starts from a corner whose successor is not to its left and whose predecessor is not
        // above it. If none qualifies, corner 0 is used.
        if (!(x[next] < x[i]) && !(y[prev] < y[i])) {
            first = i;
            break;
        }
    }
    struct P {
        float x, y;
    };
    P V[4];
    for (int k = 0; k < 4; ++k)
        V[k] = P{x[(first + k) % 4], y[(first + k) % 4]};
    const IntRect box = shape_get_bounds(c->_gstate->clip);
    const float X0 = float(box.x), Y0 = float(box.y);
    const float X1 = float(int64_t(box.x) + box.width), Y1 = float(int64_t(box.y) + box.height);

    TextureStageState copy;
    // The clearing colour must not leak into later drawing, so the state is pushed here and popped
    // after the last pass. copy is a local and has to outlive the matching pop_state.
    push_state(c, &copy);
    c->_state->combiner = kCombinerColor;
    c->_state->color = 0;
    auto quad = [c](P a, P b, P d, P e) {
        const float q[4][2] = {{a.x, a.y}, {b.x, b.y}, {d.x, d.y}, {e.x, e.y}};
        add_quad(c, q);
    };
    auto rect = [&quad](float x0, float y0, float x1, float y1) { quad({x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}); };
    ClipIterator it{c, {}, 0, 1, 0};
    clip_begin(&it);
    IntRect pass;
    while (clip_next(&it, &pass)) {
        // Up to eight pieces surround the quad, four corner rectangles and four side quads. For
        // bounds 0 to 100 and a square from 10 to 90, the first is 0 to 10 both ways and the next
        // spans x from 10 to 90 above the square.
        reserve_quads(c, 8);
        if (X0 < V[0].x && Y0 < V[0].y)
            rect(X0, Y0, V[0].x, V[0].y);
        if (V[0].y > Y0 || V[1].y > Y0) {
            // With a slanted side one corner can lie beyond the bounds. Taking the minimum puts
            // the far side of the piece level with that corner, so the piece doesn't fold over
            // itself. The other three sides do the same.
            const float t = std::min({Y0, V[0].y, V[1].y});
            quad({V[0].x, t}, {V[1].x, t}, V[1], V[0]);
        }
        if (V[1].x < X1 && Y0 < V[1].y)
            rect(V[1].x, Y0, X1, V[1].y);
        if (V[1].x < X1 || V[2].x < X1) {
            const float t = std::max({X1, V[1].x, V[2].x});
            quad(V[1], {t, V[1].y}, {t, V[2].y}, V[2]);
        }
        if (V[2].x < X1 && V[2].y < Y1)
            rect(V[2].x, V[2].y, X1, Y1);
        if (V[2].y < Y1 || V[3].y < Y1) {
            const float t = std::max({Y1, V[2].y, V[3].y});
            quad(V[3], V[2], {V[2].x, t}, {V[3].x, t});
        }
        if (X0 < V[3].x && V[3].y < Y1)
            rect(X0, V[3].y, V[3].x, Y1);
        if (V[0].x > X0 || V[3].x > X0) {
            const float t = std::min({X0, V[0].x, V[3].x});
            quad({t, V[0].y}, V[0], V[3], {t, V[3].y});
        }
    }
    pop_state(c);
}

void fill_color(Context *c, const QuadDesc &desc, uint32_t color)
{
    // The incoming colour has alpha in its lowest byte, and the state wants the bytes reversed:
    // 0x11223344 is stored as 0x44332211.
    c->_state->color = __builtin_bswap32(color);
    const uint32_t mode = c->_state->blend_mode & 15;
    // A fully opaque source-over fill gives the same result as a copy, so blending can be off.
    // Antialiased fills are excluded because their partly covered edges must mix with what is
    // beneath.
    const bool opaque_over = mode == kBlendSourceOver && (color & 0xff) == 0xff && desc.antialias == 0;
    if (mode == kBlendCopy || opaque_over)
        c->_state->flags &= ~TextureStageState::kBlendingEnabled;
    else
        c->_state->flags |= TextureStageState::kBlendingEnabled;
    // The flag keeps this fill out of _drawn_pixels and is cleared straight after. Blending is
    // also left off on return, whatever it was on entry, and the new colour stays in the state.
    c->_primitive_flags |= kPrimitiveNoPixelCount;
    fill_rect_aa(c, desc);
    c->_primitive_flags &= ~kPrimitiveNoPixelCount;
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
}

} // namespace OGL
} // namespace TN
