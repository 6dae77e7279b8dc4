// Shapes word for word on small cases, and on random rectangles against a pixel model and against
// pixman's regions.
#include "geometry/shape.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <climits>
#include <random>
#include <thread>
#include <vector>

namespace {

using TN::IntRect;
using TN::Shape;

// Word 1 holds the length of the whole shape in words, counting the two header words and the
// terminator, so it bounds the copy.
std::vector<int32_t> words_of(const Shape *shape)
{
    const int32_t *w = TN::shape_words(shape);
    return std::vector<int32_t>(w, w + w[1]);
}

// Every invariant the operations promise: a failure names the first broken one.
::testing::AssertionResult canonical(const Shape *shape)
{
    // Word 0 is the reference count and word 1 the length. Bands follow from word 2, as y, band
    // size in words, then pairs of x edges; a band reaches down to the y of the next one. The size
    // includes its own two words, so a band of size 2 has no spans.
    const int32_t *w = TN::shape_words(shape);
    const int32_t length = w[1];
    // Emptiness is decided by length, but the pointer must also be the static shape, because
    // callers compare against it by address.
    if (length == TN::kShapeEmptyWords)
        return shape == TN::shape_empty() ? ::testing::AssertionSuccess()
                                          : ::testing::AssertionFailure() << "an empty shape that is not the static one";
    // A count of 0 belongs to the static empty shape and to caller storage, so an operation's
    // non-empty result must hold at least 1.
    if (w[0] < 1)
        return ::testing::AssertionFailure() << "count " << w[0];
    if (w[2] != INT_MIN || w[3] != 2 || w[length - 1] != INT_MAX)
        return ::testing::AssertionFailure() << "bad first band or terminator";
    // Starting at the opening INT_MIN band lets the first real band go through the same
    // comparisons as later ones, with no special case.
    int32_t previous = 2, bands = 0;
    for (int32_t i = 4; i < length - 1;) {
        const int32_t n = w[i + 1];
        // The lower bound guarantees that the loop advances, and the upper one keeps a band from
        // swallowing the terminator. If a band began one word early, its size would read as
        // INT_MAX, which is odd and so is rejected before the addition.
        if (n < 2 || n % 2 || i + n > length - 1)
            return ::testing::AssertionFailure() << "bad band size at " << i;
        if (w[i] <= w[previous])
            return ::testing::AssertionFailure() << "y not increasing at " << i;
        // Strict growth across all edges rules out empty spans, overlaps and touching spans at
        // once: 0, 5, 5, 8 fails because it should be the single span 0, 8.
        for (int32_t k = 3; k < n; ++k)
            if (w[i + k] <= w[i + k - 1])
                return ::testing::AssertionFailure() << "x not increasing at " << i;
        // Sizes are compared first so that the span comparison stays within both bands. Equal
        // neighbours should have been one taller band; the opening band counts as a neighbour, so
        // a leading band without spans fails here too.
        if (w[previous + 1] == n && std::equal(w + previous + 2, w + previous + n, w + i + 2))
            return ::testing::AssertionFailure() << "equal bands at " << i;
        previous = i;
        i += n;
        ++bands;
    }
    // The last band supplies the bottom edge of the spans above it; spans of its own would have no
    // bottom.
    if (w[previous + 1] != 2)
        return ::testing::AssertionFailure() << "the last band has spans";
    if (bands == 0)
        return ::testing::AssertionFailure() << "no band";
    return ::testing::AssertionSuccess();
}

// Gives one rectangle for each span of each band, top to bottom and left to right. Spans that line
// up in neighbouring bands are not joined, so the order and the splits can be compared exactly.
std::vector<IntRect> rects_of(const Shape *shape)
{
    std::vector<IntRect> rects;
    TN::ShapeIterator it = TN::shape_iterator(shape);
    IntRect r;
    while (TN::shape_next_rect(&it, &r))
        rects.push_back(r);
    return rects;
}

TEST(Shape, EmptyAndRectangleLayouts)
{
    const std::vector<int32_t> empty = {0, 5, INT_MIN, 2, INT_MAX};
    EXPECT_EQ(words_of(TN::shape_empty()), empty);

    Shape *r = TN::shape_new_rect(IntRect{3, 4, 5, 6});
    // The rectangle's row starts at y = 4 with the span 3..8, since 3 + 5 = 8, and the empty band
    // at 4 + 6 = 10 closes it.
    EXPECT_EQ(words_of(r), (std::vector<int32_t>{1, 11, INT_MIN, 2, 4, 4, 3, 8, 10, 2, INT_MAX}));
    EXPECT_TRUE(TN::shape_is_rect(r, IntRect{3, 4, 5, 6}));
    EXPECT_FALSE(TN::shape_is_rect(r, IntRect{3, 4, 5, 7}));
    TN::shape_release(r);

    // Zero and negative sizes both give the static empty shape, which needs no release.
    EXPECT_EQ(TN::shape_new_rect(IntRect{3, 4, 0, 6}), TN::shape_empty());
    EXPECT_EQ(TN::shape_new_rect(IntRect{3, 4, 5, -1}), TN::shape_empty());
    int32_t storage[TN::kShapeRectWords];
    EXPECT_EQ(words_of(TN::shape_init_rect(storage, IntRect{1, 1, 0, 0})), empty);

    // Rectangles at the far ends of the int range: edges stay clear of the band markers, and a span
    // wider than an int reads as infinitely wide instead of overflowing.
    Shape *left = TN::shape_new_rect(IntRect{INT_MIN, 0, INT_MAX, 1});
    Shape *right = TN::shape_new_rect(IntRect{-1, 0, INT_MAX, 1});
    // The left rectangle ends at INT_MIN + INT_MAX = -1, exactly where the right one starts, so
    // the two spans must merge into one.
    Shape *both = TN::shape_union(left, right);
    EXPECT_TRUE(canonical(both));
    // Words 6 and 7 are the x edges of the first band's first span. The left edge is moved in by
    // one from INT_MIN, which is kept for the opening marker.
    EXPECT_EQ(TN::shape_words(both)[6], INT_MIN + 1);
    EXPECT_EQ(TN::shape_words(both)[7], INT_MAX - 1);
    const std::vector<IntRect> spans = rects_of(both);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].width, INT_MAX);
    EXPECT_EQ(TN::shape_get_bounds(both).width, INT_MAX);
    // The span runs from INT_MIN + 1 to INT_MAX - 1, which is 4294967293 columns by one row. The
    // area is exact in 64 bits even though the width above is capped at INT_MAX.
    EXPECT_EQ(TN::shape_area(both), int64_t(INT_MAX) * 2 - 1);
    for (Shape *s : {left, right, both})
        TN::shape_release(s);

    // The infinite rectangle is an ordinary rectangle of far edges.
    Shape *infinite = TN::shape_new_rect(TN::kIntRectInfinite);
    EXPECT_TRUE(TN::shape_is_rect(infinite, TN::kIntRectInfinite));
    EXPECT_EQ(TN::shape_area(infinite), int64_t(INT_MAX) * INT_MAX);
    TN::shape_release(infinite);
}

