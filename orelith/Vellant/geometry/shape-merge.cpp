// The band merge behind union, intersection and subtraction of shapes.
#include "geometry/shape.h"
#include "geometry/shape-band-step.h"

#include "x-alloc.h"
#include "x-log.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A block of words: its start and its end.
struct WordBlock {
    int32_t *words;
    int32_t *end;
};

[[noreturn]] void out_of_memory(int64_t words)
{
    // Callers cannot carry a missing region on (a lost dirty area would never be redrawn), so a
    // region too large for memory ends the process as the small-object allocator does.
    x_warn("Tarnel: no memory for a region of %lld words\n", static_cast<long long>(words));
    std::abort();
}

constexpr int32_t kMaxWords = 0x1fffffff;

// Moves the `written` words of a block to a heap block with room for `count` more; the old block,
// unless it is the inline one, is freed. Takes and returns no more than fits in registers: a larger
// structure passes through memory, and a call that builds one on the stack costs the band loop a
// frame pointer and keeps the positions in memory.
__attribute__((noinline)) WordBlock grow_words(WordBlock old, int64_t written, const int32_t *inline_words,
                                               int32_t count)
{
    const int64_t old_capacity = old.end - old.words;
    const int64_t needed = written + count;
    int64_t capacity = old_capacity < 16 ? 16 : old_capacity;
    while (capacity < needed)
        capacity *= 2;
    if (capacity >= kMaxWords)
        out_of_memory(capacity);
    auto *words = static_cast<int32_t *>(x_alloc(size_t(capacity) * sizeof(int32_t)));
    if (!words)
        out_of_memory(capacity);
    std::memcpy(words, old.words, size_t(written) * sizeof(int32_t));
    if (old.words != inline_words)
        x_free(old.words, size_t(old_capacity) * sizeof(int32_t));
    return WordBlock{words, words + capacity};
}

// Output words collect in the caller's inline words (kInlineWords of them, on its stack) and move to the
// heap only for large results; the finished shape is allocated once, at its exact size. The positions
// are pointers, not indices: a store of an output word cannot alias a pointer, so the band loop keeps
// them in registers.
class ShapeBuilder {
public:
    enum : int32_t { kInlineWords = 1024 };

    explicit ShapeBuilder(int32_t (&inline_words)[kInlineWords])
        : _inline(inline_words), _words(inline_words), _end(inline_words + kInlineWords), _write(inline_words + 4),
          _previous(inline_words + 2)
    {
        // The header and the {INT_MIN, 2} band.
        inline_words[0] = 1;
        inline_words[1] = kInlineWords;
        inline_words[2] = INT_MIN;
        inline_words[3] = 2;
    }

    ~ShapeBuilder()
    {
        if (_words != _inline)
            x_free(_words, size_t(_end - _words) * sizeof(int32_t));
    }

    ShapeBuilder(const ShapeBuilder &) = delete;
    ShapeBuilder &operator=(const ShapeBuilder &) = delete;

    // Room for `count` more words at the write position.
    int32_t *reserve(int32_t count)
    {
        if (__builtin_expect(_end - _write < count, 0))
            grow(count);
        return _write;
    }

    // Ends the band written at the write position with n words; a band with the same spans as the
    // previous one is dropped, since the previous band already extends over its rows.
    void close_band(int32_t n)
    {
        int32_t *band = _write;
        band[1] = n;
        if (_previous[1] == n && same_spans(_previous + 2, band + 2, n - 2))
            return;
        _previous = band;
        _write = band + n;
    }

    // Bands that cannot equal their predecessor, copied as they are; `last` is the start of the last
    // of them, which becomes the band the next one is compared with.
    void append(const int32_t *bands, const int32_t *last)
    {
        const int32_t count = int32_t(last - bands) + last[1];
        int32_t *out = reserve(count);
        std::memcpy(out, bands, size_t(count) * sizeof(int32_t));
        _previous = out + (last - bands);
        _write = out + count;
    }

    // Room for about `count` words in all, made at once where the inline words would not do.
    void expect(int64_t count)
    {
        if (count > _end - _words)
            grow(int32_t(std::min<int64_t>(count, kMaxWords - 1) - (_write - _words)));
    }

    TN::Shape *finish()
    {
        const int32_t count = int32_t(_write - _words) + 1;
        if (count == 5)
            return TN::shape_empty();
        *reserve(1) = INT_MAX;
        // A large result already on the heap becomes the shape itself: words above the small-block
        // limit come from malloc (x_alloc's contract), so shrinking them with realloc keeps them
        // freeable by x_free with the shape's size.
        if (_words != _inline && size_t(count) * sizeof(int32_t) > X_ALLOC_MAX_SMALL) {
            auto *words = static_cast<int32_t *>(std::realloc(_words, size_t(count) * sizeof(int32_t)));
            if (!words)
                words = _words;
            _words = _inline;
            words[0] = 1;
            words[1] = count;
            return reinterpret_cast<TN::Shape *>(words);
        }
        auto *words = static_cast<int32_t *>(x_alloc(size_t(count) * sizeof(int32_t)));
        if (!words)
            out_of_memory(count);
        words[0] = 1;
        words[1] = count;
        std::memcpy(words + 2, _words + 2, size_t(count - 2) * sizeof(int32_t));
        return reinterpret_cast<TN::Shape *>(words);
    }

private:
    void grow(int32_t count)
    {
        const int64_t write = _write - _words, previous = _previous - _words;
        const WordBlock block = grow_words(WordBlock{_words, _end}, write, _inline, count);
        _words = block.words;
        _end = block.end;
        _write = _words + write;
        _previous = _words + previous;
    }

