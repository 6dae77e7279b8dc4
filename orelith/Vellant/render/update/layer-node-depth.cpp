// A node's polygon in its parent's space and the depth range the depth sort and the renderer read.

#include "render/update/layer-node.h"

#include "render/animation/scratch.h"
#include "render/layers/layer.h"

#include <cmath>

namespace TN {
namespace Render {

namespace {

// Vertices with w below this lie behind (or too close to) the eye.
constexpr double kNodeDepthNearW = 0.0001;

// A vertex in homogeneous coordinates. The division by w waits until all clipping is done, since
// dividing a vertex at or behind the eye would throw it to infinity or mirror it.
struct NodeDepthVertex {
    double x, y, z, w;
};

// Sutherland-Hodgman against a*x + b*y + c*z + d*w >= 0; a polygon that enters the kept side a
// second time gives the empty polygon. out has room for count + 1 vertices.
uint32_t node_depth_clip(const NodeDepthVertex *in, uint32_t count, const double plane[4], NodeDepthVertex *out)
{
    auto side = [plane](const NodeDepthVertex &v) {
        return plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3] * v.w;
    };
    uint32_t n = 0, entries = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Each step handles the edge from the previous vertex a to b; for i = 0 the modulo wraps
        // to the last vertex, closing the polygon (count 4 gives index 3).
        const NodeDepthVertex &a = in[(i + count - 1) % count], &b = in[i];
        const double sa = side(a), sb = side(b);
        if ((sa >= 0) != (sb >= 0)) {
            // The signs differ here, so sa - sb cannot be zero. With sa = 3 and sb = -1, f is
            // 0.75: the crossing lies three quarters of the way from a to b. It is written before
            // b, which keeps the vertices in order round the polygon.
            const double f = sa / (sa - sb);
            out[n++] = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
            // A convex polygon enters the kept side at most once, so a second entry means the
            // input was not convex and the result is given up.
            if (sb >= 0 && ++entries > 1)
                return 0;
        }
        if (sb >= 0)
            out[n++] = b;
    }
    return n;
}

} // namespace

uint32_t LayerNode::projected_polygon(double *x, double *y, double *z, uint32_t capacity) const
{
    // Without a layer the four corners coincide at one point, which still counts as four vertices.
    const DRRect b = layer ? layer->get_bounds() : DRRect{{0, 0}, {0, 0}};
    const double xs[4] = {b.origin.x, b.origin.x + b.size.width, b.origin.x + b.size.width, b.origin.x};
    const double ys[4] = {b.origin.y, b.origin.y, b.origin.y + b.size.height, b.origin.y + b.size.height};
    // Cutting a convex polygon with one plane adds at most one vertex: four corners, one for the
    // near cut and one for each clip plane. Two clip planes need room for 7.
    const uint32_t room = 4 + clip_plane_count() + 1;
    // One allocation holds two buffers of room vertices, the source a and the target c, swapped
    // after each clip. The size is counted in floats: a vertex of four doubles takes 8, so room 5
    // asks for 80.
    FloatScratch storage(size_t(room) * 2 * sizeof(NodeDepthVertex) / sizeof(float));
    if (!storage.ok())
        return 0;
    NodeDepthVertex *a = reinterpret_cast<NodeDepthVertex *>(storage.data()), *c = a + room;
    bool near = false;
    for (int i = 0; i < 4; ++i) {
        if (transform) {
            const TNTransform3D &m = *transform;
            a[i] = {xs[i] * m.m11 + ys[i] * m.m21 + m.m41, xs[i] * m.m12 + ys[i] * m.m22 + m.m42,
                    xs[i] * m.m13 + ys[i] * m.m23 + m.m43, xs[i] * m.m14 + ys[i] * m.m24 + m.m44};
        } else {
            // A translation leaves w at 1, so such a node never needs the near cut.
            a[i] = {xs[i] + translation[0], ys[i] + translation[1], double(translation[2]), 1};
        }
        near = near || a[i].w < kNodeDepthNearW;
    }
    uint32_t n = 4;
    if (near) {
        const double plane[4] = {0, 0, 0, 1};
        // The clipper tests against zero, so w is lowered by the near limit first and raised again
        // afterwards. A constant shift does not disturb the interpolation along an edge.
        const NodeDepthVertex shifted[4] = {{a[0].x, a[0].y, a[0].z, a[0].w - kNodeDepthNearW},
                                           {a[1].x, a[1].y, a[1].z, a[1].w - kNodeDepthNearW},
                                           {a[2].x, a[2].y, a[2].z, a[2].w - kNodeDepthNearW},
                                           {a[3].x, a[3].y, a[3].z, a[3].w - kNodeDepthNearW}};
        n = node_depth_clip(shifted, 4, plane, c);
        for (uint32_t i = 0; i < n; ++i)
            c[i].w += kNodeDepthNearW;
        std::swap(a, c);
    }
    // The plane is tested on undivided vertices: a·x + b·y + c·z + d·w is the plane's value at the
    // projected point times w, and w is positive after the near cut, so the sign is the same.
    // After each swap a holds the latest polygon.
    for (const ClipPlane *p = clip_planes; p && n >= 3; p = p->next) {
        const double plane[4] = {p->a, p->b, p->c, p->d};
        n = node_depth_clip(a, n, plane, c);
        std::swap(a, c);
    }
    // A polygon that does not fit gives 0 rather than a truncated outline.
    if (n < 3 || n > capacity)
        return 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double f = a[i].w > 0 ? 1 / a[i].w : HUGE_VAL;
        x[i] = a[i].x * f;
        y[i] = a[i].y * f;
        z[i] = a[i].z * f;
    }
    return n;
}