TEST(Shape, RetainCopiesShapesFromCallerStorage)
{
    int32_t storage[TN::kShapeRectWords];
    Shape *local = TN::shape_init_rect(storage, IntRect{0, 0, 2, 2});
    // A count of 0 marks a shape living in caller storage. Such a shape must not outlive that
    // storage, which is why retaining it makes a copy instead of raising the count.
    EXPECT_EQ(storage[0], 0);
    Shape *kept = TN::shape_retain(local);
    EXPECT_NE(kept, local);
    EXPECT_EQ(TN::shape_words(kept)[0], 1);
    EXPECT_TRUE(TN::shape_equal(kept, local));
    // This call adds a second reference to the copy, hence the two releases below.
    EXPECT_EQ(TN::shape_retain(kept), kept);
    EXPECT_EQ(TN::shape_words(kept)[0], 2);
    TN::shape_release(kept);
    TN::shape_release(kept);

    int32_t empty_storage[TN::kShapeRectWords];
    // An empty rectangle in caller storage needs no copy: retaining it yields the static shape.
    EXPECT_EQ(TN::shape_retain(TN::shape_init_rect(empty_storage, TN::kIntRectZero)), TN::shape_empty());
    TN::shape_release(TN::shape_empty()); // the static shape is never counted
    EXPECT_EQ(TN::shape_words(TN::shape_empty())[1], 5);
    TN::shape_release(local);              // nor is caller storage
    EXPECT_EQ(storage[0], 0);
    TN::shape_release(nullptr);
}

TEST(Shape, SharedAcrossThreads)
{
    // Threads retain and release one shape; the last release alone frees it.
    Shape *shared = TN::shape_new_rect(IntRect{0, 0, 8, 8});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 20000; ++i) {
                // Each pass owns a reference while it reads the words, so counts rise and fall in
                // four threads at once.
                Shape *mine = TN::shape_retain(shared);
                // The cut column is i % 8, always inside the 8 by 8 square, so a real subtraction
                // reads the shared words while other threads change the count.
                Shape *cut = TN::shape_subtract_rect(mine, IntRect{i % 8, 0, 1, 1});
                TN::shape_release(cut);
                TN::shape_release(mine);
            }
        });
    for (std::thread &t : threads)
        t.join();
    // Read after all joins, when no thread can still change it. A lost increment or decrement
    // would leave something other than the one reference held here.
    EXPECT_EQ(TN::shape_words(shared)[0], 1);
    TN::shape_release(shared);
}

