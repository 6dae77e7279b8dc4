// Cutting primitives against user clip planes (masks under a 3-D transform): each primitive becomes a
// convex polygon clipped plane by plane, then a fan of triangles.

#include "ogl/context.h"

#include "x-assert.h"

#include <cmath>
#include <cstring>

namespace TN {
namespace OGL {

namespace {

constexpr const char *kClipPlanesUnit = "..\\Vellant\\ogl-context";
constexpr uint32_t kClipPlaneOutputVertices = 256;

struct ClipPlanePrimitive {
    uint32_t size;      // vertices per primitive
    uint32_t step;      // elements to the next primitive
};

// The type indexes the table directly, and a type past its end is refused. A step smaller than the
// size makes neighbours share vertices: {3, 1} takes elements 0-2, then 1-3.
bool clip_plane_primitive_shape(uint32_t type, ClipPlanePrimitive *shape)
{
    static constexpr ClipPlanePrimitive kShapes[] = {{4, 4}, {3, 3}, {3, 1}};
    if (type >= sizeof(kShapes) / sizeof(kShapes[0]))
        return false;
    *shape = kShapes[type];
    return true;
}

float clip_plane_distance(const Vertex &v, const ClipPlane &plane)
{
    // Zero or more counts as inside. The constant term is scaled by w because positions are still
    // homogeneous here, and z plays no part.
    return plane.a * v.x + plane.b * v.y + plane.d * v.w;
}

void clip_plane_store_distance(Vertex *v, float distance)
{
    // The float's bits travel in the spare field, so each vertex carries its distance to the plane
    // being cut. The value holds for that plane only and is rewritten before the next cut.
    std::memcpy(&v->spare, &distance, sizeof(float));
}

float clip_plane_stored_distance(const Vertex &v)
{
    float distance;
    std::memcpy(&distance, &v.spare, sizeof(float));
    return distance;
}

Vertex clip_plane_intersect(const Vertex &a, const Vertex &b, float t, const ClipPlane &plane)
{
    Vertex v;
    // Walks ten floats upward from x, so it depends on the order and packing of the Vertex fields.
    const float *pa = &a.x, *pb = &b.x;
    float *pv = &v.x;
    for (int i = 0; i < 10; ++i)    // position and the three texcoord pairs
        pv[i] = pa[i] + (pb[i] - pa[i]) * t;
    // Colours are blended per byte in 256ths: t = 0.5 gives f = 128, and a channel going from 0 to
    // 255 becomes 255 x 128 >> 8 = 127.
    const int32_t f = int32_t(std::floor(t * 256 + 0.5f));
    uint32_t color = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t c0 = int32_t((a.color >> shift) & 0xff), c1 = int32_t((b.color >> shift) & 0xff);
        color |= uint32_t((c0 + (((c1 - c0) * f) >> 8)) & 0xff) << shift;
    }
    v.color = color;
    clip_plane_store_distance(&v, clip_plane_distance(v, plane));
    return v;
}

// Clips the n vertices of in against plane into out (room for n + 1). Returns the new count; 0 when
// the polygon is dropped.
uint32_t clip_plane_cut(const Vertex *in, uint32_t n, const ClipPlane &plane, Vertex *out)
{
    uint32_t count = 0, entering = 0;
    // Starting from the last vertex makes the closing edge the first one tested.
    const Vertex *prev = &in[n - 1];
    for (uint32_t i = 0; i < n; ++i) {
        const Vertex *cur = &in[i];
        const float dp = clip_plane_stored_distance(*prev), dc = clip_plane_stored_distance(*cur);
        const bool prev_in = dp >= 0, cur_in = dc >= 0;
        if (prev_in && !cur_in) {
            // Distances 3 and -1 give t = 3 / 4, measured from prev. The signs differ on a
            // crossing edge, so the divisor cannot be zero.
            out[count++] = clip_plane_intersect(*prev, *cur, dp / (dp - dc), plane);
        } else if (prev_in && cur_in) {
            out[count++] = *cur;
        } else if (!prev_in && cur_in) {
            // A convex outline enters the inside of a plane at most once, so a second entry drops
            // the whole polygon. This also keeps the output within n + 1: at least one vertex is
            // outside, and one exit and one entry add two points.
            if (++entering == 2)
                return 0;
            out[count++] = clip_plane_intersect(*prev, *cur, dp / (dp - dc), plane);
            out[count++] = *cur;
        }
        X_ASSERT(count <= n + 1, kClipPlanesUnit, 0);
        prev = cur;
    }
    return count;
}

} // namespace

// Without planes the call passes straight to draw_primitives. Otherwise each primitive is copied
// out, transformed, cut by the planes in list order and appended as triangles to a batch, which is
// drawn when full and once more at the end. An unknown type draws nothing.
void Context::draw_clipped_primitives(uint32_t type, uint32_t count, const uint16_t *indices,
                                      const Vertex *vertices, uint32_t first, uint32_t vertex_count,
                                      const ClipPlane *planes)
{
    if (planes == nullptr) {
        draw_primitives(type, count, indices, vertices, first, vertex_count);
        return;
    }
    ClipPlanePrimitive shape;
    if (!clip_plane_primitive_shape(type, &shape))
        return;

    // The model transform is applied here, so the back end must not apply it again.
    const TNTransform3D *transform = _model_transform;
    // Read before the flag is cleared below, as it is needed for transform_vertex and for
    // restoring the flag at the end.
    const bool translation = (_primitive_flags & kPrimitiveTranslation) != 0;
    if (transform != nullptr) {
        ++_shader_generation;
        _model_transform = nullptr;
        _primitive_flags &= ~kPrimitiveTranslation;
    }

    uint32_t plane_count = 0;
    for (const ClipPlane *p = planes; p != nullptr; p = p->next)
        ++plane_count;
    // Each plane adds at most one vertex, so a quad against three planes needs room for 7. The
    // block holds two such polygons, one read while the other is written.
    const uint32_t room = shape.size + plane_count;
    const size_t polygon_bytes = 2 * size_t(room) * sizeof(Vertex);
    auto *polygons = static_cast<Vertex *>(x_alloc(polygon_bytes));
    const size_t output_bytes = kClipPlaneOutputVertices * sizeof(Vertex);
    auto *output = static_cast<Vertex *>(x_alloc(output_bytes));
    uint32_t used = 0;

    // Leftover elements that do not fill a primitive are ignored: 10 elements of quads give two
    // quads.
    for (uint32_t e = 0; e + shape.size <= count; e += shape.step) {
        Vertex *polygon = polygons, *spare = polygons + room;
        uint32_t n = shape.size;
        for (uint32_t k = 0; k < n; ++k) {
            // first counts in the index list when there is one, otherwise directly in the
            // vertices.
            const uint32_t element = first + e + k;
            const uint32_t index = indices != nullptr ? indices[element] : element;
            X_ASSERT(index < vertex_count, kClipPlanesUnit, 0);
            // Works on a copy, since the transform and the stored distances would otherwise alter
            // the caller's vertices.
            polygon[k] = vertices[index];
            if (transform != nullptr)
                transform_vertex(&polygon[k], *transform, translation);
        }
        for (const ClipPlane *plane = planes; plane != nullptr && n >= 3; plane = plane->next) {
            // Wholly outside drops the primitive, wholly inside leaves it as it is, and only a
            // mixed polygon is cut.
            bool any_in = false, any_out = false;
            for (uint32_t k = 0; k < n; ++k) {
                const float d = clip_plane_distance(polygon[k], *plane);
                clip_plane_store_distance(&polygon[k], d);
                (d < 0 ? any_out : any_in) = true;
            }
            if (!any_in) {
                n = 0;
                break;
            }
            if (!any_out)
                continue;
            // The cut lands in spare, so the two pointers swap and polygon again names the current
            // outline. A result of 0 ends the plane loop.
            n = clip_plane_cut(polygon, n, *plane, spare);
            Vertex *t = polygon;
            polygon = spare;
            spare = t;
        }
        if (n < 3)
            continue;
        // The fan turns around the last vertex: five vertices give (0, 1, 4), (1, 2, 4) and (2, 3,
        // 4).
        for (uint32_t m = 0; m + 2 < n; ++m) {
            // Flushes before a triangle would overrun the batch. Since 256 is not a multiple of 3,
            // a full batch is 255 vertices, or 85 triangles.
            if (used + 3 > kClipPlaneOutputVertices) {
                draw_primitives(kPrimitiveTriangles, used, nullptr, output, 0, used);
                used = 0;
            }
            output[used++] = polygon[m];
            output[used++] = polygon[m + 1];
            output[used++] = polygon[n - 1];
        }
    }
    if (used != 0)
        draw_primitives(kPrimitiveTriangles, used, nullptr, output, 0, used);

    x_free(output, output_bytes);
    x_free(polygons, polygon_bytes);
    // Restored only after the last batch is drawn, because the batched vertices are already
    // transformed.
    if (transform != nullptr) {
        ++_shader_generation;
        _model_transform = transform;
        if (translation)
            _primitive_flags |= kPrimitiveTranslation;
    }
}

} // namespace OGL
} // namespace TN
