// Shapes: construction, reference counts, set operations with their fast paths, queries, iteration.
#include "geometry/shape.h"
#include "geometry/shape-band-step.h"

#include "x-alloc.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Builds, counts, combines and queries shapes held as flat band arrays. The set operations first
// look for an answer in the word counts (5 for empty, 11 for one rectangle) or in a containment
// test, and only then run a band merge. Each hands its caller one reference, and the variants that
// take a variable trade its old reference for the new one. Rectangle arguments become shapes with
// count 0 in stack storage, which shape_retain copies when a result must outlive the call. The
// static empty shape also has count 0, so it is neither counted nor freed.
int32_t empty_words[TN::kShapeEmptyWords] = {0, TN::kShapeEmptyWords, INT_MIN, 2, INT_MAX};

// Band edges stay clear of INT_MIN (the first band) and INT_MAX (the terminator).
constexpr int64_t kLowestEdge = int64_t(INT_MIN) + 1;
constexpr int64_t kHighestEdge = int64_t(INT_MAX) - 1;

int32_t clamp_edge(int64_t v)
{
    return int32_t(std::min(std::max(v, kLowestEdge), kHighestEdge));
}

bool rect_is_empty(const TN::IntRect &rect)
{
    return rect.width <= 0 || rect.height <= 0;
}

// Whether two non-empty shapes share a row: their first real bands start their rows, their closing
// bands (just before the terminator) end them.
bool rows_overlap(const TN::Shape *a, const TN::Shape *b)
{
    // Words 2 and 3 are the opening band, so word 4 is the first real y. The last three words are
    // the closing {y, 2} and the terminator, so the bottom is at count - 3, word 8 for a
    // rectangle. Rows are half-open: 0..10 and 10..20 do not overlap.
    const int32_t *wa = TN::shape_words(a), *wb = TN::shape_words(b);
    const int32_t top_a = wa[4], bottom_a = wa[wa[1] - 3], top_b = wb[4], bottom_b = wb[wb[1] - 3];
    return top_a < bottom_b && top_b < bottom_a;
}

// Stores `result` in the variable, releasing what it held; a result that is the variable's own shape
// (retained once more by the operation) only gives that reference back.
void replace(TN::Shape **variable, TN::Shape *result)
{
    // The release must come last: when the operation returned the old shape itself, its count goes
    // from 2 back to 1 and not to 0.
    TN::Shape *old = *variable;
    *variable = result;
    TN::shape_release(old);
}

} // namespace

TN::Shape *TN::shape_empty()
{
    return reinterpret_cast<Shape *>(empty_words);
}

// The returned pointer can differ from the argument, so callers must keep the result and not the
// shape they passed.
TN::Shape *TN::shape_retain(Shape *shape)
{
    int32_t *words = shape_words(shape);
    if (words[0] > 0) {
        // Relaxed order is enough, as the caller already holds a reference that keeps the array
        // alive.
        __atomic_add_fetch(&words[0], 1, __ATOMIC_RELAXED);
        return shape;
    }
    if (words[1] == kShapeEmptyWords)
        return shape_empty();
    // A shape in static or caller storage lives only as long as its storage: keep a counted copy.
    const size_t bytes = size_t(words[1]) * sizeof(int32_t);
    auto *copy = static_cast<int32_t *>(x_alloc(bytes));
    std::memcpy(copy, words, bytes);
    // The copied words brought the source's count of 0 with them, which would make shape_release
    // ignore the copy.
    copy[0] = 1;
    return reinterpret_cast<Shape *>(copy);
}

void TN::shape_release(Shape *shape)
{
    // Null is accepted here, unlike in the operations that read the word count straight away.
    if (!shape)
        return;
    int32_t *words = shape_words(shape);
    if (words[1] == kShapeEmptyWords || words[0] <= 0)
        return;
    // The acquire-release order makes every other holder's use of the array happen before the free
    // below.
    if (__atomic_sub_fetch(&words[0], 1, __ATOMIC_ACQ_REL) != 0)
        return;
    // The word count is needed for the size passed to x_free, so it is read before -1 overwrites
    // it.
    const int32_t count = words[1];
    words[1] = -1;
    x_free(words, size_t(count) * sizeof(int32_t));
}