void LayerNode::update_depth_range()
{
    if (!(flags & kDepthStale))
        return;
    // Both flags are cleared before the early returns; kEmptyPolygon is set again only if the
    // polygon proves empty below.
    flags &= ~(kDepthStale | kEmptyPolygon);
    if (!transform) {
        // A translated layer stays parallel to the parent's plane, so its whole polygon has a
        // single depth.
        depth_min = depth_max = translation[2];
        return;
    }
    // Without clip planes and with every corner in front of the eye, the extreme depths lie at the
    // corners, so four divisions replace the general polygon code.
    if (!clip_planes && layer) {
        const DRRect b = layer->get_bounds();
        const float xs[4] = {b.origin.x, b.origin.x + b.size.width, b.origin.x + b.size.width, b.origin.x};
        const float ys[4] = {b.origin.y, b.origin.y, b.origin.y + b.size.height, b.origin.y + b.size.height};
        const TNTransform3D &m = *transform;
        float lo = INFINITY, hi = -INFINITY;
        bool behind = false;
        for (int i = 0; i < 4 && !behind; ++i) {
            float z = xs[i] * m.m13 + ys[i] * m.m23 + m.m43;
            const float w = xs[i] * m.m14 + ys[i] * m.m24 + m.m44;
            // Written as a negation so that a NaN w also leaves the short path. The partial lo and
            // hi are then discarded and the polygon is clipped below.
            if (!(w > 0)) {
                behind = true;
                break;
            }
            if (w != 1)
                z /= w;
            lo = std::fmin(lo, z);
            hi = std::fmax(hi, z);
        }
        if (!behind) {
            depth_min = lo;
            depth_max = hi;
            return;
        }
    }
    const uint32_t capacity = 4 + clip_plane_count() + 1;
    // Three arrays of capacity doubles, each double taking the space of two floats: capacity 5
    // asks for 30 floats, which hold 15 doubles.
    FloatScratch storage(size_t(capacity) * 3 * 2);
    double *x = reinterpret_cast<double *>(storage.data());
    double *y = x + capacity, *z = y + capacity;
    // Failed scratch memory counts as zero vertices and so takes the same path as an empty
    // polygon.
    const uint32_t n = storage.ok() ? projected_polygon(x, y, z, capacity) : 0;
    if (n < 3) {
        flags |= kEmptyPolygon;
        depth_min = depth_max = float(-HUGE_VAL);
        return;
    }
    double lo = z[0], hi = z[0];
    for (uint32_t i = 1; i < n; ++i) {
        lo = std::fmin(lo, z[i]);
        hi = std::fmax(hi, z[i]);
    }
    depth_min = float(lo);
    depth_max = float(hi);
}

} // namespace Render
} // namespace TN