    // Bands are short: a loop beats a call to memcmp.
    static bool same_spans(const int32_t *a, const int32_t *b, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    int32_t *const _inline;
    // The words (the inline ones or a heap block), their end, the write position and the start of
    // the last band written.
    int32_t *_words;
    int32_t *_end;
    int32_t *_write;
    int32_t *_previous;
};

// The spans of one band of the result from the spans of a and b. Equivalent to walking the x values
// of both with an inside state (in a, in b) and writing an x wherever the result changes from outside
// to inside or back; whole spans are taken at a time because that branches far less. Touching spans
// join, so every band comes out with the fewest spans.
int32_t *union_spans(const int32_t *xa, const int32_t *end_a, const int32_t *xb, const int32_t *end_b, int32_t *x)
{
    while (xa != end_a && xb != end_b) {
        // The span that starts first, chosen without a branch: interleaved spans of the two
        // operands would defeat the branch predictor.
        const bool take_a = xa[0] <= xb[0];
        const int32_t start = take_a ? xa[0] : xb[0];
        int32_t end = take_a ? xa[1] : xb[1];
        xa += take_a ? 2 : 0;
        xb += take_a ? 0 : 2;
        for (;;) {
            if (xa != end_a && xa[0] <= end) {
                if (xa[1] > end)
                    end = xa[1];
                xa += 2;
            } else if (xb != end_b && xb[0] <= end) {
                if (xb[1] > end)
                    end = xb[1];
                xb += 2;
            } else {
                break;
            }
        }
        x[0] = start;
        x[1] = end;
        x += 2;
    }
    // One operand is left: its spans are apart from each other and from the last one written.
    const int32_t *rest = xa != end_a ? xa : xb, *rest_end = xa != end_a ? end_a : end_b;
    for (; rest != rest_end; ++rest)
        *x++ = *rest;
    return x;
}

__attribute__((always_inline)) inline int32_t *intersect_spans(const int32_t *xa, const int32_t *end_a,
                                                               const int32_t *xb, const int32_t *end_b, int32_t *x)
{
    while (xa != end_a && xb != end_b) {
        const int32_t start = xa[0] > xb[0] ? xa[0] : xb[0];
        const int32_t end = xa[1] < xb[1] ? xa[1] : xb[1];
        if (start < end) {
            x[0] = start;
            x[1] = end;
            x += 2;
        }
        if (xa[1] < xb[1]) {
            xa += 2;
        } else if (xb[1] < xa[1]) {
            xb += 2;
        } else {
            xa += 2;
            xb += 2;
        }
    }
    return x;
}

// The intersection of bands of many spans is not inlined into the band walk: there, beside the
// walk's own pointers, its loop runs out of registers and keeps a position in memory, which doubles
// the time of such bands. Bands of a few spans, the usual ones, are intersected inline: a call would
// cost them more than the merge.
__attribute__((noinline)) int32_t *intersect_many_spans(const int32_t *xa, const int32_t *end_a, const int32_t *xb,
                                                        const int32_t *end_b, int32_t *x)
{
    return intersect_spans(xa, end_a, xb, end_b, x);
}

int32_t *subtract_spans(const int32_t *xa, const int32_t *end_a, const int32_t *xb, const int32_t *end_b, int32_t *x)
{
    for (; xa != end_a; xa += 2) {
        int32_t start = xa[0];
        const int32_t end = xa[1];
        while (xb != end_b && xb[1] <= start)
            xb += 2;
        // b's spans across [start, end): what lies between them stays. A span of b reaching past end
        // is kept for a's next span.
        while (xb != end_b && xb[0] < end) {
            if (xb[0] > start) {
                x[0] = start;
                x[1] = xb[0];
                x += 2;
            }
            if (xb[1] >= end) {
                start = end;
                break;
            }
            start = xb[1];
            xb += 2;
        }
        if (start < end) {
            x[0] = start;
            x[1] = end;
            x += 2;
        }
    }
    return x;
}

// Spans of both bands together up to which an intersection is merged inline (see intersect_many_spans).
constexpr int32_t kFewSpans = 12;

// Writes the band at y of the current bands of a and b. Inlined into the band walk: it runs once per
// output band.
template <TN::ShapeOperation operation>
__attribute__((always_inline)) inline void merge_band(ShapeBuilder &builder, int32_t y, const int32_t *band_a, const int32_t *band_b)
{
    const int32_t *xa = band_a + 2, *end_a = band_a + band_a[1];
    const int32_t *xb = band_b + 2, *end_b = band_b + band_b[1];
    int32_t *out = builder.reserve(band_a[1] + band_b[1] - 2);
    out[0] = y;
    int32_t *x;
    // A band without spans on either side leaves the other one's spans or nothing.
    if (xa == end_a || xb == end_b) {
        x = out + 2;
        const bool keep_a = xb == end_b && operation != TN::ShapeOperation::Intersect;
        const bool keep_b = xa == end_a && operation == TN::ShapeOperation::Union;
        if (keep_a)
            for (; xa != end_a; ++xa)
                *x++ = *xa;
        else if (keep_b)
            for (; xb != end_b; ++xb)
                *x++ = *xb;
        builder.close_band(int32_t(x - out));
        return;
    }
    switch (operation) {
    case TN::ShapeOperation::Union: x = union_spans(xa, end_a, xb, end_b, out + 2); break;
    case TN::ShapeOperation::Intersect:
        x = (end_a - xa) + (end_b - xb) <= 2 * kFewSpans ? intersect_spans(xa, end_a, xb, end_b, out + 2)
                                                          : intersect_many_spans(xa, end_a, xb, end_b, out + 2);
        break;
    case TN::ShapeOperation::Subtract: x = subtract_spans(xa, end_a, xb, end_b, out + 2); break;
    }
    builder.close_band(int32_t(x - out));
}

// Appends the remaining bands of one operand after the other ran out (its last band, without spans, is
// `empty_band`): the first goes through the merge so that it can join the last output band.
template <TN::ShapeOperation operation>
void append_rest(ShapeBuilder &builder, const int32_t *next, const int32_t *empty_band, bool rest_is_a)
{
    if (*next == INT_MAX)
        return;
    if (rest_is_a)
        merge_band<operation>(builder, next[0], next, empty_band);
    else
        merge_band<operation>(builder, next[0], empty_band, next);
    const int32_t *first = next + next[1];
    if (*first == INT_MAX)
        return;
    const int32_t *last = first;
    while (last[last[1]] != INT_MAX)
        last += last[1];
    builder.append(first, last);
}

// Moves past the bands of one operand that start above the other's first band (at `top`): their rows
// meet only the other's empty first band, so the result there is the band itself (`keep`) or nothing.
// `band` and `next` advance to the last band skipped and the one after it.
void skip_leading_bands(ShapeBuilder &builder, const int32_t *&band, const int32_t *&next, int32_t top, bool keep)
{
    if (*next >= top)
        return;
    const int32_t *first = next;
    while (*next < top) {
        band = next;
        next += next[1];
    }
    if (keep)
        builder.append(first, band);
}

template <TN::ShapeOperation operation>
TN::Shape *merge(const TN::Shape *a, const TN::Shape *b)
{
    int32_t inline_words[ShapeBuilder::kInlineWords];
    ShapeBuilder builder(inline_words);
    builder.expect(int64_t(TN::shape_word_count(a)) + TN::shape_word_count(b));
    const int32_t *band_a = TN::shape_words(a) + 2, *band_b = TN::shape_words(b) + 2;
    const int32_t *next_a = band_a + band_a[1], *next_b = band_b + band_b[1];
    const int32_t top_a = *next_a, top_b = *next_b;
    if (top_a != INT_MAX && top_b != INT_MAX) {
        if (top_a < top_b)
            skip_leading_bands(builder, band_a, next_a, top_b, operation != TN::ShapeOperation::Intersect);
        else if (top_b < top_a)
            skip_leading_bands(builder, band_b, next_b, top_a, operation == TN::ShapeOperation::Union);
    }
    for (int32_t y; (y = TN::shape_step_bands(band_a, next_a, band_b, next_b)) != INT_MAX;)
        merge_band<operation>(builder, y, band_a, band_b);
    if (operation == TN::ShapeOperation::Union) {
        if (*next_a == INT_MAX)
            append_rest<operation>(builder, next_b, band_a, false);
        else
            append_rest<operation>(builder, next_a, band_b, true);
    } else if (operation == TN::ShapeOperation::Subtract) {
        if (*next_b == INT_MAX)
            append_rest<operation>(builder, next_a, band_b, true);
    }
    return builder.finish();
}

} // namespace

TN::Shape *TN::shape_merge_bands(ShapeOperation operation, const Shape *a, const Shape *b)
{
    switch (operation) {
    case ShapeOperation::Union: return merge<ShapeOperation::Union>(a, b);
    case ShapeOperation::Intersect: return merge<ShapeOperation::Intersect>(a, b);
    case ShapeOperation::Subtract: return merge<ShapeOperation::Subtract>(a, b);
    }
    return nullptr;
}
