// Antialiased, rounded and stroked rectangles and the nine-part image.

#include "ogl/shape.h"

#include "geometry/transform-measure.h"
#include "ogl/context.h"

#include <algorithm>
#include <cstring>

namespace TN {
namespace OGL {

namespace {

// Texcoords across an edge image along one axis. Start and end lie on the outer edges of the ramp,
// and middle is the point of full coverage used for everything inside.
struct ShapeRange {
    float start, end, middle;
};

ShapeRange shape_range(const float range[2])
{
    // For example, a range of -1 to 1 gives a middle of 0.
    return {range[0], range[1], range[0] + (range[1] - range[0]) * 0.5f};
}

bool shape_wants_antialias(const QuadDesc &desc)
{
    // Both are needed: the request for antialiasing and at least one masked side. With no side
    // masked there is no ramp to draw, and callers take the plain path.
    return desc.edge_mask != 0 && (desc.antialias & QuadDesc::kAntialias) != 0;
}

// Edge insets with the sides of no ramp trimmed, where vertex colours do not follow the lines.
void shape_ring_lines(Context *c, const QuadDesc &desc, float x[4], float y[4], float *area)
{
    // The area goes back to the caller, which compares it with _solid_threshold to choose how the
    // interior is drawn.
    edge_insets(desc, x, y, area);
    const bool gradient = c->_gstate != nullptr && c->_gstate->gradient != nullptr;
    if (!gradient && desc.vertex_callback == nullptr)
        trim_hard_sides(desc.edge_mask, x, y);
}

// Edge texcoords of four lines of one axis: start or end on the masked outer lines, middle elsewhere.
void shape_edge_texcoords(const ShapeRange &r, bool min_edge, bool max_edge, float t[4])
{
    // With a range of -1 to 1 and only the minimum side masked, t becomes -1, 0, 0, 0: coverage
    // ramps over the first cell and stays full to the far side, which ends hard.
    t[0] = min_edge ? r.start : r.middle;
    t[1] = t[2] = r.middle;
    t[3] = max_edge ? r.end : r.middle;
}

// Texcoords at lines p of an axis, interpolated between ta at p[0] and tb at p[3].
void shape_interpolate(const float p[4], float ta, float tb, float t[4])
{
    const float span = p[3] - p[0];
    for (int i = 0; i < 4; ++i)
        t[i] = span != 0 ? ta + (tb - ta) * (p[i] - p[0]) / span : ta;
}

// The lines of an axis at the radius from each side.
void shape_radius_lines(float origin, float size, float radius, float p[4])
{
    p[0] = origin;
    p[1] = origin + radius;
    p[2] = origin + size - radius;
    p[3] = origin + size;
}

// Undoes a shape's own bindings and puts the colour combiner back. Image drawing lists only unit
// 1, because the image in unit 0 was bound by the caller and stays the caller's.
void shape_finish(Context *c, std::initializer_list<uint32_t> units)
{
    for (uint32_t unit : units)
        c->unbind_unit(unit);
    c->_state->combiner = kCombinerColor;
}

// The colour of a shape without an edge image: the vertex colour when no unit is bound, else the
// colour combiner over unit 0.
void shape_plain_quad(Context *c, const QuadDesc &desc, const float *texcoords)
{
    if (texcoords == nullptr)
        c->_state->combiner = kCombinerColor;
    else
        set_color_combiner(c);
    draw_quad(c, texcoords, desc);
    c->_state->combiner = kCombinerColor;
}

// Binds the circle (else the square) edge image to unit 0 under the colour combiner. Where that
// combiner cannot draw, unbinds it and fills the rectangle without it instead: false, nothing left.
bool shape_bind_color_edge(Context *c, const QuadDesc &desc, bool circle, float range[2])
{
    // The image is bound and the combiner set before can_draw_combiner is asked, as that call
    // takes no arguments and answers for the current state.
    if (circle)
        c->bind_circle_image(0, range);
    else
        c->bind_square_image(0, range);
    set_color_combiner(c);
    if (c->can_draw_combiner())
        return true;
    c->unbind_unit(0);
    // fill_rect_aa makes its own try with the square image and ends in a plain quad if that cannot
    // be drawn either. The shape is then complete, so a caller that gets false must return without
    // drawing more.
    fill_rect_aa(c, desc);
    return false;
}

// The lines of a rounded rectangle's corners on both axes, cells of no size collapsed in the
// texcoords of the given units.
void shape_rounded_lines(const FloatRect &r, float radius, float x[4], float y[4], float (*u)[4], float (*v)[4],
                         uint32_t units)
{
    // Both axes use the same radius. The units argument says how many rows of u and v are adjusted
    // along with the lines, so every texcoord set handed to the grid must be counted in it.
    shape_radius_lines(r.x, r.width, radius, x);
    shape_radius_lines(r.y, r.height, radius, y);
    collapse_span(x, u, units);
    collapse_span(y, v, units);
}

} // namespace

void fill_rect_aa(Context *c, const QuadDesc &desc)
{
    const FloatRect &r = *desc.rect;
    // The negated comparison also turns away a size that is not a number, along with zero and
    // negative sizes.
    if (!(r.width > 0 && r.height > 0))
        return;
    float range[2];
    if (shape_wants_antialias(desc)) {
        c->bind_square_image(0, range);
        set_color_combiner(c);
        if (c->can_draw_combiner()) {
            float x[4], y[4], area, u[4], v[4];
            shape_ring_lines(c, desc, x, y, &area);
            const ShapeRange e = shape_range(range);
            shape_edge_texcoords(e, desc.edge_mask & QuadDesc::kEdgeMinX, desc.edge_mask & QuadDesc::kEdgeMaxX, u);
            shape_edge_texcoords(e, desc.edge_mask & QuadDesc::kEdgeMinY, desc.edge_mask & QuadDesc::kEdgeMaxY, v);
            // The centre cell has the middle texcoord at all its corners, so the edge image adds
            // nothing there. From the threshold area up, it is drawn with the vertex colour alone.
            draw_grid4(c, desc, x, y, u, v, nullptr, nullptr,
                       area >= c->_solid_threshold ? kPassInteriorVertexColor : 0);
            shape_finish(c, {0});
            return;
        }
        // The square image must leave unit 0 before the fallback, which draws without texcoords.
        c->unbind_unit(0);
    }
    shape_plain_quad(c, desc, nullptr);
}

void draw_image_rect_aa(Context *c, const QuadDesc &desc, const float texcoords[4])
{
    const FloatRect &r = *desc.rect;
    if (!(r.width > 0 && r.height > 0))
        return;
    float range[2];
    if (shape_wants_antialias(desc)) {
        // Unit 0 already carries the image, so the edge goes to unit 1, and the mask combiner
        // multiplies the image by the edge's alpha.
        c->bind_square_image(1, range);
        c->_state->combiner = kCombinerMask;
        if (c->can_draw_combiner()) {
            float x[4], y[4], area, u0[4], v0[4], u1[4], v1[4];
            shape_ring_lines(c, desc, x, y, &area);
            // The image is sampled along the same lines that cut the ramps, so adding the inset
            // lines does not stretch it.
            shape_interpolate(x, texcoords[0], texcoords[2], u0);
            shape_interpolate(y, texcoords[1], texcoords[3], v0);
            const ShapeRange e = shape_range(range);
            shape_edge_texcoords(e, desc.edge_mask & QuadDesc::kEdgeMinX, desc.edge_mask & QuadDesc::kEdgeMaxX, u1);
            shape_edge_texcoords(e, desc.edge_mask & QuadDesc::kEdgeMinY, desc.edge_mask & QuadDesc::kEdgeMaxY, v1);
            // The large interior drops the edge mask but still needs the image of unit 0, hence
            // the colour flag here and not the vertex-colour one.
            draw_grid4(c, desc, x, y, u0, v0, u1, v1, area >= c->_solid_threshold ? kPassInteriorColor : 0);
            shape_finish(c, {1});
            return;
        }
        c->unbind_unit(1);
    }
    // Without a usable mask the image is still drawn, over the whole rectangle with hard edges.
    shape_plain_quad(c, desc, texcoords);
}

void fill_rounded_rect(Context *c, const QuadDesc &desc, float radius)
{
    const FloatRect &r = *desc.rect;
    if (!(r.width > 0 && r.height > 0))
        return;
    // A radius under one unit is drawn with square corners.
    if (radius < 1) {
        fill_rect_aa(c, desc);
        return;
    }
    float range[2];
    if (!shape_bind_color_edge(c, desc, true, range))
        return;
    const ShapeRange e = shape_range(range);
    // Each corner cell runs from an outer value to the middle and so shows one quarter of the
    // circle. Side cells hold one coordinate at the middle and stretch the circle's ramp along the
    // straight edge.
    float x[4], y[4], u[1][4] = {{e.start, e.middle, e.middle, e.end}}, v[1][4] = {{e.start, e.middle, e.middle, e.end}};
    shape_rounded_lines(r, radius, x, y, u, v, 1);
    // The centre cell lies wholly inside the circle image (coverage 255): a large one is drawn with
    // the vertex colour alone, which gives the same pixels without the edge image.
    float area;
    float ix[4], iy[4];
    // Only the area is wanted; the inset lines are dropped because the grid here is cut at the
    // radius.
    edge_insets(desc, ix, iy, &area);
    // The solid interior also needs a centre cell with some size. A width of 20 with a radius of
    // 10 puts both inner lines at 10, and there is no centre to draw apart.
    draw_grid4(c, desc, x, y, u[0], v[0], nullptr, nullptr,
               area >= c->_solid_threshold && x[1] < x[2] && y[1] < y[2] ? kPassInteriorVertexColor : 0);
    shape_finish(c, {0});
}

void draw_image_rounded_rect(Context *c, const float texcoords[4], const QuadDesc &desc, float radius)
{
    const FloatRect &r = *desc.rect;
    if (!(r.width > 0 && r.height > 0))
        return;
    if (radius >= 1) {
        float range[2];
        c->bind_circle_image(1, range);
        c->_state->combiner = kCombinerMask;
        if (c->can_draw_combiner()) {
            const ShapeRange e = shape_range(range);
            // The image must be cut where the corners are. With a width of 100, a radius of 20 and
            // texcoords 0 to 1, the inner lines sample 0.2 and 0.8. The span keeps its sign, so a
            // mirrored image from 1 to 0 gives 0.8 and 0.2.
            const float fx = radius / r.width, fy = radius / r.height;
            const float tx = texcoords[2] - texcoords[0], ty = texcoords[3] - texcoords[1];
            float x[4], y[4];
            float u[2][4] = {{texcoords[0], texcoords[0] + tx * fx, texcoords[2] - tx * fx, texcoords[2]},
                             {e.start, e.middle, e.middle, e.end}};
            float v[2][4] = {{texcoords[1], texcoords[1] + ty * fy, texcoords[3] - ty * fy, texcoords[3]},
                             {e.start, e.middle, e.middle, e.end}};
            // Two units, so that a collapsed cell changes the image row and the circle row
            // together.
            shape_rounded_lines(r, radius, x, y, u, v, 2);
            draw_grid4(c, desc, x, y, u[0], v[0], u[1], v[1], 0);
            shape_finish(c, {1});
            return;
        }
        c->unbind_unit(1);
    }
    // Reached by a small radius and by a mask that cannot be drawn; both give the image square
    // corners.
    draw_image_rect_aa(c, desc, texcoords);
}

void stroke_rect(Context *c, const QuadDesc &desc, float width)
{
    const FloatRect &r = *desc.rect;
    if (!(r.width > 0 && r.height > 0))
        return;
    // A stroke with next to no width, or one wider than half the shorter side, fills the
    // rectangle. At 40 by 20, a width of 10 is still drawn as a ring and 10.5 is filled.
    if (width <= 0.001f || width > std::min(r.width, r.height) / 2) {
        fill_rect_aa(c, desc);
        return;
    }
    float range[2];
    if (!shape_bind_color_edge(c, desc, false, range))
        return;
    const ShapeRange e = shape_range(range);
    const uint32_t mask = desc.edge_mask;
    const float x[4] = {r.x, r.x + width, r.x + r.width - width, r.x + r.width};
    const float y[4] = {r.y, r.y + width, r.y + r.height - width, r.y + r.height};
    const float u0[4] = {(mask & QuadDesc::kEdgeMinX) ? e.start : e.middle, e.middle, e.middle,
                         (mask & QuadDesc::kEdgeMaxX) ? e.end : e.middle};
    const float v0[4] = {(mask & QuadDesc::kEdgeMinY) ? e.start : e.middle, e.middle, e.middle,
                         (mask & QuadDesc::kEdgeMaxY) ? e.end : e.middle};
    // The second set ramps the stroke's inner edge as well. With a range of -1 to 1, the left band
    // runs from -1 through 0 to 1, so coverage rises at the outer line and falls at the inner one.
    // If the left side is not masked the band starts at 0, and only its inner edge is soft.
    const float u1[4] = {u0[0], e.end, e.start, u0[3]};
    const float v1[4] = {v0[0], e.end, e.start, v0[3]};
    draw_square_ring(c, desc, x, y, u0, v0, u1, v1);
    shape_finish(c, {0});
}

void stroke_rounded_rect(Context *c, const QuadDesc &desc, float radius, float width)
{
    const FloatRect &r = *desc.rect;
    if (!(r.width > 0 && r.height > 0))
        return;
    if (radius < 1.001f) {
        stroke_rect(c, desc, width);
        return;
    }
    // Unlike stroke_rect, a width of exactly half a side already fills here, so past this test the
    // hole has some size on both axes.
    if (width <= 0.001f || 2 * width >= r.width || 2 * width >= r.height) {
        fill_rounded_rect(c, desc, radius);
        return;
    }
    float range[2];
    if (!shape_bind_color_edge(c, desc, true, range))
        return;
    const ShapeRange e = shape_range(range);
    // The radius of the hole's corners. Above zero they are round, below zero the stroke is wider
    // than the radius and they are square, and close to zero the radius lines and the stroke lines
    // coincide.
    const float d = radius - width;
    if (d > 0.01f) {
        c->bind_circle_image(1, range);
        // Unit 0 holds the outer circle and unit 1 the inner one, whose coverage is subtracted:
        // colour x s0 x (1 - s1.alpha).
        c->_state->combiner = kCombinerInverseMask;
        if (!c->can_draw_combiner()) {
            // Both circles are released before the fallback, which binds its own image to unit 0.
            shape_finish(c, {1, 0});
            fill_rect_aa(c, desc);
            return;
        }
        // Stretches unit 1's texcoords so that the smaller circle fits the same cells. A radius of
        // 20 and a width of 10 give d = 10 and k = -0.5; over a range of -1 to 1, outer_min is -2.
        // From -2 at the outer line to 0 at the radius line, the value -1, where the inner circle
        // starts, falls 10 units in, at the stroke's inner edge.
        const float k = 1 - (radius / d * 0.5f + 0.5f);
        const float outer_min = e.start + (e.end - e.start) * k, outer_max = e.end - (e.end - e.start) * k;
        float x[4], y[4];
        float u[2][4] = {{e.start, e.middle, e.middle, e.end}, {outer_min, e.middle, e.middle, outer_max}};
        float v[2][4] = {{e.start, e.middle, e.middle, e.end}, {outer_min, e.middle, e.middle, outer_max}};
        shape_rounded_lines(r, radius, x, y, u, v, 2);
        // The centre cell is the hole, so it is left out.
        draw_grid4(c, desc, x, y, u[0], v[0], u[1], v[1], kPassNoInterior);
        shape_finish(c, {1, 0});
    } else if (d < -0.01f) {
        // Six lines per axis, as the outer corner ends at the radius and the stroke ends further
        // in. A size of 100, a radius of 5 and a width of 10 give 0, 5, 10, 90, 95, 100.
        const float x[6] = {r.x, r.x + radius, r.x + width, r.x + r.width - width, r.x + r.width - radius, r.x + r.width};
        const float y[6] = {r.y, r.y + radius, r.y + width, r.y + r.height - width, r.y + r.height - radius,
                            r.y + r.height};
        const float t0[6] = {e.start, e.middle, e.middle, e.middle, e.middle, e.end};
        // The hole's ramp: from the radius line to the stroke's inner line the texcoord goes from
        // middle to end, then starts again at the far side. The outer set t0 stays at the middle
        // over those lines.
        const float t1[6] = {e.start, e.middle, e.end, e.start, e.middle, e.end};
        draw_grid6_ring(c, desc, x, y, t0, t0, t1, t1);
        shape_finish(c, {0});
    } else {
        // Radius and width differ by at most 0.01 here, so one inner line per side serves both and
        // four lines are enough.
        float x[4], y[4];
        shape_radius_lines(r.x, r.width, radius, x);
        shape_radius_lines(r.y, r.height, radius, y);
        const float t0[4] = {e.start, e.middle, e.middle, e.end};
        const float t1[4] = {e.start, e.end, e.start, e.end};
        draw_square_ring(c, desc, x, y, t0, t0, t1, t1);
        shape_finish(c, {0});
    }
}

namespace {

// One axis of a nine-part image: its lines, image texcoords and edge texcoords; returns the cells.
uint32_t shape_nine_axis(float a, float b, float c0, float d0, float t0, float t1, float f0, float f1, bool aa,
                         float pixel, const ShapeRange &edge, bool min_edge, bool max_edge, float *lines,
                         float *tex, float *edge_tex)
{
    // The centre's lines are clamped to the rectangle. Their texcoords come from the fractions
    // instead, so the image's fixed parts keep their share of the image whatever size they are
    // drawn at.
    float p = std::max(a, std::min(c0, b)), q = std::max(a, std::min(d0, b));
    const float tp = t0 + (t1 - t0) * f0, tq = t0 + (t1 - t0) * f1;
    // A centre turned inside out, as when the rectangle is smaller than the two fixed parts,
    // becomes a single line halfway: 8 and 4 both become 6, and the middle cell has no width.
    if (q < p)
        p = q = (p + q) / 2;
    // Tested on the unclamped centre. An axis that lies wholly in the centre has no fixed parts
    // and is drawn as one stretch over the full texcoord range.
    const bool inside = a >= c0 && b <= d0;
    uint32_t count;
    // Without antialiasing edge_tex is left unwritten, so the caller must not pass it on to be
    // drawn.
    if (!aa) {
        if (inside) {
            const float l[2] = {a, b}, t[2] = {t0, t1};
            std::copy(l, l + 2, lines);
            std::copy(t, t + 2, tex);
            count = 2;
        } else {
            const float l[4] = {a, p, q, b}, t[4] = {t0, tp, tq, t1};
            std::copy(l, l + 4, lines);
            std::copy(t, t + 4, tex);
            count = 4;
        }
    } else {
        // The ramp is two target pixels wide, measured in layer units: at a scale of 2 a pixel is
        // 0.5 and e is 1. Half the length is the cap, so a length of 3 with a pixel of 1 gives
        // 1.5.
        const float e = std::min(2 * pixel, (b - a) / 2);
        if (inside) {
            float l[4] = {a, a + e, b - e, b};
            // At that cap the two inset lines should meet, and rounding can leave them crossed;
            // their mean keeps the lines in order.
            if (l[2] < l[1])
                l[1] = l[2] = (l[1] + l[2]) / 2;
            std::copy(l, l + 4, lines);
            shape_interpolate(l, t0, t1, tex);
            count = 4;
        } else {
            float l[6] = {a, a + e, p, q, b - e, b};
            // The two zeros are filled in below, once it is known where the inset lines fall.
            float t[6] = {t0, 0, tp, tq, 0, t1};
            // An inset line that passes its split line lies on it (this also keeps p = a from
            // dividing by zero).
            if (a + e >= p) {
                l[1] = p;
                t[1] = tp;
            } else {
                // The texcoord at the inset, along the first fixed part. With a = 0, p = 10, e = 2
                // and texcoords 0 to 0.25, it is 0.05.
                t[1] = t0 + (tp - t0) * e / (p - a);
            }
            if (b - e <= q) {
                l[4] = q;
                t[4] = tq;
            } else {
                // The same from the far end, walking back from t1 towards tq.
                t[4] = t1 + (tq - t1) * e / (b - q);
            }
            std::copy(l, l + 6, lines);
            std::copy(t, t + 6, tex);
            count = 6;
        }
        // Each line starts at full coverage, then a masked side lowers its outermost line, so the
        // ramp lies wholly in the first or last cell.
        for (uint32_t i = 0; i < count; ++i)
            edge_tex[i] = edge.middle;
        if (min_edge)
            edge_tex[0] = edge.start;
        if (max_edge)
            edge_tex[count - 1] = edge.end;
    }
    // Cells, one fewer than the lines: 1 or 3 without antialiasing, 3 or 5 with it. Callers size
    // their arrays for six lines.
    return count - 1;
}

// Texcoords t of one unit spanning a0-a1 mapped onto another unit spanning b0-b1.
void shape_follow_texcoords(const float *t, uint32_t count, float a0, float a1, float b0, float b1, float *out)
{
    // A texcoord of 0.25 in 0 to 1, mapped onto 0.5 to 1, gives 0.625. A source span of no length
    // gives b0.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = a1 != a0 ? b0 + (b1 - b0) * (t[i] - a0) / (a1 - a0) : b0;
}

} // namespace

void draw_image_grid_aa(Context *c, const QuadDesc &desc, const float texcoords[4], const float centre[4],
                        const float fractions[4])
{
    const FloatRect &r = *desc.rect;
    if (!(r.width > 0 && r.height > 0))
        return;
    // A valid range even when no edge image gets bound, since shape_range reads it either way.
    float range[2] = {-1, 1};
    bool aa = shape_wants_antialias(desc);
    if (aa) {
        c->bind_square_image(1, range);
        c->_state->combiner = kCombinerMask;
        if (!c->can_draw_combiner()) {
            c->unbind_unit(1);
            // Only the soft edge is given up. The nine parts are still drawn, and the cleared flag
            // steers every later choice.
            aa = false;
        }
    }
    if (!aa)
        set_color_combiner(c);
    float x_lines[4], y_lines[4], area;
    edge_insets(desc, x_lines, y_lines, &area);
    // The size of one target pixel in layer units on each axis, which sets the ramp width. A pure
    // translation leaves it at 1.
    float pw = 1, ph = 1;
    if (!desc.translation_only)
        transform_get_inverse_scale(*desc.transform, &pw, &ph);
    const ShapeRange e = shape_range(range);
    float x[6], y[6], u0[6], v0[6], u1[6], v1[6];
    const uint32_t mask = desc.edge_mask;
    const uint32_t a = shape_nine_axis(r.x, r.x + r.width, centre[0], centre[2], texcoords[0], texcoords[2],
                                       fractions[0], fractions[2], aa, pw, e, mask & QuadDesc::kEdgeMinX,
                                       mask & QuadDesc::kEdgeMaxX, x, u0, u1);
    const uint32_t b = shape_nine_axis(r.y, r.y + r.height, centre[1], centre[3], texcoords[1], texcoords[3],
                                       fractions[1], fractions[3], aa, ph, e, mask & QuadDesc::kEdgeMinY,
                                       mask & QuadDesc::kEdgeMaxY, y, v0, v1);
    // The edge texcoords go along only when shape_nine_axis has written them.
    draw_grid(c, desc, a, b, x, y, u0, v0, aa ? u1 : nullptr, aa ? v1 : nullptr,
              aa && area >= c->_solid_threshold ? kPassInteriorColor : 0);
    if (aa)
        shape_finish(c, {1});
    else
        c->_state->combiner = kCombinerColor;
}

// Draws two images over the same rectangle. It binds nothing and sets no combiner, so the caller
// must have both units and the combiner ready, and they are left as they were set.
void draw_image_pair(Context *c, const QuadDesc &desc, const float texcoords0[4], const float texcoords1[4],
                     const float *centre, const float fractions[4])
{
    const FloatRect &r = *desc.rect;
    if (!(r.width > 0 && r.height > 0))
        return;
    QuadDesc plain = desc;
    // Both texcoord sets that draw_grid takes are used by the images, which leaves none for an
    // edge ramp. The caller's description is not changed, as this is a copy.
    plain.antialias = 0;
    // With no centre there are no fixed parts, and one quad carries both images.
    if (centre == nullptr) {
        draw_quad(c, texcoords0, plain, texcoords1);
        return;
    }
    const float whole[2] = {-1, 1};
    const ShapeRange unused = shape_range(whole);   // edge texcoords, not drawn without antialiasing
    float x[6], y[6], u0[6], v0[6], u1[6], v1[6], edge[6];
    const uint32_t a = shape_nine_axis(r.x, r.x + r.width, centre[0], centre[2], texcoords0[0], texcoords0[2],
                                       fractions[0], fractions[2], false, 1, unused, false, false, x, u0, edge);
    const uint32_t b = shape_nine_axis(r.y, r.y + r.height, centre[1], centre[3], texcoords0[1], texcoords0[3],
                                       fractions[1], fractions[3], false, 1, unused, false, false, y, v0, edge);
    // Unit 1 covers the same image places: its texcoords follow unit 0's along each axis.
    shape_follow_texcoords(u0, a + 1, texcoords0[0], texcoords0[2], texcoords1[0], texcoords1[2], u1);
    // The count is b + 1 because the helper works on lines, while b counts cells.
    shape_follow_texcoords(v0, b + 1, texcoords0[1], texcoords0[3], texcoords1[1], texcoords1[3], v1);
    draw_grid(c, plain, a, b, x, y, u0, v0, u1, v1, 0);
}

} // namespace OGL
} // namespace TN
