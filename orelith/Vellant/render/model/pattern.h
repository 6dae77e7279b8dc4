#ifndef ORELITH_RENDER_MODEL_PATTERN_H
#define ORELITH_RENDER_MODEL_PATTERN_H

// A graphics-library pattern as the renderer tiles it: its matrix, bounds, step and tiling, and one
// cell image, so that drawing never calls back into the graphics library. One Pattern is kept per
// DRPattern in a process-wide cache until the DRPattern goes away or is asked for in another colour
// space.
//
// Threads: any thread may ask for patterns; the cache is guarded by its own spin lock, and
// references are dropped outside it. A Pattern is immutable once made.

#include "render/model/object.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRPattern.h>

#include <cstdint>

namespace TN {
namespace Render {

class Image;

class Pattern : public Object, public ObjectType<kTypePattern>, public X::Allocator {
public:
    // The Pattern of p in space (null matches any), with a reference for the caller; null for a
    // pattern of a type other than 0, with empty bounds, or whose cell cannot be made.
    static Pattern *pattern_for_dr_pattern(DRPatternRef p, DRColorSpaceRef space);

    // A cell rendered for p over bounds: ceil(width) x ceil(height) pixels of format 3 when p is
    // opaque, else 1, filled with p's colour, over counted image memory that the image frees. Null
    // for non-finite, empty or absurd bounds (a side above kMaxCellSide) or when no bitmap context
    // can be had. The caller releases the image.
    static DRImageRef render_cell(DRPatternRef p, DRColorSpaceRef space, const DRRect &bounds);
    enum : uint32_t { kMaxCellSide = 32767 };

    // Test seam: graphics-library patterns always carry an image; with this set, cells are rendered
    // instead, as for patterns without one.
    static void set_render_cells(bool render);

    ~Pattern() override;
    uint32_t type() const override { return type_number; }
    void visit(VisitCallback callback, void *context) override;
    void show(int level, uint32_t flags) override;

    const float *matrix() const { return _matrix; }         // a, b, c, d, tx, ty
    DRColorSpaceRef color_space() const { return _space; }
    const float *bounds() const { return _bounds; }         // x, y, width, height
    const float *step() const { return _step; }             // horizontal, vertical
    int32_t tiling() const { return _tiling; }
    Image *cell() const { return _cell; }                   // never null in a made Pattern

private:
    Pattern(DRPatternRef p, DRColorSpaceRef space);

    float _matrix[6];
    DRColorSpaceRef _space;
    float _bounds[4];
    float _step[2];
    int32_t _tiling;
    Image *_cell = nullptr;
};

} // namespace Render
} // namespace TN

#endif
