// Stroking a path into its outline. The outline is a union of small shapes (a quadrilateral for each
// segment, a wedge or disc for each join, a rectangle or disc for each cap), every one wound the same
// way, so that the non-zero winding rule fills their union: exactly the area stroking covers, with no
// need to trace the outer contour through overlaps.
#include "path.h"

#include "dr-guard.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace dr {

namespace {

// A cubic Bezier quarter circle's control distance, for a unit radius.
constexpr double kArcControl = 0.5522847498307936;

struct Vec
{
    double x, y;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
Vec vec(DRPoint p) { return {p.x, p.y}; }
// The unit direction from a to b (a and b differ).
Vec direction(Vec a, Vec b)
{
    const Vec d = b - a;
    return d * (1.0 / std::hypot(d.x, d.y));
}
// The left-hand normal of a unit direction, scaled.
Vec normal(Vec d, double length) { return {-d.y * length, d.x * length}; }

class OutlineBuilder
{
public:
    OutlineBuilder(double width, DRLineCap cap, DRLineJoin join, double miter_limit)
        : _half(width / 2), _cap(cap), _join(join), _miter_limit(miter_limit)
    {
    }

    void add(const Polyline &line);
    const std::vector<PathElement> &elements() const { return _elements; }

private:
    void add_dot(Vec p);
    void add_segment(Vec a, Vec b);
    void add_join(Vec p, Vec in, Vec out);
    void add_cap(Vec end, Vec outward);
    void add_polygon(std::initializer_list<Vec> points);
    void add_disc(Vec centre);
    void push(DRPathElementType type, std::initializer_list<Vec> points);

