// Grids of vertices for the antialiased shapes: building, outsets, index lists and passes.

#include "ogl/shape.h"

#include "ogl/context.h"
#include "x-assert.h"

#include <cstring>
#include <utility>

namespace TN {
namespace OGL {

namespace {

constexpr const char *kShapeGridUnit = "..\\Vellant\\ogl-primitive";
// Sizes the stack arrays in draw_grid: 5 cells a side give 6 * 6 = 36 vertices and 4 * 25 = 100
// indices.
constexpr uint32_t kShapeGridMaxCells = 5;

// shape_grid_draw copies the whole vertex set to the front of the context's buffer, so the buffer
// must hold at least v_count vertices. The drawing functions check this before they build
// anything.
void shape_grid_check_room(Context *c, uint32_t v_count)
{
    if (!(c->vertex_count() >= v_count))
        x_assert_failed("c.vertex_count () >= v_count", kShapeGridUnit, __LINE__);
}

// cols x rows vertices row by row, coloured, called back and transformed.
void shape_grid_build(Context *c, const QuadDesc &desc, uint32_t cols, uint32_t rows, const float *x, const float *y,
                      const float *u0, const float *v0, const float *u1, const float *v1, Vertex *out)
{
    for (uint32_t j = 0; j < rows; ++j) {
        for (uint32_t i = 0; i < cols; ++i) {
            Vertex &v = out[j * cols + i];
            // The reset leaves z and both texture units at zero, so unit 1 stays zero when the
            // caller passes no u1 or v1.
            v = Vertex{};
            v.x = x[i];
            v.y = y[j];
            v.w = 1;
            v.uv[0][0] = u0[i];
            v.uv[0][1] = v0[j];
            if (u1 != nullptr && v1 != nullptr) {
                v.uv[1][0] = u1[i];
                v.uv[1][1] = v1[j];
            }
        }
    }
    const uint32_t count = cols * rows;
    // The order of these three steps matters. Colours are worked out from layer-space positions
    // with the transform passed alongside, and the callback also sees layer-space vertices, with
    // their colours filled in. Transforming first would apply the transform twice to gradient
    // lookups.
    set_vertex_colors(c, count, out, desc.transform);
    if (desc.vertex_callback != nullptr)
        desc.vertex_callback(&desc, out, count);
    transform_vertices(count, *desc.transform, out, desc.translation_only != 0);
}

// Pushes the outer lines named by mask one pixel out.
void shape_grid_outset(Vertex *v, uint32_t cols, uint32_t rows, uint32_t mask)
{
    // The stride is in bytes. A column of the grid is walked one row at a time, a row one vertex
    // at a time. Both counts must be at least 2, because each outer line is moved away from the
    // line next to it.
    const size_t row_stride = cols * sizeof(Vertex);
    if (mask & QuadDesc::kEdgeMinX)
        outset_edge(rows, &v[1], &v[0], row_stride);
    if (mask & QuadDesc::kEdgeMaxX)
        outset_edge(rows, &v[cols - 2], &v[cols - 1], row_stride);
    // The rows move after the columns, so a corner named by two edges moves twice. In a 4 x 4 grid
    // v[0] first moves away from v[1] and v[4] away from v[5]; v[0] then moves away from the
    // already shifted v[4].
    if (mask & QuadDesc::kEdgeMinY)
        outset_edge(cols, &v[cols], &v[0], sizeof(Vertex));
    if (mask & QuadDesc::kEdgeMaxY)
        outset_edge(cols, &v[(rows - 2) * cols], &v[(rows - 1) * cols], sizeof(Vertex));
}

bool shape_grid_antialiased(const QuadDesc &desc)
{
    return (desc.antialias & QuadDesc::kAntialias) != 0;
}

// Takes the corners in order around the grid, 0, 3, 15, 12 for 4 x 4, as clear_outside_quad
// expects. The vertices are read after any outset, so the cleared area begins at the edge actually
// drawn.
void shape_grid_clear_outside(Context *c, const Vertex *v, uint32_t cols, uint32_t rows)
{
    if (!blend_is_unbounded(c))
        return;
    const Vertex corners[4] = {v[0], v[cols - 1], v[cols * rows - 1], v[cols * (rows - 1)]};
    clear_outside_quad(c, corners);
}

// Draws part of an index list with the vertices in the buffer, then flushes.
void shape_grid_draw(Context *c, const Vertex *vertices, uint32_t vertex_count, const uint16_t *list, uint32_t n)
{
    if (n == 0)
        return;
    empty_primitives(c);
    // The vertices are copied again for each draw, so changes a caller makes to its own array
    // between passes, such as swapped texture coordinates, reach the next draw.
    std::memcpy(c->_vertices, vertices, vertex_count * sizeof(Vertex));
    draw_quad_indices(c, list, n, vertex_count);
    flush_primitives(c);
    empty_primitives(c);
}

// Writes the four corners of cell (i, j) in order around it. With cols = 4, cell (1, 1) gives 5,
// 6, 10, 9. The caller advances its list by 4.
void shape_grid_cell(uint16_t *out, uint32_t cols, uint32_t i, uint32_t j)
{
    const uint16_t a = uint16_t(j * cols + i);
    out[0] = a;
    out[1] = uint16_t(a + 1);
    out[2] = uint16_t(a + cols + 1);
    out[3] = uint16_t(a + cols);
}

// Exchanges one coordinate, 0 for u and 1 for v, between the two texture units. It is its own
// inverse, so a second call with the same axis restores the array.
void shape_grid_swap(Vertex *v, uint32_t count, int axis)
{
    for (uint32_t i = 0; i < count; ++i)
        std::swap(v[i].uv[0][axis], v[i].uv[1][axis]);
}

// The interior cells with the state they are drawn in (no edge image, possibly unblended), the
// shape's state restored after them.
void shape_grid_draw_interior(Context *c, uint32_t pass_flags, const QuadDesc &desc, const Vertex *vertices,
                              const uint16_t *list, uint32_t m, uint32_t vertex_count)
{
    TextureStageState *state = c->_state;
    // The combiner, flags and source kinds are saved here because the edge cells of a later clip
    // pass need the shape's own state again.
    const uint8_t combiner = state->combiner, flags = state->flags;
    uint8_t kinds[3];
    std::memcpy(kinds, state->source_kind, 3);
    if (pass_flags & kPassInteriorColor)
        set_color_combiner(c);
    else if (pass_flags & kPassInteriorVertexColor)
        state->combiner = kCombinerColor;
    if (desc.antialias & QuadDesc::kInteriorNoBlend)
        state->flags &= ~TextureStageState::kBlendingEnabled;
    shape_grid_draw(c, vertices, vertex_count, list, m);
    state->combiner = combiner;
    state->flags = flags;
    std::memcpy(state->source_kind, kinds, 3);
}

} // namespace

// The list must hold the n - m edge indices first and the m interior indices last, since the split
// is made purely by position. For the 3 x 3 grid n is 36 and m is 4, so the first 32 indices are
// edge cells.
void draw_grid_passes(Context *c, uint32_t pass_flags, const QuadDesc &desc, const Vertex *vertices,
                      const uint16_t *list, uint32_t n, uint32_t m, uint32_t vertex_count)
{
    shape_grid_check_room(c, vertex_count);
    // The interior needs a draw of its own only when its state differs from that of the edge
    // cells. Otherwise the whole list goes out in one draw per clip pass.
    const bool split = (pass_flags & (kPassInteriorColor | kPassInteriorVertexColor)) != 0 ||
                       (desc.antialias & QuadDesc::kInteriorNoBlend) != 0;
    ClipIterator it{c, {}, 0, 0, 0};
    clip_begin(&it);
    IntRect pass;
    while (clip_next(&it, &pass)) {
        // Leaving out the last m indices draws the border alone.
        if (pass_flags & kPassNoInterior) {
            shape_grid_draw(c, vertices, vertex_count, list, n - m);
            continue;
        }
        if (!split || m == 0) {
            shape_grid_draw(c, vertices, vertex_count, list, n);
            continue;
        }
        // The edge cells and the interior cells share their lines and cover no pixel twice, so
        // either may go first. When the draw just before was another shape's interior, this
        // interior follows it in the same state and the edge cells come last, ready for the next
        // shape's edge cells: neighbouring shapes alternate the order and the device changes
        // state half as often.
        if (c->_interior_serial == c->_draw_serial) {
            shape_grid_draw_interior(c, pass_flags, desc, vertices, list + (n - m), m, vertex_count);
            shape_grid_draw(c, vertices, vertex_count, list, n - m);
            continue;
        }
        shape_grid_draw(c, vertices, vertex_count, list, n - m);
        shape_grid_draw_interior(c, pass_flags, desc, vertices, list + (n - m), m, vertex_count);
        // Recorded after an interior that ends its pass, which is what the test above looks for.
        // The opposite order ends with edge cells and leaves the serial as it was.
        c->_interior_serial = c->_draw_serial;
    }
}

void draw_grid4(Context *c, const QuadDesc &desc, const float x[4], const float y[4], const float u0[4],
                const float v0[4], const float *u1, const float *v1, uint32_t pass_flags)
{
    // The nine cells of a 4 x 4 vertex grid, with the eight border cells first and the centre, 5,
    // 6, 10, 9, last. This is the order draw_grid_passes needs with m = 4.
    static const uint16_t kGrid4[36] = {0, 1, 5,  4,  1, 2,  6,  5,  2,  3,  7,  6,  4,  5,  9,  8,  6,  7,
                                        11, 10, 8, 9, 13, 12, 9, 10, 14, 13, 10, 11, 15, 14, 5, 6, 10, 9};
    shape_grid_check_room(c, 16);
    Vertex v[16];
    shape_grid_build(c, desc, 4, 4, x, y, u0, v0, u1, v1, v);
    if (shape_grid_antialiased(desc))
        shape_grid_outset(v, 4, 4, desc.edge_mask);
    draw_grid_passes(c, pass_flags, desc, v, kGrid4, 36, 4, 16);
    shape_grid_clear_outside(c, v, 4, 4);
}

// Here a and b count cells, so x and u need a + 1 entries and y and v need b + 1. The 3 x 3 case
// goes to the version with a ready-made index list.
void draw_grid(Context *c, const QuadDesc &desc, uint32_t a, uint32_t b, const float *x, const float *y,
               const float *u0, const float *v0, const float *u1, const float *v1, uint32_t pass_flags)
{
    if (a == 3 && b == 3) {
        draw_grid4(c, desc, x, y, u0, v0, u1, v1, pass_flags);
        return;
    }
    X_ASSERT(a >= 1 && b >= 1 && a <= kShapeGridMaxCells && b <= kShapeGridMaxCells, kShapeGridUnit, __LINE__);
    const uint32_t cols = a + 1, rows = b + 1, v_count = cols * rows;
    shape_grid_check_room(c, v_count);
    Vertex v[(kShapeGridMaxCells + 1) * (kShapeGridMaxCells + 1)];
    shape_grid_build(c, desc, cols, rows, x, y, u0, v0, u1, v1, v);
    if (shape_grid_antialiased(desc))
        shape_grid_outset(v, cols, rows, desc.edge_mask);
    uint16_t list[4 * kShapeGridMaxCells * kShapeGridMaxCells];
    uint32_t n = 0;
    // The top and bottom rows go in whole, corners included. With b = 1 they are the same row, and
    // the test keeps it from being listed twice.
    for (uint32_t i = 0; i < a; ++i) {
        shape_grid_cell(list + n, cols, i, 0), n += 4;
        if (b > 1)
            shape_grid_cell(list + n, cols, i, b - 1), n += 4;
    }
    // The side columns skip the rows already listed. Writing j + 1 < b rather than j < b - 1
    // matches the interior loops below and gives no turns for b = 1 or 2. The test on a avoids
    // listing a single column twice.
    for (uint32_t j = 1; j + 1 < b; ++j) {
        shape_grid_cell(list + n, cols, 0, j), n += 4;
        if (a > 1)
            shape_grid_cell(list + n, cols, a - 1, j), n += 4;
    }
    // Everything after this point is interior. For a = 5 and b = 4 the border has 10 + 4 = 14
    // cells, or 56 indices, and the interior 3 * 2 = 6 cells, or 24.
    const uint32_t border = n;
    for (uint32_t j = 1; j + 1 < b; ++j)
        for (uint32_t i = 1; i + 1 < a; ++i)
            shape_grid_cell(list + n, cols, i, j), n += 4;
    draw_grid_passes(c, pass_flags, desc, v, list, n, n - border, v_count);
    shape_grid_clear_outside(c, v, cols, rows);
}

// Draws the eight cells around a 4 x 4 grid's centre and leaves the centre cell, 5, 6, 10, 9,
// undrawn. The two texture units carry (u0, v0) and (u1, v1) in the corner cells; the side cells
// need the pairs mixed, which is done by swapping one axis between the units.
void draw_square_ring(Context *c, const QuadDesc &desc, const float x[4], const float y[4], const float u0[4],
                      const float v0[4], const float u1[4], const float v1[4])
{
    static const uint16_t kCorners[16] = {0, 1, 5, 4, 2, 3, 7, 6, 8, 9, 13, 12, 10, 11, 15, 14};
    static const uint16_t kTopBottom[8] = {1, 2, 6, 5, 9, 10, 14, 13};
    static const uint16_t kLeftRight[8] = {4, 5, 9, 8, 6, 7, 11, 10};
    shape_grid_check_room(c, 16);
    Vertex v[16];
    shape_grid_build(c, desc, 4, 4, x, y, u0, v0, u1, v1, v);
    if (shape_grid_antialiased(desc)) {
        shape_grid_outset(v, 4, 4, desc.edge_mask);
        // The inner corners move one pixel into the hole along both axes.
        static const uint8_t kInner[4][3] = {{5, 4, 1}, {6, 7, 2}, {9, 8, 13}, {10, 11, 14}};
        for (const auto &k : kInner) {
            // Each row of kInner names an inner corner, its neighbour along the row and its
            // neighbour along the column. Vertex 5 is pushed away from 4 and then from 1, and its
            // texture coordinates are extended by the same steps.
            Vertex moved = v[k[0]];
            outset_edge(1, &v[k[1]], &moved, sizeof(Vertex));
            outset_edge(1, &v[k[2]], &moved, sizeof(Vertex));
            v[k[0]] = moved;
        }
    }
    draw_grid_passes(c, 0, desc, v, kCorners, 16, 0, 16);
    // For the top and bottom cells unit 0 now holds (u0, v1) and unit 1 holds (u1, v0).
    shape_grid_swap(v, 16, 1);
    draw_grid_passes(c, 0, desc, v, kTopBottom, 8, 0, 16);
    // The v swap must be undone before the u swap. For the left and right cells unit 0 then holds
    // (u1, v0) and unit 1 holds (u0, v1).
    shape_grid_swap(v, 16, 1);
    shape_grid_swap(v, 16, 0);
    draw_grid_passes(c, 0, desc, v, kLeftRight, 8, 0, 16);
    shape_grid_swap(v, 16, 0);
    shape_grid_clear_outside(c, v, 4, 4);
}

// Works like draw_square_ring on 5 x 5 cells: 20 ring cells use the texture pairs as given, four
// cells beside the centre use swapped pairs, and the centre cell (2, 2) is left as the hole.
void draw_grid6_ring(Context *c, const QuadDesc &desc, const float x[6], const float y[6], const float u0[6],
                     const float v0[6], const float u1[6], const float v1[6])
{
    shape_grid_check_room(c, 36);
    Vertex v[36];
    shape_grid_build(c, desc, 6, 6, x, y, u0, v0, u1, v1, v);
    if (shape_grid_antialiased(desc)) {
        // All four outer edges move here, whatever desc.edge_mask says.
        shape_grid_outset(v, 6, 6, QuadDesc::kEdgeMinX | QuadDesc::kEdgeMaxX | QuadDesc::kEdgeMinY | QuadDesc::kEdgeMaxY);
        // The middle vertices of the inner lines move one pixel into the hole.
        for (uint32_t k = 2; k <= 3; ++k) {
            // Over both turns each hole corner, 14, 15, 20 and 21, moves once along its row and
            // once along its column. Vertex 14, for example, moves away from 13 and then from 8.
            outset_edge(1, &v[k * 6 + 1], &v[k * 6 + 2], sizeof(Vertex));
            outset_edge(1, &v[k * 6 + 4], &v[k * 6 + 3], sizeof(Vertex));
            outset_edge(1, &v[1 * 6 + k], &v[2 * 6 + k], sizeof(Vertex));
            outset_edge(1, &v[4 * 6 + k], &v[3 * 6 + k], sizeof(Vertex));
        }
    }
    uint16_t ring[4 * 20], vertical[8], horizontal[8];
    uint32_t n = 0;
    for (uint32_t j = 0; j < 5; ++j)
        for (uint32_t i = 0; i < 5; ++i) {
            // Matches the centre cell and its four direct neighbours, 5 of the 25 cells. The other
            // 20 fill ring exactly, at 80 indices.
            const bool cross = (i == 2 && j >= 1 && j <= 3) || (j == 2 && i >= 1 && i <= 3);
            if (!cross)
                shape_grid_cell(ring + n, 6, i, j), n += 4;
        }
    // The cells above and below the hole are drawn with v swapped, those to its left and right
    // with u swapped.
    shape_grid_cell(vertical, 6, 2, 1);
    shape_grid_cell(vertical + 4, 6, 2, 3);
    shape_grid_cell(horizontal, 6, 1, 2);
    shape_grid_cell(horizontal + 4, 6, 3, 2);
    draw_grid_passes(c, 0, desc, v, ring, n, 0, 36);
    shape_grid_swap(v, 36, 1);
    draw_grid_passes(c, 0, desc, v, vertical, 8, 0, 36);
    shape_grid_swap(v, 36, 1);
    shape_grid_swap(v, 36, 0);
    draw_grid_passes(c, 0, desc, v, horizontal, 8, 0, 36);
    shape_grid_swap(v, 36, 0);
    shape_grid_clear_outside(c, v, 6, 6);
}

} // namespace OGL
} // namespace TN