TEST(Shape, TouchingRectanglesMerge)
{
    Shape *a = TN::shape_new_rect(IntRect{0, 0, 10, 10});
    Shape *right = TN::shape_new_rect(IntRect{10, 0, 10, 10});
    Shape *below = TN::shape_new_rect(IntRect{0, 10, 10, 10});
    Shape *corner = TN::shape_new_rect(IntRect{10, 0, 5, 5});

    // Spans 0..10 and 10..20 share an edge, and the canonical form requires them to become the
    // single span 0..20.
    Shape *wide = TN::shape_union(a, right);
    EXPECT_TRUE(TN::shape_is_rect(wide, IntRect{0, 0, 20, 10}));
    // Here the bands carry the same span 0..10 in rows 0..10 and 10..20, so they must collapse
    // into one band.
    Shape *tall = TN::shape_union(a, below);
    EXPECT_TRUE(TN::shape_is_rect(tall, IntRect{0, 0, 10, 20}));
    // The rectangles meet at x = 10 but share no pixel. The general entry, the band entry and the
    // yes-or-no test must agree on that, and both intersections must return the static shape.
    EXPECT_EQ(TN::shape_intersect(a, corner), TN::shape_empty());
    EXPECT_EQ(TN::shape_intersect_bands(a, corner), TN::shape_empty());
    EXPECT_FALSE(TN::shape_intersects(a, corner));

    for (Shape *s : {a, right, below, corner, wide, tall})
        TN::shape_release(s);
}

TEST(Shape, SubtractingAHoleMakesThreeBands)
{
    Shape *square = TN::shape_new_rect(IntRect{0, 0, 6, 6});
    Shape *holed = TN::shape_subtract_rect(square, IntRect{2, 2, 2, 2});
    // The 21 words are 2 of header, 2 of opening band, bands of 4, 6 and 4 words at y = 0, 2 and
    // 4, 2 for the closing band at y = 6, and the terminator. The middle band holds the spans 0..2
    // and 4..6 on either side of the hole.
    EXPECT_EQ(words_of(holed), (std::vector<int32_t>{1, 21, INT_MIN, 2, 0, 4, 0, 6, 2, 6, 0, 2, 4, 6, 4, 4, 0, 6,
                                                     6, 2, INT_MAX}));
    EXPECT_EQ(TN::shape_area(holed), 32);
    const std::vector<IntRect> rects = rects_of(holed);
    const std::vector<IntRect> expected = {{0, 0, 6, 2}, {0, 2, 2, 2}, {4, 2, 2, 2}, {0, 4, 6, 2}};
    EXPECT_EQ(rects, expected);
    EXPECT_EQ(TN::shape_get_bounds(holed), (IntRect{0, 0, 6, 6}));
    // The probe covers 1..3 both ways and so includes the hole's pixel (2, 2). The next two probes
    // run down either side of the hole, which makes containment follow a rectangle through all
    // three bands.
    EXPECT_FALSE(TN::shape_contains_rect(holed, IntRect{1, 1, 2, 2}));
    EXPECT_TRUE(TN::shape_contains_rect(holed, IntRect{0, 1, 2, 4}));
    EXPECT_TRUE(TN::shape_contains_rect(holed, IntRect{4, 0, 2, 6}));
    // A probe equal to the hole touches nothing, since edges are exclusive. Moved by one to 3..5,
    // it reaches column 4 and intersects.
    EXPECT_FALSE(TN::shape_intersects_rect(holed, IntRect{2, 2, 2, 2}));
    EXPECT_TRUE(TN::shape_intersects_rect(holed, IntRect{3, 3, 2, 2}));

    // Filling the hole again gives back the square, word for word.
    Shape *filled = TN::shape_union_rect(holed, IntRect{2, 2, 2, 2});
    EXPECT_TRUE(TN::shape_equal(filled, square));
    EXPECT_TRUE(TN::shape_is_rect(filled, IntRect{0, 0, 6, 6}));

    for (Shape *s : {square, holed, filled})
        TN::shape_release(s);
    EXPECT_EQ(TN::shape_get_bounds(TN::shape_empty()), TN::kIntRectZero);
}

