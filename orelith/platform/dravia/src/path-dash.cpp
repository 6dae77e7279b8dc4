// Cutting a path into dashes, the way cairo's dashed stroker walks a path: the pattern restarts at
// every subpath, a dash runs on around corners as one subpath, and on a closed subpath the dash that
// ends at the start goes on into the first one.
#include "path.h"

#include "dr-guard.h"

#include <cmath>
#include <stdexcept>

namespace dr {

namespace {

// A bound on the steps of the walk, so that a tiny pattern over a huge path (or lengths lost in a
// coordinate's rounding) fails instead of running on for ever.
constexpr size_t kMaxDashSteps = size_t(1) << 20;

// Where the walk is in the dash pattern.
class DashPattern
{
public:
    DashPattern(std::vector<double> lengths, double phase) : _lengths(std::move(lengths))
    {
        double total = 0;
        for (double l : _lengths)
            total += l;
        _offset = std::fmod(phase, total);
        if (_offset < 0)
            _offset += total;
    }

    // Back to the phase, as at the start of a subpath.
    void restart()
    {
        _index = 0;
        _on = true;
        double offset = _offset;
        while (offset > 0 && offset >= _lengths[_index]) {
            offset -= _lengths[_index];
            next();
        }
        _remain = _lengths[_index] - offset;
    }

    void next()
    {
        _on = !_on;
        _index = (_index + 1) % _lengths.size();
        _remain = _lengths[_index];
    }

    bool on() const { return _on; }
    double remain() const { return _remain; }
    void advance(double step) { _remain -= step; }

private:
    std::vector<double> _lengths;
    double _offset = 0;
    size_t _index = 0;
    bool _on = true;
    double _remain = 0;
};

class Dasher
{
public:
    explicit Dasher(DashPattern pattern) : _pattern(std::move(pattern)) {}

    void add(const Polyline &line);
    const std::vector<PathElement> &elements() const { return _elements; }

private:
    void walk_segment(DRPoint a, DRPoint b);
    void draw_to(DRPoint from, DRPoint to);
    void push(DRPathElementType type, DRPoint p) { _elements.push_back(PathElement{type, {p}}); }

    DashPattern _pattern;
    std::vector<PathElement> _elements;
    bool _open = false; // a dash is being drawn
    bool _switched = false; // the pattern went off somewhere in this subpath
    size_t _steps = 0;
};

void Dasher::add(const Polyline &line)
{
    const std::vector<DRPoint> &p = line.points;
    const size_t n = p.size();
    _pattern.restart();
    _open = false;
    _switched = false;
    if (n == 1) {
        if (line.drawn && _pattern.on())
            draw_to(p[0], p[0]);
        _open = false;
        return;
    }
    const size_t first = _elements.size();
    const bool started_on = _pattern.on() && _pattern.remain() > 0;
    const size_t segments = line.closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i)
        walk_segment(p[i], p[(i + 1) % n]);
    if (!line.closed || !_open)
        return;
    if (!_switched) {
        push(kDRPathElementCloseSubpath, {}); // all of it on: it stays closed
        return;
    }
    if (started_on) {
        // The last dash runs on through the start into the first: move the first's lines after it.
        size_t end = first + 1;
        while (end < _elements.size() && _elements[end].type == kDRPathElementAddLineToPoint)
            ++end;
        std::vector<PathElement> opening(_elements.begin() + long(first) + 1, _elements.begin() + long(end));
        _elements.insert(_elements.end(), opening.begin(), opening.end());
        _elements.erase(_elements.begin() + long(first), _elements.begin() + long(end));
    }
}

void Dasher::walk_segment(DRPoint a, DRPoint b)
{
    const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    const auto at = [&](double t) {
        const double k = t / length;
        return DRPointMake(DRFloat(a.x + (b.x - a.x) * k), DRFloat(a.y + (b.y - a.y) * k));
    };
    double done = 0;
    for (;;) {
        const double step = std::fmin(_pattern.remain(), length - done);
        if (_pattern.on())
            draw_to(at(done), step == length - done ? b : at(done + step));
        done += step;
        _pattern.advance(step);
        if (_pattern.remain() > 0)
            return; // the segment ended inside the dash
        // The dash (or gap) ended here: a zero-length one after it is drawn here too.
        if (++_steps > kMaxDashSteps)
            throw std::length_error("too many dashes");
        _open = false;
        _switched = true;
        _pattern.next();
        if (done >= length && _pattern.remain() > 0)
            return;
    }
}

void Dasher::draw_to(DRPoint from, DRPoint to)
{
    if (!_open) {
        push(kDRPathElementMoveToPoint, from);
        push(kDRPathElementAddLineToPoint, to);
        _open = true;
    } else if (!DRPointEqualToPoint(_elements.back().points[0], to)) {
        push(kDRPathElementAddLineToPoint, to);
    }
}

// The lengths as doubles, an odd count used twice over; empty when invalid.
std::vector<double> dash_lengths(const DRFloat *lengths, size_t count)
{
    std::vector<double> out;
    double total = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(lengths[i]) || lengths[i] < 0)
            return {};
        out.push_back(lengths[i]);
        total += lengths[i];
    }
    if (!(total > 0) || !std::isfinite(total))
        return {};
    if (count % 2 == 1)
        out.insert(out.end(), out.begin(), out.end());
    return out;
}

} // namespace

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRPathRef DRPathCreateDashedPath(DRPathRef path, const DRAffineTransform *m, DRFloat phase,
                                           const DRFloat *lengths, size_t count)
{
    if (path == nullptr || (lengths == nullptr && count > 0) || !std::isfinite(phase))
        return nullptr;
    return guard(DRPathRef(nullptr), [&]() -> DRPathRef {
        if (count == 0) {
            DRMutablePathRef copy = DRPathCreateMutable();
            if (copy != nullptr)
                DRPathAddPath(copy, m, path);
            return copy;
        }
        std::vector<double> pattern = dash_lengths(lengths, count);
        if (pattern.empty())
            return nullptr;
        Dasher dasher{DashPattern(std::move(pattern), phase)};
        for (const Polyline &line : flatten_path(path, m))
            dasher.add(line);
        return make_path(dasher.elements());
    });
}
}
