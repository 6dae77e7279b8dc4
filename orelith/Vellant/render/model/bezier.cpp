#include "render/model/bezier.h"

#include <cmath>

namespace TN {
namespace Render {

namespace {

constexpr int kMaxDepth = 29;

double distance(const CurvePoint &a, const CurvePoint &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    return squared > 0 ? std::sqrt(squared) : 0;
}

CurvePoint mid(const CurvePoint &a, const CurvePoint &b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// A piece of the curve still to measure, with the lengths of its outer legs already known.
struct Piece {
    CurvePoint p[4];
    double first_leg;
    double last_leg;
    double scale;
    int depth;
};

} // namespace

DRPoint bezier_point(const CurvePoint c[4], double t)
{
    const double s = 1 - t;
    const double w0 = s * s * s, w1 = 3 * t * s * s, w2 = 3 * t * t * s, w3 = t * t * t;
    return DRPoint{float(w0 * c[0].x + w1 * c[1].x + w2 * c[2].x + w3 * c[3].x),
                   float(w0 * c[0].y + w1 * c[1].y + w2 * c[2].y + w3 * c[3].y)};
}

double bezier_angle(const CurvePoint c[4], double t)
{
    const double dx = 3 * t * t * (c[3].x - 3 * c[2].x + 3 * c[1].x - c[0].x) +
                      6 * t * (c[0].x - 2 * c[1].x + c[2].x) + 3 * (c[1].x - c[0].x);
    const double dy = 3 * t * t * (c[3].y - 3 * c[2].y + 3 * c[1].y - c[0].y) +
                      6 * t * (c[0].y - 2 * c[1].y + c[2].y) + 3 * (c[1].y - c[0].y);
    return std::atan2(dy, dx);
}

double bezier_length(const CurvePoint c[4], double tolerance)
{
    // Right halves wait here while their left halves are measured; a piece at depth d has at most
    // d of them above it.
    Piece stack[kMaxDepth];
    int waiting = 0;
    Piece piece = {{c[0], c[1], c[2], c[3]}, distance(c[0], c[1]), distance(c[2], c[3]), 1, 0};
    double length = 0;
    for (;;) {
        const CurvePoint *p = piece.p;
        const double polygon = piece.first_leg + distance(p[1], p[2]) + piece.last_leg;
        const double chord = distance(p[0], p[3]);
        // Written so that a difference that is not a number ends the piece.
        if (!(polygon - chord > tolerance * piece.scale) || piece.depth == kMaxDepth) {
            length += (chord + polygon) / 2;
            if (waiting == 0)
                return length;
            piece = stack[--waiting];
            continue;
        }
        // de Casteljau at 1/2.
        const CurvePoint l1 = mid(p[0], p[1]), r2 = mid(p[2], p[3]), h = mid(p[1], p[2]);
        const CurvePoint l2 = mid(l1, h), r1 = mid(h, r2), m = mid(l2, r1);
        const double inner_leg = distance(m, r1);   // also |l2 - m|: m halves l2 to r1
        const double scale = piece.scale / 2;
        const int depth = piece.depth + 1;
        stack[waiting++] = Piece{{m, r1, r2, p[3]}, inner_leg, piece.last_leg / 2, scale, depth};
        piece = Piece{{p[0], l1, l2, m}, piece.first_leg / 2, inner_leg, scale, depth};
    }
}

} // namespace Render
} // namespace TN