TEST(Shape, FastPathsRetainAnOperand)
{
    Shape *big = TN::shape_new_rect(IntRect{0, 0, 100, 100});
    Shape *small = TN::shape_new_rect(IntRect{10, 10, 5, 5});
    Shape *holed = TN::shape_subtract_rect(big, IntRect{50, 50, 10, 10});
    Shape *empty = TN::shape_empty();

    // When one operand is already the answer, it comes back with an extra reference instead of
    // being rebuilt. The small square at 10..15 lies clear of the hole at 50..60, so even the
    // holed shape absorbs it. Entries pair by index with the expected list below.
    Shape *results[] = {
        TN::shape_union(big, small),   TN::shape_union(small, big),      TN::shape_union(holed, small),
        TN::shape_union(empty, small), TN::shape_intersect(big, small), TN::shape_subtract(small, empty),
        TN::shape_union_rect(holed, IntRect{0, 0, 0, 5}),
    };
    Shape *expected[] = {big, big, holed, small, small, small, holed};
    for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i) {
        // Compares addresses, because a rebuilt shape with the same words would mean that the
        // shortcut was missed.
        EXPECT_EQ(results[i], expected[i]) << i;
        TN::shape_release(results[i]);
    }
    // Counts back at 1 show that each fast path added exactly one reference, matched by the
    // release in the loop.
    EXPECT_EQ(TN::shape_words(big)[0], 1);
    EXPECT_EQ(TN::shape_words(small)[0], 1);
    EXPECT_EQ(TN::shape_words(holed)[0], 1);
    EXPECT_EQ(TN::shape_intersect(empty, big), empty);
    EXPECT_EQ(TN::shape_intersect_rect(big, IntRect{0, 0, 5, 0}), empty);

    // A rectangle operand inside the union keeps the shape, even made in caller storage.
    Shape *same = TN::shape_union_rect(holed, IntRect{1, 1, 2, 2});
    EXPECT_EQ(same, holed);
    TN::shape_release(same);

    for (Shape *s : {big, small, holed})
        TN::shape_release(s);
}

TEST(Shape, IntersectIntoRewritesAUniqueRectangleInPlace)
{
    Shape *v = TN::shape_new_rect(IntRect{0, 0, 10, 10});
    // A plain pointer without a reference: retaining here would make the shape shared and turn off
    // the in-place rewrite being tested.
    Shape *const original = v;
    Shape *other = TN::shape_new_rect(IntRect{5, 5, 10, 10});
    // The count is 1 and both operands are rectangles, so the words are rewritten where they are:
    // 0..10 cut by 5..15 gives 5..10 on both axes.
    TN::shape_intersect_into(&v, other);
    EXPECT_EQ(v, original);
    EXPECT_TRUE(TN::shape_is_rect(v, IntRect{5, 5, 5, 5}));

    Shape *around = TN::shape_new_rect(IntRect{0, 0, 50, 50});
    TN::shape_intersect_into(&v, around);
    EXPECT_EQ(v, original);
    EXPECT_TRUE(TN::shape_is_rect(v, IntRect{5, 5, 5, 5}));

    // A shared rectangle is not written: the variable gets a new shape.
    Shape *shared = TN::shape_retain(v);
    Shape *corner = TN::shape_new_rect(IntRect{8, 8, 10, 10});
    // The variable gives up its reference to the old shape and receives a new one, 5..10 cut by
    // 8..18, or 8..10. The other holder must still see 5..10.
    TN::shape_intersect_into(&v, corner);
    EXPECT_NE(v, shared);
    EXPECT_TRUE(TN::shape_is_rect(v, IntRect{8, 8, 2, 2}));
    EXPECT_TRUE(TN::shape_is_rect(shared, IntRect{5, 5, 5, 5}));

    TN::shape_intersect_rect_into(&v, IntRect{100, 100, 1, 1});
    EXPECT_EQ(v, TN::shape_empty());

    for (Shape *s : {other, around, shared, corner, v})
        TN::shape_release(s);
}

TEST(Shape, InPlaceFormsFollowTheOperations)
{
    // The in-place forms replace the variable and release what it held, so one pointer can go
    // through the whole chain. Starting from the static empty shape is fine because releasing it
    // changes nothing.
    Shape *v = TN::shape_empty();
    TN::shape_union_rect_into(&v, IntRect{0, 0, 4, 4});
    TN::shape_union_rect_into(&v, IntRect{2, 2, 4, 4});
    TN::shape_subtract_rect_into(&v, IntRect{0, 0, 1, 1});
    TN::shape_intersect_rect_into(&v, IntRect{0, 0, 5, 5});
    EXPECT_TRUE(canonical(v));
    EXPECT_EQ(TN::shape_area(v), 20); // 15 of the first square, 9 of the second, 4 shared

    Shape *hole = TN::shape_new_rect(IntRect{1, 1, 2, 2});
    // The hole lies wholly in covered pixels, so the area falls by 4 from 20 to 16; the union with
    // the empty shape must then leave it alone.
    TN::shape_subtract_into(&v, hole);
    TN::shape_union_into(&v, TN::shape_empty());
    EXPECT_EQ(TN::shape_area(v), 16);
    TN::shape_intersect_into(&v, hole);
    EXPECT_EQ(TN::shape_area(v), 0);
    EXPECT_EQ(v, TN::shape_empty());
    // Union into an empty variable takes the other operand itself, so v and hole now each own a
    // reference to one shape and both must be released.
    TN::shape_union_into(&v, hole);
    EXPECT_EQ(v, hole);
    EXPECT_EQ(TN::shape_words(hole)[0], 2);
    TN::shape_release(v);
    TN::shape_release(hole);
}

