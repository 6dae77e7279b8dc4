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

struct PathBody
{
    std::vector<PathElement> elements;
    bool has_current;
    DRPoint current;
    DRPoint subpath_start;
};

PathBody *path_body(DRPathRef path);
// Appends the path to cairo's current path (in cairo's user space).
void add_path_to_cairo(cairo_t *cr, DRPathRef path);

} // namespace dr
