#include "render/model/path.h"

#include "render/model/bezier.h"
#include "render/model/show.h"
#include "x-alloc.h"
#include "x-hash.h"
#include "x-log.h"
#include "x-thread.h"

#include <cmath>
#include <new>

namespace TN {
namespace Render {

namespace {

// Points each code consumes, by code.
constexpr uint8_t kPointsOf[Path::kCodeEnd + 1] = {0, 1, 1, 2, 3, 0};

// The graphics library's element types to codes.
constexpr uint8_t kCodeOf[] = {Path::kCodeMove, Path::kCodeLine, Path::kCodeQuadratic, Path::kCodeCubic,
                               Path::kCodeClose};
constexpr uint32_t kElementTypes = sizeof kCodeOf;

// Tolerance of the measured curve lengths, in path units.
constexpr double kLengthTolerance = 1;

// DRPath -> the render path made from it, without a reference: a path removes its own entry
// when it is finalised. Made on the first store, never freed; the lock guards it and every use.
x_spin_lock_t path_cache_lock;
x_hash_table *path_cache;

struct Counts {
    uint32_t segments, elements, points;
};

void count_element(void *info, const DRPathElement *element)
{
    auto *counts = static_cast<Counts *>(info);
    if (uint32_t(element->type) >= kElementTypes)
        return;
    const uint8_t code = kCodeOf[element->type];
    ++counts->elements;
    counts->points += kPointsOf[code];
    if (code != Path::kCodeMove)
        ++counts->segments;
}

// Where the filling pass writes, and how much room is left (the counting pass's counts).
struct Fill {
    uint8_t *code;
    DRPoint *point;
    uint32_t codes_left, points_left;
};

void fill_element(void *info, const DRPathElement *element)
{
    auto *fill = static_cast<Fill *>(info);
    if (uint32_t(element->type) >= kElementTypes)
        return;
    const uint8_t code = kCodeOf[element->type];
    const uint32_t points = kPointsOf[code];
    if (fill->codes_left == 0 || fill->points_left < points)
        return;   // the path grew between the passes: keep what was counted
    *fill->code++ = code;
    --fill->codes_left;
    for (uint32_t i = 0; i < points; ++i)
        *fill->point++ = element->points[i];
    fill->points_left -= points;
}

float distance(DRPoint a, DRPoint b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

CurvePoint curve_point(DRPoint p)
{
    return CurvePoint{p.x, p.y};
}

// The cubic of a quadratic or cubic element that starts at current.
void cubic_of(uint8_t code, DRPoint current, const DRPoint *p, CurvePoint out[4])
{
    out[0] = curve_point(current);
    if (code == Path::kCodeCubic) {
        out[1] = curve_point(p[0]);
        out[2] = curve_point(p[1]);
        out[3] = curve_point(p[2]);
        return;
    }
    const CurvePoint q = curve_point(p[0]), e = curve_point(p[1]);
    out[1] = CurvePoint{(out[0].x + 2 * q.x) / 3, (out[0].y + 2 * q.y) / 3};
    out[2] = CurvePoint{(e.x + 2 * q.x) / 3, (e.y + 2 * q.y) / 3};
    out[3] = e;
}

// A cursor over a path's codes and points that keeps the current point and the subpath start
// as the graphics library does: a close returns to the start, and a segment met without a
// current point starts a subpath at its end.
class Walk {
public:
    explicit Walk(const Path *path) : _code(path->codes()), _point(path->points()) {}

    uint8_t code() const { return *_code; }
    bool has_current() const { return _has_current; }
    DRPoint current() const { return _current; }
    DRPoint start() const { return _start; }

    // The points of the element at the cursor; the cursor then moves past it (never past the end).
    const DRPoint *take()
    {
        const DRPoint *points = _point;
        if (*_code < Path::kCodeEnd) {
            _point += kPointsOf[*_code];
            ++_code;
        }
        return points;
    }

    // The current point after an element with the points given.
    void pass(uint8_t code, const DRPoint *p)
    {
        switch (code) {
        case Path::kCodeMove:
            _current = _start = p[0];
            _has_current = true;
            break;
        case Path::kCodeClose:
            _current = _start;
            break;
        case Path::kCodeLine:
        case Path::kCodeQuadratic:
        case Path::kCodeCubic: {
            const DRPoint end = p[kPointsOf[code] - 1];
            if (!_has_current)
                _start = end;
            _current = end;
            _has_current = true;
            break;
        }
        default:
            break;
        }
    }

private:
    const uint8_t *_code;
    const DRPoint *_point;
    DRPoint _current{0, 0};
    DRPoint _start{0, 0};
    bool _has_current = false;
};

// The length of a segment that starts at the walk's current point.
float measure(uint8_t code, const Walk &walk, const DRPoint *p)
{
    switch (code) {
    case Path::kCodeClose:
        return distance(walk.current(), walk.start());
    case Path::kCodeLine:
        return distance(walk.current(), p[0]);
    case Path::kCodeQuadratic:
    case Path::kCodeCubic: {
        CurvePoint curve[4];
        cubic_of(code, walk.current(), p, curve);
        return float(bezier_length(curve, kLengthTolerance));
    }
    default:
        return 0;
    }
}

} // namespace

Path::Path(uint32_t segments, uint32_t elements, uint32_t points, DRPathRef source)
    : _segment_count(segments), _element_count(elements), _point_count(points), _segment_lengths(nullptr),
      _source(DRPathRetain(source))
{
    live_count_add(type_number, 1);
    _points = reinterpret_cast<DRPoint *>(this + 1);
    _codes = reinterpret_cast<uint8_t *>(_points + points);
}

Path::~Path()
{
    if (float *lengths = _segment_lengths.load(std::memory_order_acquire))
        x_free(lengths, _segment_count * sizeof(float));
    if (_source)
        DRPathRelease(_source);
    live_count_add(type_number, -1);
}

size_t Path::block_size(uint32_t elements, uint32_t points)
{
    return sizeof(Path) + size_t(points) * sizeof(DRPoint) + size_t(elements) + 1;
}

Path *Path::new_with_dr_path(DRPathRef p)
{
    if (!p)
        return nullptr;
    {
        X::SpinLockGuard guard(&path_cache_lock);
        if (path_cache) {
            auto *cached = static_cast<Path *>(x_hash_table_lookup(path_cache, p));
            // A path whose count already reached 0 is being finalised: it is not revived.
            if (cached && Object::ref(cached))
                return cached;
        }
    }

    Counts counts = {0, 0, 0};
    DRPathApply(p, &counts, count_element);
    void *block = x_alloc(block_size(counts.elements, counts.points));
    if (!block)
        return nullptr;
    Path *path = ::new (block) Path(counts.segments, counts.elements, counts.points, p);
    Fill fill = {path->_codes, path->_points, counts.elements, counts.points};
    DRPathApply(p, &fill, fill_element);
    *fill.code = kCodeEnd;

    X::SpinLockGuard guard(&path_cache_lock);
    if (!path_cache)
        path_cache = x_hash_table_create(nullptr, nullptr, nullptr);
    // An entry still there is a path being finalised: the new path takes its place.
    if (path_cache)
        x_hash_table_set(path_cache, p, path, false);
    return path;
}

void Path::finalize()
{
    if (_source) {
        X::SpinLockGuard guard(&path_cache_lock);
        if (path_cache)
            x_hash_table_remove_pointer(path_cache, _source);
    }
    const size_t size = block_size(_element_count, _point_count);
    this->~Path();
    x_free(this, size);
}

const float *Path::segment_lengths()
{
    if (float *lengths = _segment_lengths.load(std::memory_order_acquire))
        return lengths;
    if (_codes[0] == kCodeClose || _codes[0] == kCodeEnd)
        return nullptr;

    auto *lengths = static_cast<float *>(x_alloc(_segment_count * sizeof(float)));
    Walk walk(this);
    uint32_t i = 0;
    while (i < _segment_count && walk.code() != kCodeEnd) {
        const uint8_t code = walk.code();
        const DRPoint *p = walk.take();
        if (code != kCodeMove)
            lengths[i++] = walk.has_current() ? measure(code, walk, p) : 0.0f;
        walk.pass(code, p);
    }
    for (; i < _segment_count; ++i)
        lengths[i] = 0;

    float *expected = nullptr;
    if (_segment_lengths.compare_exchange_strong(expected, lengths, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
        return lengths;
    // Another thread measured first: its array stays, ours goes.
    x_free(lengths, _segment_count * sizeof(float));
    return expected;
}

bool Path::point_at(DRPoint *first, int32_t index, float f, DRPoint *out, DRPoint *last, double *angle) const
{
    if (_codes[0] == kCodeClose || _codes[0] == kCodeEnd)
        return false;
    if (_codes[0] == kCodeMove && first)
        *first = _points[0];

    Walk walk(this);
    for (int32_t passed = 0; passed < index;) {
        const uint8_t code = walk.code();
        if (code >= kCodeEnd)
            return false;
        const DRPoint *p = walk.take();
        if (code != kCodeMove)
            ++passed;
        walk.pass(code, p);
    }
    while (walk.code() == kCodeMove) {
        const DRPoint *p = walk.take();
        walk.pass(kCodeMove, p);
    }
    const uint8_t code = walk.code();
    if (code >= kCodeEnd || !walk.has_current())
        return false;
    const DRPoint *p = walk.take();

    if (code == kCodeClose || code == kCodeLine) {
        const DRPoint from = walk.current(), to = code == kCodeLine ? p[0] : walk.start();
        const float dx = to.x - from.x, dy = to.y - from.y;
        if (out)
            *out = DRPoint{from.x + f * dx, from.y + f * dy};
        if (angle)
            *angle = float(std::atan2(double(dy), double(dx)));
    } else {
        CurvePoint curve[4];
        cubic_of(code, walk.current(), p, curve);
        if (out)
            *out = bezier_point(curve, f);
        if (angle)
            *angle = bezier_angle(curve, f);
    }

    if (last) {
        walk.pass(code, p);
        while (walk.code() != kCodeEnd) {
            const uint8_t next = walk.code();
            const DRPoint *q = walk.take();
            walk.pass(next, q);
        }
        *last = walk.current();
    }
    return true;
}

void Path::show(int level, uint32_t)
{
    x_log("(path");
    const DRPoint *p = _points;
    for (const uint8_t *code = _codes; *code != kCodeEnd; p += kPointsOf[*code], ++code) {
        show_indent(level + 1);
        switch (*code) {
        case kCodeClose:
            x_log("h");
            break;
        case kCodeMove:
            x_log("%g %g m", double(p[0].x), double(p[0].y));
            break;
        case kCodeLine:
            x_log("%g %g l", double(p[0].x), double(p[0].y));
            break;
        case kCodeQuadratic:
            x_log("%g %g %g %g q", double(p[0].x), double(p[0].y), double(p[1].x), double(p[1].y));
            break;
        case kCodeCubic:
            x_log("%g %g %g %g %g %g c", double(p[0].x), double(p[0].y), double(p[1].x), double(p[1].y),
                  double(p[2].x), double(p[2].y));
            break;
        }
    }
    x_log(")");
}

} // namespace Render
} // namespace TN