TEST(Shape, ConvertsToAndFromRegions)
{
    Shape *a = TN::shape_new_rect(IntRect{0, 0, 30, 20});
    TN::shape_subtract_rect_into(&a, IntRect{5, 5, 5, 5});
    TN::shape_union_rect_into(&a, IntRect{40, 2, 3, 30});

    DRSRegionRef region = TN::shape_create_region(a);
    ASSERT_NE(region, nullptr);
    // The round trip must restore the same words, since equality is checked and not just coverage.
    Shape *back = TN::shape_new_from_region(region);
    EXPECT_TRUE(TN::shape_equal(a, back));
    EXPECT_TRUE(canonical(back));
    // The first probe sits in the hole at 5..10. The second lies in rows 25..30, below the first
    // rectangle's bottom at 20, so it can only be found in the added column 40..43.
    DRRect probe = DRRectMake(6, 6, 1, 1);
    EXPECT_FALSE(DRSRectInRegion(region, &probe));
    probe = DRRectMake(40, 25, 3, 5);
    EXPECT_TRUE(DRSRectInRegion(region, &probe));
    DRSReleaseRegion(region);
    TN::shape_release(back);
    TN::shape_release(a);

    // The empty shape still yields a region object that has to be released, not a null reference.
    DRSRegionRef empty = TN::shape_create_region(TN::shape_empty());
    EXPECT_TRUE(DRSRegionIsEmpty(empty));
    EXPECT_EQ(TN::shape_new_from_region(empty), TN::shape_empty());
    DRSReleaseRegion(empty);
    EXPECT_EQ(TN::shape_new_from_region(nullptr), TN::shape_empty());

    // Band words without the INT_MIN start or the INT_MAX end make no region, hence the empty shape.
    const int32_t no_start[] = {0, 4, 0, 5, 5, 2, INT_MAX};
    EXPECT_EQ(TN::shape_new_from_region(DRSNewRegionWithData(no_start, sizeof(no_start))), TN::shape_empty());
    const int32_t no_end[] = {INT_MIN, 2, 0, 4, 0, 5, 5, 2};
    EXPECT_EQ(TN::shape_new_from_region(DRSNewRegionWithData(no_end, sizeof(no_end))), TN::shape_empty());
}

// Band words from outside (a region's data) become a shape only when they are a canonical band list that
// ends exactly where the data ends: anything else would be read past its end or taken for a rectangle.
TEST(Shape, BandWordsAreCheckedAgainstTheirLength)
{
    const int32_t M = INT_MIN, T = INT_MAX;
    // Region data starts at the INT_MIN band, without the count and length words that a shape
    // carries in front.
    const std::vector<int32_t> holed = {M, 2, 0, 4, 0, 6, 2, 6, 0, 2, 4, 6, 4, 4, 0, 6, 6, 2, T};
    // The length is given in bytes. The result is a new shape with its own count of 1, whose words
    // must match those of the shape made by subtraction.
    Shape *from_words = TN::shape_new_from_band_words(holed.data(), holed.size() * sizeof(int32_t));
    Shape *square = TN::shape_new_rect(IntRect{0, 0, 6, 6});
    Shape *made = TN::shape_subtract_rect(square, IntRect{2, 2, 2, 2});
    EXPECT_TRUE(TN::shape_equal(from_words, made));
    EXPECT_EQ(TN::shape_words(from_words)[0], 1);
    for (Shape *s : {from_words, square, made})
        TN::shape_release(s);

    // Rejected input gives the static empty shape, so the loop below has nothing to release. In
    // the second row the band starts at word 2 and claims 8 words, reaching word 10 of a 9-word
    // array.
    const std::vector<int32_t> malformed[] = {
        {M, 2, T},                                   // no band: the empty shape
        {M, 2, 0, 8, 0, 5, 5, 2, T},                 // a band longer than the data
        {M, 2, 0, 3, 0, 5, 2, T},                    // an odd band size
        {M, 2, 0, 0, 5, 2, T},                       // a band of no words
        {M, 2, 0, -4, 0, 5, 5, 2, T},                // a negative band size
        {M, 2, 0, 4, 0, 5, T},                       // spans in the last band (9 words: a false rectangle)
        {M, 4, 0, 5, 0, 4, 0, 5, 5, 2, T},           // spans above the first row
        {M, 2, 5, 4, 0, 5, 3, 2, T},                 // rows going up
        {M, 2, 0, 6, 0, 5, 4, 8, 5, 2, T},           // spans overlapping
        {M, 2, 0, 6, 0, 5, 5, 8, 5, 2, T},           // spans touching
        {M, 2, 0, 4, 0, 5, 3, 4, 0, 5, 6, 2, T},     // two equal bands
        {M, 2, 0, 4, 0, 5, 5, 2, T, 2, T},           // a terminator before the end
        {0, 4, 0, 5, 5, 2, T},                       // no INT_MIN start
        {M, 2, 0, 4, 0, 5, 5, 2},                    // no INT_MAX end
        {M, 2},                                      // too short for anything
    };
    for (size_t i = 0; i < sizeof(malformed) / sizeof(malformed[0]); ++i) {
        const std::vector<int32_t> &words = malformed[i];
        EXPECT_EQ(TN::shape_new_from_band_words(words.data(), words.size() * sizeof(int32_t)), TN::shape_empty())
            << i;
    }
    // A length that cuts a word, or no data at all.
    EXPECT_EQ(TN::shape_new_from_band_words(holed.data(), holed.size() * sizeof(int32_t) - 1), TN::shape_empty());
    // Dropping one whole word leaves valid bands but no terminator, which must be noticed without
    // reading past the given length.
    EXPECT_EQ(TN::shape_new_from_band_words(holed.data(), (holed.size() - 1) * sizeof(int32_t)), TN::shape_empty());
    EXPECT_EQ(TN::shape_new_from_band_words(nullptr, 12), TN::shape_empty());
}

