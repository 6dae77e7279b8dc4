// Paths as element lists, and their replay into cairo.
#pragma once

#include <Dravia/DRPath.h>

#include <cairo.h>

#include <vector>

namespace dr {

struct PathElement
{
    DRPathElementType type;
    DRPoint points[3];
};

// The elements of a path: the first few in the path's own body, so that most paths cost one
// allocation; more move to the heap, growing as a std::vector grows. Growing throws
// std::bad_alloc with the list unchanged. Lives where it was made: it is copied, never moved.
class PathElements
{
public:
    PathElements() = default;
    PathElements(const PathElements &) = delete;
    PathElements &operator=(const PathElements &other);
    ~PathElements();

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    size_t capacity() const { return _capacity; }
    const PathElement *begin() const { return _data; }
    const PathElement *end() const { return _data + _size; }
    const PathElement &operator[](size_t i) const { return _data[i]; }

    // Room for n elements in all.
    void reserve(size_t n);
    void push_back(const PathElement &element);

private:
    static constexpr size_t kInline = 8;

    PathElement *_data = _inline;
    size_t _size = 0;
    size_t _capacity = kInline;
    PathElement _inline[kInline];
};

struct PathBody
{
    PathElements elements;
    bool has_current;
    DRPoint current;
    DRPoint subpath_start;
};

PathBody *path_body(DRPathRef path);
// Appends the path to cairo's current path (in cairo's user space).
void add_path_to_cairo(cairo_t *cr, DRPathRef path);
// A new path of the elements, or null when memory is short.
DRPathRef make_path(const std::vector<PathElement> &elements);

// A subpath flattened to lines: its points without repeats (a closed one without the closing repeat
// of its start). `drawn` when it had a segment, so that a one-point subpath still draws a dot.
struct Polyline
{
    std::vector<DRPoint> points;
    bool closed = false;
    bool drawn = false;
};

// The path's subpaths mapped by m (when given) and flattened by cairo to within 0.01 unit.
// Throws std::bad_alloc when memory is short.
std::vector<Polyline> flatten_path(DRPathRef path, const DRAffineTransform *m);

} // namespace dr
