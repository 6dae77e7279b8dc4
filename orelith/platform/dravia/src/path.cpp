// Paths: moves, lines, quadratic and cubic curves and closes, kept as an element list. Hit testing and
// drawing replay the list into cairo (quadratic curves as their exact cubic equivalents).
#include "path.h"

#include "dr-guard.h"
#include "dr-object.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace dr {

namespace {

// Keeps a path as a list of elements, and builds, copies, compares, measures and replays it. The
// public adding functions map their points through an optional transform and hand them to append,
// which makes sure that the list begins with a move and that the current point and subpath start
// match it. Functions that add several elements reserve the room first, so that the appends after
// it cannot stop halfway. Hit testing replays the list into a scratch cairo context through
// add_path_to_cairo, which path flattening uses too.
void path_finalize(const void *object)
{
    destroy<PathBody>(object);
}

// Compares all three point slots, even those a type does not use. This works because append zeroes
// an element before filling it, so unused slots are equal.
bool path_equal(const void *a, const void *b)
{
    const auto &x = body<PathBody>(a)->elements, &y = body<PathBody>(b)->elements;
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].type != y[i].type)
            return false;
        for (int k = 0; k < 3; ++k)
            if (!DRPointEqualToPoint(x[i].points[k], y[i].points[k]))
                return false;
    }
    return true;
}

// Equal paths have equally many elements and so equal hashes. Different paths often collide: two
// separate rectangles both hash to 5.
uint64_t path_hash(const void *object)
{
    return body<PathBody>(object)->elements.size();
}

const Class path_class = {"DRPath", path_finalize, path_equal, path_hash};

int point_count(DRPathElementType type)
{
    switch (type) {
    case kDRPathElementMoveToPoint:
    case kDRPathElementAddLineToPoint: return 1;
    case kDRPathElementAddQuadCurveToPoint: return 2;
    case kDRPathElementAddCurveToPoint: return 3;
    case kDRPathElementCloseSubpath: return 0;
    }
    return 0;
}

DRPoint map(const DRAffineTransform *m, DRFloat x, DRFloat y)
{
    const DRPoint p = DRPointMake(x, y);
    return m == nullptr ? p : DRPointApplyAffineTransform(p, *m);
}

// Room for `count` more elements, so that a call adding several adds them all or none; false when memory
// is short.
bool make_room(DRMutablePathRef path, size_t count)
{
    PathBody *p = path_body(path);
    return guard(false, [&] {
        p->elements.reserve(p->elements.size() + count);
        return true;
    });
}

// False (the path unchanged) when memory is short.
bool push(PathBody *p, const PathElement &element)
{
    try {
        p->elements.push_back(element);
        return true;
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        return false;
    }
}

void append(DRMutablePathRef path, DRPathElementType type, const DRPoint *points)
{
    if (path == nullptr)
        return;
    PathBody *p = path_body(path);
    const int n = point_count(type);
    // A close returns before the points are read, so its caller may pass null. The current point
    // goes back to the subpath's start and stays valid: after a move to (1,1), a line to (5,1) and
    // a close, a further line starts at (1,1).
    if (type == kDRPathElementCloseSubpath) {
        if (!p->has_current || !push(p, PathElement{type, {}}))
            return;
        p->current = p->subpath_start;
        return;
    }
    // One call still adds one element, the move in place of the segment, and the recursion stops
    // there because a move passes this test. A line to (3,4) on an empty path leaves just a move
    // to (3,4).
    if (type != kDRPathElementMoveToPoint && !p->has_current) {
        // Every path begins with a move: a segment without a current point starts a subpath at its end.
        append(path, kDRPathElementMoveToPoint, &points[n - 1]);
        return;
    }
    PathElement element{type, {}};
    std::memcpy(element.points, points, sizeof(DRPoint) * size_t(n));
    // The current point changes only once the element is stored, so a failed push leaves the body
    // consistent.
    if (!push(p, element))
        return;
    p->current = points[n - 1];
    p->has_current = true;
    if (type == kDRPathElementMoveToPoint)
        p->subpath_start = points[0];
}

} // namespace

PathBody *path_body(DRPathRef path)
{
    return body<PathBody>(path);
}

PathElements::~PathElements()
{
    // While the elements fit inline, _data points into this object, and only a heap block may be
    // freed.
    if (_data != _inline)
        ::operator delete(_data);
}

// Grows to exactly n elements. The new block is obtained before the old one is touched, so a throw
// leaves the list as it was.
void PathElements::reserve(size_t n)
{
    if (n <= _capacity)
        return;
    // Beyond this count the byte size would wrap around and the block would come out too small.
    if (n > SIZE_MAX / sizeof(PathElement))
        throw std::bad_alloc();
    auto *grown = static_cast<PathElement *>(::operator new(n * sizeof(PathElement)));
    std::memcpy(grown, _data, _size * sizeof(PathElement));
    if (_data != _inline)
        ::operator delete(_data);
    _data = grown;
    _capacity = n;
}