// The pixel model: a small grid, one byte a pixel.
constexpr int kLow = -8, kHigh = 56, kSide = kHigh - kLow;

// Rows are stored one after another from (kLow, kLow), so (-8, -8) is byte 0 and (0, 0) is 8 * 64
// + 8 = 520. There is no bounds check: coordinates must lie in kLow..kHigh - 1, which random_rect
// ensures.
struct Pixels {
    std::vector<uint8_t> bits = std::vector<uint8_t>(kSide * kSide);
    uint8_t &at(int x, int y) { return bits[size_t(y - kLow) * kSide + size_t(x - kLow)]; }
};

// Painting a pixel twice looks the same as painting it once, so overlapping rectangles would not
// show here; the area and pixman comparisons cover that.
Pixels pixels_of(const Shape *shape)
{
    Pixels p;
    for (const IntRect &r : rects_of(shape))
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                p.at(x, y) = 1;
    return p;
}

IntRect random_rect(std::mt19937 &random)
{
    // Positions stop at 54, so at least two columns and rows remain before 56 and clipping never
    // makes a rectangle empty. With x = 50 and width 20, the width becomes 6.
    std::uniform_int_distribution<int> position(kLow, kHigh - 2), size(1, 24);
    // Brace initialisation evaluates left to right, so the four draws happen in a fixed order and
    // a seed gives repeatable rectangles.
    IntRect r{position(random), position(random), size(random), size(random)};
    r.width = std::min(r.width, kHigh - r.x);
    r.height = std::min(r.height, kHigh - r.y);
    return r;
}

// One set of pixels held three ways, changed in step by make_operand. There is no destructor:
// whoever makes one must release the shape and finish the region.
struct Operand {
    Shape *shape;
    pixman_region32_t region;
    Pixels pixels;
};

void make_operand(Operand &o, std::mt19937 &random, int count)
{
    o.shape = TN::shape_empty();
    pixman_region32_init(&o.region);
    for (int i = 0; i < count; ++i) {
        const IntRect r = random_rect(random);
        // The first rectangle is always added, since cutting from nothing would waste it; later
        // ones are cut about one time in four, which produces holes and split bands.
        const bool cut = i > 0 && random() % 4 == 0;
        if (cut)
            TN::shape_subtract_rect_into(&o.shape, r);
        else
            TN::shape_union_rect_into(&o.shape, r);
        pixman_region32_t piece;
        pixman_region32_init_rect(&piece, r.x, r.y, unsigned(r.width), unsigned(r.height));
        if (cut)
            pixman_region32_subtract(&o.region, &o.region, &piece);
        else
            pixman_region32_union(&o.region, &o.region, &piece);
        pixman_region32_fini(&piece);
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                o.pixels.at(x, y) = cut ? 0 : 1;
    }
}

// Pixman boxes store exclusive far edges, so sizes are differences. They come sorted in bands by y
// and then x, like a shape's rectangles, so the two lists compare directly. The box array belongs
// to the region and is copied out.
std::vector<IntRect> rects_of(pixman_region32_t *region)
{
    int n = 0;
    const pixman_box32_t *boxes = pixman_region32_rectangles(region, &n);
    std::vector<IntRect> rects;
    for (int i = 0; i < n; ++i)
        rects.push_back(IntRect{boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1});
    return rects;
}

