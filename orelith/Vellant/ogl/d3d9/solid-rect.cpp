// Two triangles filling an axis-aligned rectangle, as the pixels they cover.

#include "ogl/d3d9/solid-rect.h"

#include <cmath>

namespace TN {
namespace OGL {

namespace dx9_solid_rect_detail {

constexpr uint32_t kRectVertices = 6;
constexpr double kEdgeMargin = 1.0 / 64;

struct Point {
    double x, y;
};

// The window position of a vertex, or false when the matrix rotates or projects or the vertex
// (after the offset) has a w other than 1.
bool window_point(const Vertex &v, const D3DXMATRIX &m, const float offset[4], const D3DVIEWPORT9 &viewport,
                  Point *out)
{
    if (v.w != 1 || offset[3] != 0 || m.m[0][1] != 0 || m.m[1][0] != 0 || m.m[0][3] != 0 || m.m[1][3] != 0 || m.m[2][3] != 0 ||
        m.m[3][3] != 1)
        return false;
    const double x = double(v.x) + offset[0], y = double(v.y) + offset[1], z = double(v.z) + offset[2];
    const double clip_x = x * m.m[0][0] + z * m.m[2][0] + m.m[3][0];
    const double clip_y = y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    out->x = viewport.X + (clip_x + 1) * 0.5 * viewport.Width;
    out->y = viewport.Y + (1 - clip_y) * 0.5 * viewport.Height;
    return true;
}

// The first pixel centre at or after an edge, or false when the edge is too near a centre.
bool first_centre(double edge, long *centre)
{
    const double c = std::ceil(edge);
    if (c - edge < kEdgeMargin || edge - (c - 1) < kEdgeMargin || std::fabs(edge) > 1e9)
        return false;
    *centre = long(c);
    return true;
}

} // namespace dx9_solid_rect_detail

bool dx9_solid_rect(const Vertex *vertices, const uint16_t *indices, uint32_t first, uint32_t count,
                    const D3DXMATRIX &matrix, const float offset[4], const D3DVIEWPORT9 &viewport, D3DRECT *rect)
{
    using namespace dx9_solid_rect_detail;
    if (count != kRectVertices)
        return false;
    Point p[kRectVertices];
    for (uint32_t i = 0; i < kRectVertices; ++i) {
        const uint32_t index = indices ? indices[first + i] : first + i;
        if (!window_point(vertices[index], matrix, offset, viewport, &p[i]))
            return false;
    }
    double left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
    for (const Point &q : p) {
        left = std::fmin(left, q.x);
        right = std::fmax(right, q.x);
        top = std::fmin(top, q.y);
        bottom = std::fmax(bottom, q.y);
    }
    if (!(right > left && bottom > top))
        return false;
    // Each triangle takes three distinct corners; the two leave out opposite corners, so they
    // meet along one diagonal and cover the rectangle once.
    int left_out[2];
    for (int t = 0; t < 2; ++t) {
        int seen = 0;
        for (int i = 0; i < 3; ++i) {
            const Point &q = p[t * 3 + i];
            const bool at_left = q.x == left, at_right = q.x == right, at_top = q.y == top, at_bottom = q.y == bottom;
            if (!(at_left || at_right) || !(at_top || at_bottom))
                return false;
            seen |= 1 << ((at_right ? 1 : 0) | (at_bottom ? 2 : 0));
        }
        if (__builtin_popcount(unsigned(seen)) != 3)
            return false;
        left_out[t] = __builtin_ctz(unsigned(~seen & 15));
    }
    if ((left_out[0] ^ left_out[1]) != 3)
        return false;
    long x1, y1, x2, y2;
    if (!first_centre(left, &x1) || !first_centre(right, &x2) || !first_centre(top, &y1) ||
        !first_centre(bottom, &y2))
        return false;
    *rect = {x1, y1, x2, y2};
    return true;
}

} // namespace OGL
} // namespace TN