TN::Shape *TN::shape_init_rect(int32_t storage[kShapeRectWords], const IntRect &rect)
{
    // The far edges are summed in 64 bits, since x + width may not fit an int. With x = 2147483000
    // and width = 1000 the sum 2147484000 is clamped to 2147483646.
    const int32_t x0 = clamp_edge(rect.x), x1 = clamp_edge(int64_t(rect.x) + rect.width);
    const int32_t y0 = clamp_edge(rect.y), y1 = clamp_edge(int64_t(rect.y) + rect.height);
    // Clamping can collapse a rect that has a positive size: x = INT_MAX with width 5 puts both
    // edges at INT_MAX - 1. A span of no width would break the strictly increasing x values, so
    // the empty layout is used.
    if (rect_is_empty(rect) || x0 >= x1 || y0 >= y1) {
        std::memcpy(storage, empty_words, sizeof(empty_words));
        return reinterpret_cast<Shape *>(storage);
    }
    // The rect {10, 20, 30, 40} gives {0, 11, INT_MIN, 2, 20, 4, 10, 40, 60, 2, INT_MAX}.
    const int32_t words[kShapeRectWords] = {0, kShapeRectWords, INT_MIN, 2, y0, 4, x0, x1, y1, 2, INT_MAX};
    std::memcpy(storage, words, sizeof(words));
    return reinterpret_cast<Shape *>(storage);
}

TN::Shape *TN::shape_new_rect(const IntRect &rect)
{
    int32_t storage[kShapeRectWords];
    // The local shape has count 0, so retaining it yields a heap copy with count 1, or the static
    // empty shape.
    return shape_retain(shape_init_rect(storage, rect));
}

TN::Shape *TN::shape_union(Shape *a, Shape *b)
{
    if (shape_is_empty(a))
        return shape_retain(b);
    if (shape_is_empty(b))
        return shape_retain(a);
    if (shape_is_single_rect(a) && shape_is_single_rect(b)) {
        const IntRect ra = shape_single_rect(a), rb = shape_single_rect(b);
        if (ra.contains(rb))
            return shape_retain(a);
        if (rb.contains(ra))
            return shape_retain(b);
    }
    // One rectangle inside a shape of several bands or spans: the larger operand is the union, and
    // the merge and its new array are saved.
    if (shape_is_single_rect(a) && shape_contains_rect(b, shape_single_rect(a)))
        return shape_retain(b);
    if (shape_is_single_rect(b) && shape_contains_rect(a, shape_single_rect(b)))
        return shape_retain(a);
    return shape_union_bands(a, b);
}

TN::Shape *TN::shape_intersect(Shape *a, Shape *b)
{
    if (shape_is_empty(a) || shape_is_empty(b))
        return shape_empty();
    if (shape_is_single_rect(a) && shape_is_single_rect(b)) {
        const IntRect ra = shape_single_rect(a), rb = shape_single_rect(b);
        if (rb.contains(ra))
            return shape_retain(a);
        if (ra.contains(rb))
            return shape_retain(b);
        // The overlap is worked out on a copy, because intersect changes its object and returns
        // false when nothing is left.
        IntRect overlap = ra;
        if (!overlap.intersect(rb))
            return shape_empty();
        return shape_new_rect(overlap);
    }
    if (!rows_overlap(a, b))
        return shape_empty();
    return shape_intersect_bands(a, b);
}

TN::Shape *TN::shape_subtract(Shape *a, Shape *b)
{
    // With no row in common there is nothing to remove, so the operand itself is shared.
    if (shape_is_empty(a) || shape_is_empty(b) || !rows_overlap(a, b))
        return shape_retain(a);
    return shape_subtract_bands(a, b);
}

TN::Shape *TN::shape_union_rect(Shape *shape, const IntRect &rect)
{
    if (rect_is_empty(rect))
        return shape_retain(shape);
    if (shape_is_empty(shape))
        return shape_new_rect(rect);
    int32_t storage[kShapeRectWords];
    // If the rect covers the whole shape, the union retains the stack operand, which copies it out
    // of storage before this function returns.
    return shape_union(shape, shape_init_rect(storage, rect));
}

TN::Shape *TN::shape_intersect_rect(Shape *shape, const IntRect &rect)
{
    if (rect_is_empty(rect) || shape_is_empty(shape))
        return shape_empty();
    int32_t storage[kShapeRectWords];
    return shape_intersect(shape, shape_init_rect(storage, rect));
}

TN::Shape *TN::shape_subtract_rect(Shape *shape, const IntRect &rect)
{
    if (rect_is_empty(rect) || shape_is_empty(shape))
        return shape_retain(shape);
    int32_t storage[kShapeRectWords];
    Shape *r = shape_init_rect(storage, rect);
    // A rect with a positive size can still have been clamped to the empty layout.
    if (shape_is_empty(r))
        return shape_retain(shape);
    // There is no row test on this path, so a rect above or below the shape goes through the merge
    // as well.
    return shape_subtract_bands(shape, r);
}