TEST(Shape, RandomOperationsMatchPixelsAndPixman)
{
    // The fixed seed makes a failing round number reproducible.
    std::mt19937 random(20261212);
    for (int round = 0; round < 1500; ++round) {
        Operand a, b;
        make_operand(a, random, 1 + int(random() % 8));
        make_operand(b, random, 1 + int(random() % 8));
        // The operands are checked before they are used, so a fault in building them is not
        // reported as a fault in the operations below.
        ASSERT_TRUE(canonical(a.shape));
        ASSERT_EQ(rects_of(a.shape), rects_of(&a.region));
        ASSERT_EQ(pixels_of(a.shape).bits, a.pixels.bits);

        struct Result {
            Shape *shape;
            void (*region_op)(pixman_region32_t *, pixman_region32_t *, pixman_region32_t *);
            int (*pixel_op)(int, int);
            const char *name;
        };
        // The wrappers drop pixman's return value and, having no captures, convert to the plain
        // function pointer type in Result.
        auto pixman_union = [](pixman_region32_t *d, pixman_region32_t *x, pixman_region32_t *y) {
            pixman_region32_union(d, x, y);
        };
        auto pixman_intersect = [](pixman_region32_t *d, pixman_region32_t *x, pixman_region32_t *y) {
            pixman_region32_intersect(d, x, y);
        };
        auto pixman_subtract = [](pixman_region32_t *d, pixman_region32_t *x, pixman_region32_t *y) {
            pixman_region32_subtract(d, x, y);
        };
        // The order matters: index 1 is the intersection, whose area is used after the loop. The
        // last row runs the band union directly and must match what the first row gives.
        const Result results[] = {
            {TN::shape_union(a.shape, b.shape), pixman_union, [](int x, int y) { return x | y; }, "union"},
            {TN::shape_intersect(a.shape, b.shape), pixman_intersect, [](int x, int y) { return x & y; },
             "intersect"},
            {TN::shape_subtract(a.shape, b.shape), pixman_subtract, [](int x, int y) { return x & !y; },
             "subtract"},
            {TN::shape_union_bands(a.shape, b.shape), pixman_union, [](int x, int y) { return x | y; },
             "union bands"},
        };
        int64_t areas[4] = {};
        for (size_t n = 0; n < 4; ++n) {
            const Result &r = results[n];
            ASSERT_TRUE(canonical(r.shape)) << r.name << " round " << round;
            pixman_region32_t expected;
            pixman_region32_init(&expected);
            r.region_op(&expected, &a.region, &b.region);
            ASSERT_EQ(rects_of(r.shape), rects_of(&expected)) << r.name << " round " << round;
            Pixels model;
            int64_t area = 0;
            for (size_t i = 0; i < model.bits.size(); ++i) {
                model.bits[i] = uint8_t(r.pixel_op(a.pixels.bits[i], b.pixels.bits[i]));
                area += model.bits[i];
            }
            ASSERT_EQ(pixels_of(r.shape).bits, model.bits) << r.name << " round " << round;
            // The shape's own area sum must match the pixel count, which would expose overlapping
            // spans.
            ASSERT_EQ(TN::shape_area(r.shape), area) << r.name;
            const pixman_box32_t *extents = pixman_region32_extents(&expected);
            const IntRect bounds = TN::shape_get_bounds(r.shape);
            // With no pixels the expected bounds are the zero rectangle, whatever extents pixman
            // reports for an empty region.
            if (area) {
                ASSERT_EQ(bounds, (IntRect{extents->x1, extents->y1, extents->x2 - extents->x1,
                                           extents->y2 - extents->y1}))
                    << r.name;
            } else {
                ASSERT_EQ(bounds, TN::kIntRectZero);
            }
            areas[n] = area;
            pixman_region32_fini(&expected);
        }
        // The quick test must say yes exactly when the full intersection has pixels.
        ASSERT_EQ(TN::shape_intersects(a.shape, b.shape), areas[1] != 0) << round;

        // Containment of random rectangles against the pixel model.
        for (int k = 0; k < 4; ++k) {
            const IntRect probe = random_rect(random);
            // The starting values are those of an all and an any over the probe's pixels;
            // random_rect never returns an empty probe, so both are settled by real pixels.
            bool inside = true, touching = false;
            for (int y = probe.y; y < probe.y + probe.height; ++y)
                for (int x = probe.x; x < probe.x + probe.width; ++x) {
                    inside = inside && a.pixels.at(x, y);
                    touching = touching || a.pixels.at(x, y);
                }
            ASSERT_EQ(TN::shape_contains_rect(a.shape, probe), inside) << round;
            ASSERT_EQ(TN::shape_intersects_rect(a.shape, probe), touching) << round;
        }

        // A result may be an operand with an added reference, so results and operands are released
        // separately.
        for (const Result &r : results)
            TN::shape_release(r.shape);
        for (Operand *o : {&a, &b}) {
            TN::shape_release(o->shape);
            pixman_region32_fini(&o->region);
        }
    }
}

