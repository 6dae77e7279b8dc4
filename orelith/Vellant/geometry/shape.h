#ifndef ORELITH_GEOMETRY_SHAPE_H
#define ORELITH_GEOMETRY_SHAPE_H

// Regions of whole pixels. A shape is one immutable array of 32-bit words:
//   [0] reference count (0: static or caller storage, not counted), [1] number of words,
//   then bands {y, n, x0, x1, ...} (n = 2 + number of x values; spans [x0, x1) increasing and apart;
//   a band covers the rows up to the next band's y), then the terminator INT_MAX.
// The first band is {INT_MIN, 2}, the last band has no spans and no two consecutive bands are equal,
// so equal regions have equal words. The empty shape is the one static 5-word array every empty result
// returns; a single rectangle is exactly 11 words. Operations make new shapes (or retain an operand)
// and never change a shared one. The band words are those of the graphics library's regions.

#include "geometry/int-rect.h"

#include <Dravia/DRRegion.h>

#include <cstdint>

namespace TN {

struct Shape; // never defined: a shape is reached through its words

enum : int32_t {
    kShapeEmptyWords = 5,
    kShapeRectWords = 11,
};

inline int32_t *shape_words(Shape *shape)
{
    return reinterpret_cast<int32_t *>(shape);
}

inline const int32_t *shape_words(const Shape *shape)
{
    return reinterpret_cast<const int32_t *>(shape);
}

inline int32_t shape_word_count(const Shape *shape)
{
    return shape_words(shape)[1];
}

inline bool shape_is_empty(const Shape *shape)
{
    return shape_word_count(shape) == kShapeEmptyWords;
}

inline bool shape_is_single_rect(const Shape *shape)
{
    return shape_word_count(shape) == kShapeRectWords;
}

// The corners of a single-rectangle shape.
inline IntRect shape_single_rect(const Shape *shape)
{
    const int32_t *w = shape_words(shape);
    const int64_t width = int64_t(w[7]) - w[6], height = int64_t(w[8]) - w[4];
    return IntRect{w[6], w[4], int32_t(width < INT32_MAX ? width : INT32_MAX),
                   int32_t(height < INT32_MAX ? height : INT32_MAX)};
}

// The static empty shape.
Shape *shape_empty();

Shape *shape_retain(Shape *shape);
void shape_release(Shape *shape);

// A rectangle shape with count 0 in the caller's 11 words (the empty layout for an empty rect). Edges
// are kept within INT_MIN + 1 .. INT_MAX - 1, clear of the band markers.
Shape *shape_init_rect(int32_t storage[kShapeRectWords], const IntRect &rect);
Shape *shape_new_rect(const IntRect &rect);

// New shapes (count 1) or a retained operand; the operands are untouched.
Shape *shape_union(Shape *a, Shape *b);
Shape *shape_intersect(Shape *a, Shape *b);
Shape *shape_subtract(Shape *a, Shape *b);
Shape *shape_union_rect(Shape *shape, const IntRect &rect);
Shape *shape_intersect_rect(Shape *shape, const IntRect &rect);
Shape *shape_subtract_rect(Shape *shape, const IntRect &rect);

// The same on a variable: the old value is released and the new one stored.
void shape_union_into(Shape **variable, Shape *s);
void shape_intersect_into(Shape **variable, Shape *s);
void shape_subtract_into(Shape **variable, Shape *s);
void shape_union_rect_into(Shape **variable, const IntRect &rect);
void shape_intersect_rect_into(Shape **variable, const IntRect &rect);
void shape_subtract_rect_into(Shape **variable, const IntRect &rect);

// The band merges behind the set operations, without fast paths.
enum class ShapeOperation { Union, Intersect, Subtract };
Shape *shape_merge_bands(ShapeOperation operation, const Shape *a, const Shape *b);
inline Shape *shape_union_bands(const Shape *a, const Shape *b)
{
    return shape_merge_bands(ShapeOperation::Union, a, b);
}
inline Shape *shape_intersect_bands(const Shape *a, const Shape *b)
{
    return shape_merge_bands(ShapeOperation::Intersect, a, b);
}
inline Shape *shape_subtract_bands(const Shape *a, const Shape *b)
{
    return shape_merge_bands(ShapeOperation::Subtract, a, b);
}

bool shape_equal(const Shape *a, const Shape *b);
bool shape_is_rect(const Shape *shape, const IntRect &rect);
// The zero rect for the empty shape.
IntRect shape_get_bounds(const Shape *shape);
int64_t shape_area(const Shape *shape);
bool shape_contains_rect(const Shape *shape, const IntRect &rect);
bool shape_intersects(const Shape *a, const Shape *b);
bool shape_intersects_rect(const Shape *shape, const IntRect &rect);

struct ShapeIterator {
    const Shape *shape;
    int32_t band;       // word offset of the current band, 0 before the first
    int32_t next_span;  // index of the next span in that band
};

inline ShapeIterator shape_iterator(const Shape *shape)
{
    return ShapeIterator{shape, 0, 0};
}

// The next span as a rectangle, bands from top to bottom and spans from left to right; false after the
// last one.
bool shape_next_rect(ShapeIterator *iterator, IntRect *rect);

// Conversion to and from the graphics library's regions.
DRSRegionRef shape_create_region(const Shape *shape);
// The empty shape for an empty region and for data that is not a well-formed band list.
Shape *shape_new_from_region(DRSRegionRef region);
// A counted shape of `length` bytes of band words (a region's data); the empty shape unless they form a
// canonical band list that ends exactly at the end of the data.
Shape *shape_new_from_band_words(const int32_t *data, size_t length);

} // namespace TN

#endif