void TN::shape_union_into(Shape **variable, Shape *s)
{
    if (shape_is_empty(s))
        return;
    replace(variable, shape_union(*variable, s));
}

void TN::shape_intersect_into(Shape **variable, Shape *s)
{
    Shape *v = *variable;
    if (shape_is_empty(v))
        return;
    if (shape_is_single_rect(v) && shape_is_single_rect(s)) {
        const IntRect rv = shape_single_rect(v), rs = shape_single_rect(s);
        // The variable's rectangle lies inside the other one, so it already is the result and
        // keeps its reference.
        if (rs.contains(rv))
            return;
        IntRect overlap = rv;
        int32_t *words = shape_words(v);
        // The count must be exactly 1: a shared array would change for its other holders, and 0
        // marks static or caller storage. {0, 0, 10, 10} cut by {4, 6, 20, 20} leaves {4, 6, 6,
        // 4}, stored as y 6..10 and x 4..10; the other words are the same for any rectangle.
        // Disjoint rectangles fall through to shape_intersect, which returns the empty shape.
        if (overlap.intersect(rs) && words[0] == 1) {
            // The only reference: the corners change in place, without a new array.
            words[4] = overlap.y;
            words[6] = overlap.x;
            words[7] = overlap.x + overlap.width;
            words[8] = overlap.y + overlap.height;
            return;
        }
    }
    replace(variable, shape_intersect(v, s));
}

void TN::shape_subtract_into(Shape **variable, Shape *s)
{
    if (shape_is_empty(*variable) || shape_is_empty(s))
        return;
    replace(variable, shape_subtract(*variable, s));
}

void TN::shape_union_rect_into(Shape **variable, const IntRect &rect)
{
    if (rect_is_empty(rect))
        return;
    replace(variable, shape_union_rect(*variable, rect));
}

void TN::shape_intersect_rect_into(Shape **variable, const IntRect &rect)
{
    if (shape_is_empty(*variable))
        return;
    int32_t storage[kShapeRectWords];
    Shape *r = shape_init_rect(storage, rect);
    if (shape_is_empty(r)) {
        // The static empty shape is not counted, so it can be stored without a retain.
        replace(variable, shape_empty());
        return;
    }
    shape_intersect_into(variable, r);
}

void TN::shape_subtract_rect_into(Shape **variable, const IntRect &rect)
{
    if (shape_is_empty(*variable) || rect_is_empty(rect))
        return;
    replace(variable, shape_subtract_rect(*variable, rect));
}

bool TN::shape_equal(const Shape *a, const Shape *b)
{
    const int32_t n = shape_word_count(a);
    if (n != shape_word_count(b))
        return false;
    // The reference count in word 0 is left out, since equal shapes may have different numbers of
    // holders.
    return std::memcmp(shape_words(a) + 2, shape_words(b) + 2, size_t(n - 2) * sizeof(int32_t)) == 0;
}

bool TN::shape_is_rect(const Shape *shape, const IntRect &rect)
{
    return shape_is_single_rect(shape) && shape_single_rect(shape) == rect;
}

TN::IntRect TN::shape_get_bounds(const Shape *shape)
{
    if (shape_is_empty(shape))
        return kIntRectZero;
    if (shape_is_single_rect(shape))
        return shape_single_rect(shape);
    // Starts past the opening band, whose y of INT_MIN is not a real edge.
    const int32_t *band = shape_words(shape) + 4;
    const int32_t top = band[0];
    int32_t left = INT_MAX, right = INT_MIN, bottom = top;
    for (; band[0] != INT_MAX; band += band[1]) {
        const int32_t n = band[1];
        if (n == 2)
            continue;
        left = std::min(left, band[2]);
        right = std::max(right, band[n - 1]);
        // The word after a band is the next band's y, so this is where the band ends. Gap bands
        // are skipped above and never move the bottom. Bands {0, 4, 5, 10}, {10, 2}, {20, 6, 0, 3,
        // 8, 12}, {30, 2} give left 0, right 12, top 0 and bottom 30.
        bottom = band[n];
    }
    const int64_t width = int64_t(right) - left, height = int64_t(bottom) - top;
    return IntRect{left, top, int32_t(std::min<int64_t>(width, INT_MAX)), int32_t(std::min<int64_t>(height, INT_MAX))};
}