    double _half;
    DRLineCap _cap;
    DRLineJoin _join;
    double _miter_limit;
    std::vector<PathElement> _elements;
};

void OutlineBuilder::add(const Polyline &line)
{
    const std::vector<DRPoint> &p = line.points;
    const size_t n = p.size();
    if (n == 1) {
        if (line.drawn)
            add_dot(vec(p[0]));
        return;
    }
    const size_t segments = line.closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i)
        add_segment(vec(p[i]), vec(p[(i + 1) % n]));
    // Joins at every inner vertex, and at the start of a closed subpath.
    for (size_t i = line.closed ? 0 : 1; i < (line.closed ? n : n - 1); ++i) {
        const Vec here = vec(p[i]);
        add_join(here, direction(vec(p[(i + n - 1) % n]), here), direction(here, vec(p[(i + 1) % n])));
    }
    if (!line.closed) {
        add_cap(vec(p[0]), direction(vec(p[1]), vec(p[0])));
        add_cap(vec(p[n - 1]), direction(vec(p[n - 2]), vec(p[n - 1])));
    }
}

void OutlineBuilder::add_dot(Vec p)
{
    if (_cap == kDRLineCapRound)
        add_disc(p);
    else if (_cap == kDRLineCapSquare)
        add_polygon({{p.x - _half, p.y - _half}, {p.x + _half, p.y - _half}, {p.x + _half, p.y + _half},
                     {p.x - _half, p.y + _half}});
}

void OutlineBuilder::add_segment(Vec a, Vec b)
{
    const Vec n = normal(direction(a, b), _half);
    add_polygon({a + n, b + n, b - n, a - n});
}

void OutlineBuilder::add_join(Vec p, Vec in, Vec out)
{
    const double turn = cross(in, out), cosine = dot(in, out);
    if (turn == 0 && cosine > 0)
        return; // straight on
    if (_join == kDRLineJoinRound) {
        add_disc(p);
        return;
    }
    // The outer side is the right of a left turn and the left of a right turn.
    const double side = turn > 0 ? -_half : _half;
    const Vec n1 = normal(in, 1), n2 = normal(out, 1);
    const Vec o1 = p + n1 * side, o2 = p + n2 * side;
    // The miter's length over the width is 1 / sin(angle / 2); cairo's test of it against the limit.
    if (_join == kDRLineJoinMiter && 2 <= _miter_limit * _miter_limit * (1 + cosine)) {
        const Vec tip = p + (n1 + n2) * (side / (1 + cosine));
        add_polygon({p, o1, tip, o2});
    } else {
        add_polygon({p, o1, o2});
    }
}

void OutlineBuilder::add_cap(Vec end, Vec outward)
{
    if (_cap == kDRLineCapRound) {
        add_disc(end);
    } else if (_cap == kDRLineCapSquare) {
        const Vec n = normal(outward, _half), beyond = end + outward * _half;
        add_polygon({end + n, beyond + n, beyond - n, end - n});
    }
}

// A closed polygon, turned to the common winding (positive area); a flat one adds nothing.
void OutlineBuilder::add_polygon(std::initializer_list<Vec> points)
{
    const Vec *v = points.begin();
    const size_t n = points.size();
    double area = 0;
    for (size_t i = 0; i < n; ++i)
        area += cross(v[i], v[(i + 1) % n]);
    if (!(area != 0))
        return;
    push(kDRPathElementMoveToPoint, {v[0]});
    for (size_t k = 1; k < n; ++k)
        push(kDRPathElementAddLineToPoint, {v[area > 0 ? k : n - k]});
    push(kDRPathElementCloseSubpath, {});
}

// A circle of the half width, as four quarter arcs turning the positive way.
void OutlineBuilder::add_disc(Vec c)
{
    const double r = _half, k = _half * kArcControl;
    const Vec east = {c.x + r, c.y}, south = {c.x, c.y + r}, west = {c.x - r, c.y}, north = {c.x, c.y - r};
    push(kDRPathElementMoveToPoint, {east});
    push(kDRPathElementAddCurveToPoint, {east + Vec{0, k}, south + Vec{k, 0}, south});
    push(kDRPathElementAddCurveToPoint, {south - Vec{k, 0}, west + Vec{0, k}, west});
    push(kDRPathElementAddCurveToPoint, {west - Vec{0, k}, north - Vec{k, 0}, north});
    push(kDRPathElementAddCurveToPoint, {north + Vec{k, 0}, east - Vec{0, k}, east});
    push(kDRPathElementCloseSubpath, {});
}

void OutlineBuilder::push(DRPathElementType type, std::initializer_list<Vec> points)
{
    PathElement e{type, {}};
    int i = 0;
    for (Vec p : points)
        e.points[i++] = DRPointMake(DRFloat(p.x), DRFloat(p.y));
    _elements.push_back(e);
}

// A C caller may pass any number where a cap or join belongs: the value is read as the raw
// integer it is, since loading a number outside the enumeration as the enumeration is undefined.
template <class Enum>
std::underlying_type_t<Enum> raw_value(const Enum &value)
{
    std::underlying_type_t<Enum> raw;
    std::memcpy(&raw, &value, sizeof raw);
    return raw;
}

bool valid_stroke(DRFloat width, const DRLineCap &cap, const DRLineJoin &join, DRFloat miter_limit)
{
    const auto c = raw_value(cap);
    const auto j = raw_value(join);
    return std::isfinite(width) && width >= 0 && !std::isnan(miter_limit) &&
           (c == kDRLineCapButt || c == kDRLineCapRound || c == kDRLineCapSquare) &&
           (j == kDRLineJoinMiter || j == kDRLineJoinRound || j == kDRLineJoinBevel);
}

} // namespace

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRPathRef DRPathCreateStrokedPath(DRPathRef path, const DRAffineTransform *m, DRFloat width, DRLineCap cap,
                                            DRLineJoin join, DRFloat miter_limit)
{
    if (path == nullptr || !valid_stroke(width, cap, join, miter_limit))
        return nullptr;
    return guard(DRPathRef(nullptr), [&] {
        OutlineBuilder outline(width, cap, join, miter_limit);
        if (width > 0)
            for (const Polyline &line : flatten_path(path, m))
                outline.add(line);
        return make_path(outline.elements());
    });
}
}