// Bands of many spans on both sides take another path through the merge than the few spans of
// most bands: combs whose teeth meet, interleave or pass each other, against pixman.
TEST(Shape, BandsOfManySpansMatchPixman)
{
    // Teeth repeat every 6 pixels. Offset 0 makes them coincide, offset 2 with width 3 overlaps
    // 0..3 and 2..5 by one pixel, and offset 3 makes 0..3 meet 3..6, so the union closes up. With
    // width 2, offset 3 leaves gaps on both sides, and offset 4 gives 4..6, which touches the next
    // tooth at 6.
    const struct {
        int offset;      // of the second comb's teeth against the first's
        int width;       // of every tooth; teeth start 6 pixels apart
        int teeth;
    } cases[] = {{0, 3, 40}, {2, 3, 40}, {3, 3, 40}, {1, 5, 25}, {3, 2, 7}, {4, 2, 3}};
    for (const auto &c : cases) {
        Shape *combs[2] = {TN::shape_empty(), TN::shape_empty()};
        pixman_region32_t regions[2];
        for (int k = 0; k < 2; ++k) {
            pixman_region32_init(&regions[k]);
            for (int i = 0; i < c.teeth; ++i) {
                // Tops vary over three rows and heights from 20 to 23, giving ragged bands at both
                // ends. The second comb starts 5 rows lower, so rows 7 to 19 hold all the teeth of
                // both and make the widest merges.
                const IntRect r{6 * i + k * c.offset, k * 5 + i % 3, c.width, 20 + i % 4};
                TN::shape_union_rect_into(&combs[k], r);
                pixman_region32_union_rect(&regions[k], &regions[k], r.x, r.y, unsigned(r.width), unsigned(r.height));
            }
        }
        pixman_region32_t expected;
        pixman_region32_init(&expected);
        // The expected region is overwritten by each pixman call, so one region serves all three
        // operations, while each shape result has to be released before the variable is reused.
        Shape *result = TN::shape_intersect(combs[0], combs[1]);
        pixman_region32_intersect(&expected, &regions[0], &regions[1]);
        EXPECT_EQ(rects_of(result), rects_of(&expected)) << "intersect, offset " << c.offset << ", " << c.teeth;
        TN::shape_release(result);
        result = TN::shape_union(combs[0], combs[1]);
        pixman_region32_union(&expected, &regions[0], &regions[1]);
        EXPECT_EQ(rects_of(result), rects_of(&expected)) << "union, offset " << c.offset << ", " << c.teeth;
        TN::shape_release(result);
        result = TN::shape_subtract(combs[0], combs[1]);
        pixman_region32_subtract(&expected, &regions[0], &regions[1]);
        EXPECT_EQ(rects_of(result), rects_of(&expected)) << "subtract, offset " << c.offset << ", " << c.teeth;
        TN::shape_release(result);
        pixman_region32_fini(&expected);
        for (int k = 0; k < 2; ++k) {
            TN::shape_release(combs[k]);
            pixman_region32_fini(&regions[k]);
        }
    }
}

TEST(Shape, LargeResultsLeaveTheStack)
{
    // A comb of 2000 teeth needs far more than the builder's 1024 words on the stack.
    Shape *comb = TN::shape_empty();
    Shape *teeth = TN::shape_empty();
    // Teeth are 2 wide with a pitch of 3, so a one-pixel gap keeps them apart. A row that crosses
    // all of them needs 2 + 2 * 2000 = 4002 words for its band alone.
    for (int i = 0; i < 2000; ++i)
        TN::shape_union_rect_into(&teeth, IntRect{3 * i, i % 7, 2, 50 + i % 5});
    TN::shape_union_into(&comb, teeth);
    // Rows 20..23 cross all the teeth, because tops are at most 6 and heights at least 50. The bar
    // also sticks out on both sides, from -1 to 6999 against the teeth's 0 to 5999.
    Shape *back = TN::shape_new_rect(IntRect{-1, 20, 7000, 3});
    Shape *whole = TN::shape_union(comb, back);
    EXPECT_TRUE(canonical(teeth));
    EXPECT_TRUE(canonical(whole));
    int64_t area = 0;
    for (int i = 0; i < 2000; ++i)
        area += 2 * (50 + i % 5);
    EXPECT_EQ(TN::shape_area(teeth), area);
    // The bar adds 7000 * 3 = 21000 pixels, of which 2 * 3 in each of the 2000 teeth, 12000 in
    // all, were already covered. The union therefore gains 9000.
    EXPECT_EQ(TN::shape_area(whole), area + 7000 * 3 - 2000 * 2 * 3);
    for (Shape *s : {comb, teeth, back, whole})
        TN::shape_release(s);
}

} // namespace