// The capacity starts at 8 and never shrinks, so doubling always makes room: 8, 16, 32. The
// element must lie outside this list, because growing frees the old block before the copy is made.
void PathElements::push_back(const PathElement &element)
{
    if (_size == _capacity)
        reserve(_capacity * 2);
    _data[_size++] = element;
}

PathElements &PathElements::operator=(const PathElements &other)
{
    if (this != &other) {
        reserve(other._size);
        std::memcpy(_data, other._data, other._size * sizeof(PathElement));
        _size = other._size;
    }
    return *this;
}

void add_path_to_cairo(cairo_t *cr, DRPathRef path)
{
    if (path == nullptr)
        return;
    DRPoint current = DRPointZero;
    for (const PathElement &e : path_body(path)->elements) {
        const DRPoint *p = e.points;
        switch (e.type) {
        case kDRPathElementMoveToPoint: cairo_move_to(cr, p[0].x, p[0].y); break;
        case kDRPathElementAddLineToPoint: cairo_line_to(cr, p[0].x, p[0].y); break;
        case kDRPathElementAddQuadCurveToPoint: {
            // Each cubic control point lies two thirds of the way from an end of the curve to the
            // quadratic one. From (0,0) with control (3,3) to (6,0), they are (2,2) and (4,2).
            const double c1x = current.x + 2.0 / 3.0 * (p[0].x - current.x);
            const double c1y = current.y + 2.0 / 3.0 * (p[0].y - current.y);
            const double c2x = p[1].x + 2.0 / 3.0 * (p[0].x - p[1].x);
            const double c2y = p[1].y + 2.0 / 3.0 * (p[0].y - p[1].y);
            cairo_curve_to(cr, c1x, c1y, c2x, c2y, p[1].x, p[1].y);
            break;
        }
        case kDRPathElementAddCurveToPoint: cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
        case kDRPathElementCloseSubpath: cairo_close_path(cr); break;
        }
        // Reading the point back from cairo also covers a close, after which cairo's current point
        // is the subpath's start. Only a quadratic curve needs it.
        if (cairo_has_current_point(cr)) {
            double x, y;
            cairo_get_current_point(cr, &x, &y);
            current = DRPointMake(DRFloat(x), DRFloat(y));
        }
    }
}

// Goes through append rather than copying the list, so that the current point and subpath start
// are set as well. The caller owns the result.
DRPathRef make_path(const std::vector<PathElement> &elements)
{
    DRMutablePathRef path = DRPathCreateMutable();
    if (path == nullptr || !make_room(path, elements.size())) {
        release(path);
        return nullptr;
    }
    for (const PathElement &e : elements)
        append(path, e.type, e.points);
    return path;
}

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRPathGetTypeID(void)
{
    return type_id(path_class);
}

DR_EXPORT DRMutablePathRef DRPathCreateMutable(void)
{
    return create<DRMutablePathRef, PathBody>(path_class);
}

DR_EXPORT DRMutablePathRef DRPathCreateMutableCopy(DRPathRef path)
{
    if (path == nullptr)
        return nullptr;
    DRMutablePathRef copy = DRPathCreateMutable();
    if (copy == nullptr)
        return nullptr;
    // Assigning the whole body copies the current point and subpath start along with the elements,
    // so the copy can be extended from where the source stands.
    try {
        *path_body(copy) = *path_body(path);
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        release(copy);
        return nullptr;
    }
    return copy;
}

DR_EXPORT DRPathRef DRPathRetain(DRPathRef path)
{
    return static_cast<DRPathRef>(const_cast<void *>(retain(path)));
}

DR_EXPORT void DRPathRelease(DRPathRef path)
{
    release(path);
}

DR_EXPORT bool DRPathEqualToPath(DRPathRef p1, DRPathRef p2)
{
    if (p1 == p2)
        return true;
    return p1 != nullptr && p2 != nullptr && path_equal(p1, p2);
}

DR_EXPORT void DRPathMoveToPoint(DRMutablePathRef path, const DRAffineTransform *m, DRFloat x, DRFloat y)
{
    const DRPoint p[1] = {map(m, x, y)};
    append(path, kDRPathElementMoveToPoint, p);
}

DR_EXPORT void DRPathAddLineToPoint(DRMutablePathRef path, const DRAffineTransform *m, DRFloat x, DRFloat y)
{
    const DRPoint p[1] = {map(m, x, y)};
    append(path, kDRPathElementAddLineToPoint, p);
}

