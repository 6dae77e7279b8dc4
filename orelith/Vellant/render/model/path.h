#ifndef ORELITH_RENDER_MODEL_PATH_H
#define ORELITH_RENDER_MODEL_PATH_H

#include "render/model/object.h"

#include <Dravia/DRPath.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace TN {
namespace Render {

// The committed, immutable copy of a graphics-library path: its elements as one-byte codes and
// its points as float pairs, in one block with the record, so the render thread walks it without
// the graphics library. A segment is every element but a move (close, line and curves), numbered
// from 0. After a close the next segment starts at the subpath's start, as in the graphics
// library.
//
// Complete when made and never changed, except that the segment lengths are measured once on
// first request (published by compare-exchange, so threads measuring at once leave one array).
// Converting the same DRPath again, while its render path lives, gives that same path: a
// process-wide cache under its own spin lock maps each DRPath to its render path without holding
// a reference; a path removes its entry when it is finalised.
class Path : public Object, public ObjectType<kTypePath> {
public:
    enum Code : uint8_t {
        kCodeClose = 0,
        kCodeMove = 1,
        kCodeLine = 2,
        kCodeQuadratic = 3,   // control, end
        kCodeCubic = 4,       // control 1, control 2, end
        kCodeEnd = 5,         // ends the code list
    };

    // The render path of p with a reference for the caller; null for null or when no block can
    // be had. The path holds a reference of p.
    static Path *new_with_dr_path(DRPathRef p);

    uint32_t segment_count() const { return _segment_count; }
    uint32_t element_count() const { return _element_count; }
    uint32_t point_count() const { return _point_count; }
    // element_count codes, then kCodeEnd.
    const uint8_t *codes() const { return _codes; }
    const DRPoint *points() const { return _points; }
    DRPathRef source() const { return _source; }

    // The length of every segment (quadratics measured as the cubics they equal, curves to a
    // tolerance of 1), owned by the path; null for a path that starts with a close or is empty.
    // A first segment without a start point (a path that does not start with a move) measures 0.
    const float *segment_lengths();

    // The point at fraction f of segment index (and its tangent's angle, when asked). first
    // receives the path's first point when it starts with a move; last receives the current
    // point after the last element. False for an empty path, an index at or past the segment
    // count, or a segment without a start point.
    bool point_at(DRPoint *first, int32_t index, float f, DRPoint *out, DRPoint *last, double *angle) const;

    void finalize() override;
    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

    // Only finalize frees a path: it alone knows the block's size.
    static void operator delete(void *, size_t) { std::abort(); }

private:
    Path(uint32_t segments, uint32_t elements, uint32_t points, DRPathRef source);
    ~Path() override;

    static size_t block_size(uint32_t elements, uint32_t points);

    uint32_t _segment_count;
    uint32_t _element_count;
    uint32_t _point_count;
    uint8_t *_codes;
    DRPoint *_points;
    std::atomic<float *> _segment_lengths;
    DRPathRef _source;
};

static_assert(sizeof(Path) % alignof(DRPoint) == 0, "points follow the record");
static_assert(sizeof(DRPoint) == 2 * sizeof(float), "a point is two floats");

} // namespace Render
} // namespace TN

#endif