int64_t TN::shape_area(const Shape *shape)
{
    int64_t area = 0;
    for (const int32_t *band = shape_words(shape) + 2; band[0] != INT_MAX; band += band[1]) {
        const int32_t n = band[1];
        if (n == 2)
            continue;
        int64_t width = 0;
        for (int32_t i = 2; i < n; i += 2)
            width += int64_t(band[i + 1]) - band[i];
        // Reading band[n] as a y is valid because a band with spans is never the last one. Spans
        // 0..3 and 8..12 over rows 20..30 add 7 * 10 = 70.
        area += width * (int64_t(band[n]) - band[0]);
    }
    return area;
}

bool TN::shape_contains_rect(const Shape *shape, const IntRect &rect)
{
    if (rect_is_empty(rect) || shape_is_empty(shape))
        return false;
    const int64_t left = rect.x, right = int64_t(rect.x) + rect.width, bottom = int64_t(rect.y) + rect.height;
    // The band holding the rect's top row.
    const int32_t *band = shape_words(shape) + 2;
    // Stops at the last band at the latest. A rect that starts above the shape stays on the
    // opening band, which has no spans, and so fails below.
    while (band[band[1]] != INT_MAX && band[band[1]] <= rect.y)
        band += band[1];
    // Every band down to the rect's bottom needs one span across the whole width.
    for (; band[0] != INT_MAX && band[0] < bottom; band += band[1]) {
        const int32_t n = band[1];
        bool covered = false;
        // Spans never touch, so two of them cannot cover the width together. Once a span starts
        // right of the rect's left edge, the later ones do too.
        for (int32_t i = 2; i < n; i += 2) {
            if (band[i] > left)
                break;
            if (band[i + 1] >= right) {
                covered = true;
                break;
            }
        }
        if (!covered)
            return false;
    }
    return true;
}

bool TN::shape_intersects(const Shape *a, const Shape *b)
{
    if (shape_is_empty(a) || shape_is_empty(b))
        return false;
    const int32_t *band_a = shape_words(a) + 2, *band_b = shape_words(b) + 2;
    const int32_t *next_a = band_a + band_a[1], *next_b = band_b + band_b[1];
    while (shape_step_bands(band_a, next_a, band_b, next_b) != INT_MAX) {
        const int32_t *xa = band_a + 2, *end_a = band_a + band_a[1];
        const int32_t *xb = band_b + 2, *end_b = band_b + band_b[1];
        // Both span lists are walked together, dropping whichever span ends before the other
        // begins. Spans are half-open, so 0..5 and 5..9 do not meet.
        while (xa != end_a && xb != end_b) {
            if (xa[1] <= xb[0])
                xa += 2;
            else if (xb[1] <= xa[0])
                xb += 2;
            else
                return true;
        }
    }
    return false;
}

bool TN::shape_intersects_rect(const Shape *shape, const IntRect &rect)
{
    if (rect_is_empty(rect))
        return false;
    if (shape_is_single_rect(shape))
        return shape_single_rect(shape).intersects(rect);
    int32_t storage[kShapeRectWords];
    return shape_intersects(shape, shape_init_rect(storage, rect));
}

// The iterator holds a plain pointer and a word offset, so the shape must stay alive and unchanged
// between calls. At the terminator the offset no longer moves, and further calls keep returning
// false.
bool TN::shape_next_rect(ShapeIterator *iterator, IntRect *rect)
{
    const int32_t *words = shape_words(iterator->shape);
    if (iterator->band == 0) {
        iterator->band = 2;
        iterator->next_span = 0;
    }
    for (;;) {
        const int32_t *band = words + iterator->band;
        if (band[0] == INT_MAX)
            return false;
        const int32_t n = band[1];
        // Span 0 is at words 2 and 3 of the band, span 1 at words 4 and 5.
        const int32_t i = 2 + 2 * iterator->next_span;
        if (i < n) {
            ++iterator->next_span;
            // Spans of far-apart clamped edges can be wider than an int: such sizes read as infinite.
            const int64_t width = int64_t(band[i + 1]) - band[i], height = int64_t(band[n]) - band[0];
            *rect = IntRect{band[i], band[0], int32_t(std::min<int64_t>(width, INT_MAX)),
                            int32_t(std::min<int64_t>(height, INT_MAX))};
            return true;
        }
        // Reached when the band's spans are used up, and at once for bands without spans, such as
        // the opening one and gaps.
        iterator->band += n;
        iterator->next_span = 0;
    }
}