DR_EXPORT void DRPathAddQuadCurveToPoint(DRMutablePathRef path, const DRAffineTransform *m, DRFloat cpx, DRFloat cpy,
                                         DRFloat x, DRFloat y)
{
    const DRPoint p[2] = {map(m, cpx, cpy), map(m, x, y)};
    append(path, kDRPathElementAddQuadCurveToPoint, p);
}

DR_EXPORT void DRPathAddCurveToPoint(DRMutablePathRef path, const DRAffineTransform *m, DRFloat cp1x, DRFloat cp1y,
                                     DRFloat cp2x, DRFloat cp2y, DRFloat x, DRFloat y)
{
    const DRPoint p[3] = {map(m, cp1x, cp1y), map(m, cp2x, cp2y), map(m, x, y)};
    append(path, kDRPathElementAddCurveToPoint, p);
}

DR_EXPORT void DRPathAddRect(DRMutablePathRef path, const DRAffineTransform *m, DRRect rect)
{
    // Five elements: a move, three lines and a close.
    if (path == nullptr || !make_room(path, 5))
        return;
    const DRRect r = DRRectStandardize(rect);
    const DRFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    // Each corner is mapped on its own, so a rotating m gives a rotated rectangle and not its
    // upright bounds.
    DRPathMoveToPoint(path, m, x0, y0);
    DRPathAddLineToPoint(path, m, x1, y0);
    DRPathAddLineToPoint(path, m, x1, y1);
    DRPathAddLineToPoint(path, m, x0, y1);
    DRPathCloseSubpath(path);
}

DR_EXPORT void DRPathAddPath(DRMutablePathRef path, const DRAffineTransform *m, DRPathRef other)
{
    if (path == nullptr || other == nullptr)
        return;
    // The elements are copied out first, because appending a path to itself would otherwise
    // lengthen, and perhaps reallocate, the list being walked.
    std::vector<PathElement> elements;
    try {
        const PathElements &source = path_body(other)->elements; // other may be path itself
        elements.assign(source.begin(), source.end());
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        return;
    }
    // One more for the move that starts a path whose first element is not one.
    if (!make_room(path, elements.size() + 1))
        return;
    for (const PathElement &e : elements) {
        // Slots past the element's point count stay unset, and append does not read them.
        DRPoint p[3];
        for (int k = 0; k < point_count(e.type); ++k)
            p[k] = map(m, e.points[k].x, e.points[k].y);
        append(path, e.type, p);
    }
}

DR_EXPORT void DRPathCloseSubpath(DRMutablePathRef path)
{
    append(path, kDRPathElementCloseSubpath, nullptr);
}

DR_EXPORT bool DRPathIsEmpty(DRPathRef path)
{
    return path == nullptr || path_body(path)->elements.empty();
}

// The zero point is also a possible current point; DRPathIsEmpty tells the two cases apart.
DR_EXPORT DRPoint DRPathGetCurrentPoint(DRPathRef path)
{
    if (path == nullptr || !path_body(path)->has_current)
        return DRPointZero;
    return path_body(path)->current;
}

// Control points count too, so the box can be larger than the drawn curve: a quadratic curve from
// (0,0) by (3,6) to (6,0) rises only to 3, but its box is 6 high.
DR_EXPORT DRRect DRPathGetBoundingBox(DRPathRef path)
{
    if (DRPathIsEmpty(path))
        return DRRectNull;
    DRFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const PathElement &e : path_body(path)->elements)
        for (int k = 0; k < point_count(e.type); ++k) {
            x0 = std::fmin(x0, e.points[k].x);
            y0 = std::fmin(y0, e.points[k].y);
            x1 = std::fmax(x1, e.points[k].x);
            y1 = std::fmax(y1, e.points[k].y);
        }
    return DRRectMake(x0, y0, x1 - x0, y1 - y0);
}

DR_EXPORT void DRPathApply(DRPathRef path, void *info, DRPathApplierFunction function)
{
    if (path == nullptr || function == nullptr)
        return;
    // The callback sees a copy that lasts for its own call, so writing to the points does not
    // alter the path. It must not add to this path, since that can move the list under the loop.
    for (PathElement e : path_body(path)->elements) {
        const DRPathElement element{e.type, e.points};
        function(info, &element);
    }
}

DR_EXPORT bool DRPathContainsPoint(DRPathRef path, const DRAffineTransform *m, DRPoint point, bool eo_fill)
{
    if (DRPathIsEmpty(path))
        return false;
    // The point is mapped, not the path.
    if (m != nullptr)
        point = DRPointApplyAffineTransform(point, *m);
    // The context needs some surface, but cairo_in_fill ignores its size, so one pixel will do.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t *cr = cairo_create(surface);
    add_path_to_cairo(cr, path);
    cairo_set_fill_rule(cr, eo_fill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    const bool inside = cairo_in_fill(cr, point.x, point.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

}
