// A path's subpaths flattened to lines by cairo, the common ground of stroking and dashing.
#include "path.h"

#include <memory>
#include <new>

namespace dr {

namespace {

// Turns a path into polylines by replaying it into a scratch cairo context and walking the flat
// copy that cairo hands back. The path is first copied through the transform, so this tolerance is
// a distance in the mapped space. The two helpers keep neighbouring points distinct, which
// stroking needs because it divides by each segment's length. A short copy or a cairo error ends
// in std::bad_alloc.
constexpr double kFlatTolerance = 0.01;

struct Deleter
{
    void operator()(cairo_t *cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
    void operator()(cairo_path_t *p) const { cairo_path_destroy(p); }
    void operator()(const void *path) const { DRPathRelease(static_cast<DRPathRef>(const_cast<void *>(path))); }
};

// Adds a point unless it repeats the last one.
void add_point(Polyline &line, double x, double y)
{
    const DRPoint p = DRPointMake(DRFloat(x), DRFloat(y));
    if (line.points.empty() || !DRPointEqualToPoint(line.points.back(), p))
        line.points.push_back(p);
}

void close_polyline(Polyline &line)
{
    line.closed = true;
    // One removal is enough, since add_point already kept neighbours apart: (0,0) (1,0) (1,1)
    // (0,0) becomes three points, and the wrap from last to first is a real segment.
    if (line.points.size() > 1 && DRPointEqualToPoint(line.points.front(), line.points.back()))
        line.points.pop_back();
}

} // namespace

std::vector<Polyline> flatten_path(DRPathRef path, const DRAffineTransform *m)
{
    std::unique_ptr<cairo_surface_t, Deleter> surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    std::unique_ptr<cairo_t, Deleter> cr(cairo_create(surface.get()));
    cairo_set_tolerance(cr.get(), kFlatTolerance);
    // The mapped points, flattened in the mapped space (a singular m included).
    std::unique_ptr<const void, Deleter> mapped(DRPathCreateMutable());
    if (mapped == nullptr)
        throw std::bad_alloc();
    DRMutablePathRef copy = static_cast<DRMutablePathRef>(const_cast<void *>(mapped.get()));
    DRPathAddPath(copy, m, path);
    // DRPathAddPath reports no failure, but it adds all the elements or none, so a shorter copy
    // means that memory ran out.
    if (path_body(copy)->elements.size() < path_body(path)->elements.size())
        throw std::bad_alloc();
    add_path_to_cairo(cr.get(), copy);
    std::unique_ptr<cairo_path_t, Deleter> flat(cairo_copy_path_flat(cr.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS || flat->status != CAIRO_STATUS_SUCCESS)
        throw std::bad_alloc();

    std::vector<Polyline> lines;
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t *d = &flat->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            if (!lines.empty() && !lines.back().drawn && !lines.back().closed)
                lines.pop_back(); // a lone move draws nothing
            lines.emplace_back();
            add_point(lines.back(), d[1].point.x, d[1].point.y);
            break;
        case CAIRO_PATH_LINE_TO:
            lines.back().drawn = true;
            add_point(lines.back(), d[1].point.x, d[1].point.y);
            break;
        case CAIRO_PATH_CLOSE_PATH: close_polyline(lines.back()); break;
        case CAIRO_PATH_CURVE_TO: break; // a flat path has none
        }
    }
    // Cairo follows every close with a move to the subpath's start, so a path that ends in a close
    // leaves an empty polyline here to drop.
    if (!lines.empty() && !lines.back().drawn && !lines.back().closed)
        lines.pop_back();
    return lines;
}

} // namespace dr
