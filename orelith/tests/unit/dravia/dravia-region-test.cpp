// Regions: exact band words, malformed data, and random operations against a brute-force pixel set.
#include <Dravia/DRRegion.h>

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Words = std::vector<int32_t>;
using Pixels = std::set<std::pair<int, int>>;

struct RegionPtr
{
    DRSRegionRef r;
    explicit RegionPtr(DRSRegionRef region) : r(region) {}
    ~RegionPtr() { DRSReleaseRegion(r); }
    RegionPtr(const RegionPtr &) = delete;
    RegionPtr &operator=(const RegionPtr &) = delete;
};

Words words_of(DRSRegionRef region)
{
    const int32_t *data = nullptr;
    size_t length = 0;
    EXPECT_TRUE(DRSGetRegionData(region, &data, &length));
    return Words(data, data + length / 4);
}

DRSRegionRef rect_region(float x, float y, float w, float h)
{
    const DRRect r = DRRectMake(x, y, w, h);
    return DRSNewRegionWithRect(&r);
}

DRSRegionRef region_from(const Words &w)
{
    return DRSNewRegionWithData(w.data(), w.size() * 4);
}

// Every region's data starts with the empty top band, ends with an empty band and the terminator, has
// increasing spans that never touch, and no two consecutive bands with equal spans.
void expect_canonical(const Words &w)
{
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[0], INT_MIN);
    EXPECT_EQ(w[1], 2);
    EXPECT_EQ(w.back(), INT_MAX);
    size_t pos = 0;
    Words previous;
    bool first = true;
    while (pos + 1 < w.size()) {
        const int32_t n = w[pos + 1];
        ASSERT_GE(n, 2);
        Words spans(w.begin() + long(pos) + 2, w.begin() + long(pos) + n);
        for (size_t k = 1; k < spans.size(); ++k)
            EXPECT_LT(spans[k - 1], spans[k]);
        if (!first)
            EXPECT_NE(spans, previous);
        if (pos + size_t(n) + 1 == w.size())
            EXPECT_EQ(n, 2);
        previous = spans;
        first = false;
        pos += size_t(n);
    }
}

Pixels pixels_of(DRSRegionRef region)
{
    Pixels p;
    DRSRegionEnumeratorRef e = DRSRegionEnumerator(region);
    while (const DRRect *r = DRSNextRect(e))
        for (int y = int(r->origin.y); y < int(r->origin.y + r->size.height); ++y)
            for (int x = int(r->origin.x); x < int(r->origin.x + r->size.width); ++x)
                p.insert({x, y});
    DRSReleaseRegionEnumerator(e);
    return p;
}

TEST(DraviaRegion, ExactBandWords)
{
    RegionPtr empty(DRSNewEmptyRegion());
    EXPECT_TRUE(DRSRegionIsEmpty(empty.r));
    EXPECT_EQ(words_of(empty.r), (Words{INT_MIN, 2, INT_MAX}));

    RegionPtr a(rect_region(0, 0, 10, 10)), b(rect_region(10, 0, 10, 10)), c(rect_region(0, 10, 10, 10));
    // Touching spans join and equal bands merge: both unions are single rectangles.
    RegionPtr ab(DRSUnionRegion(a.r, b.r)), ac(DRSUnionRegion(a.r, c.r));
    EXPECT_EQ(words_of(ab.r), (Words{INT_MIN, 2, 0, 4, 0, 20, 10, 2, INT_MAX}));
    EXPECT_EQ(words_of(ac.r), (Words{INT_MIN, 2, 0, 4, 0, 10, 20, 2, INT_MAX}));

    RegionPtr big(rect_region(0, 0, 6, 6)), hole(rect_region(2, 2, 2, 2));
    RegionPtr ring(DRSDiffRegion(big.r, hole.r));
    EXPECT_EQ(words_of(ring.r), (Words{INT_MIN, 2, 0, 4, 0, 6, 2, 6, 0, 2, 4, 6, 4, 4, 0, 6, 6, 2, INT_MAX}));
    std::vector<std::vector<float>> rects;
    DRSRegionEnumeratorRef e = DRSRegionEnumerator(ring.r);
    while (const DRRect *r = DRSNextRect(e))
        rects.push_back({r->origin.x, r->origin.y, r->size.width, r->size.height});
    DRSReleaseRegionEnumerator(e);
    EXPECT_EQ(rects, (std::vector<std::vector<float>>{{0, 0, 6, 2}, {0, 2, 2, 2}, {4, 2, 2, 2}, {0, 4, 6, 2}}));

    RegionPtr disjoint(DRSIntersectRegion(a.r, RegionPtr(rect_region(10, 0, 5, 5)).r));
    EXPECT_TRUE(DRSRegionIsEmpty(disjoint.r));
    EXPECT_EQ(words_of(disjoint.r), (Words{INT_MIN, 2, INT_MAX}));
}

TEST(DraviaRegion, DataRoundTripAndCanonicalisation)
{
    const Words ring = {INT_MIN, 2, 0, 4, 0, 6, 2, 6, 0, 2, 4, 6, 4, 4, 0, 6, 6, 2, INT_MAX};
    RegionPtr r(region_from(ring));
    ASSERT_NE(r.r, nullptr);
    EXPECT_EQ(words_of(r.r), ring);

    // Equal consecutive bands and touching spans are accepted and made canonical.
    RegionPtr loose(region_from({INT_MIN, 2, 0, 6, 0, 3, 3, 5, 4, 4, 0, 5, 8, 2, INT_MAX}));
    ASSERT_NE(loose.r, nullptr);
    EXPECT_EQ(words_of(loose.r), (Words{INT_MIN, 2, 0, 4, 0, 5, 8, 2, INT_MAX}));
}

TEST(DraviaRegion, MalformedDataIsRefused)
{
    const std::vector<Words> bad = {
        {0, 2, 0, 4, 0, 5, 8, 2, INT_MAX},          // no top band
        {INT_MIN, 2, 0, 4, 0, 5, 8, 2, 7},          // no terminator
        {INT_MIN, 4, 0, 5, 0, 4, 0, 5, 8, 2, INT_MAX}, // spans in the top band
        {INT_MIN, 2, 0, 4, 0, 5, INT_MAX},          // last band with spans has no bottom
        {INT_MIN, 2, 0, 40, 0, 5, 8, 2, INT_MAX},   // band count overruns the data
        {INT_MIN, 2, 0, 3, 0, 5, 8, 2, INT_MAX},    // odd count
        {INT_MIN, 2, 0, 4, 5, 0, 8, 2, INT_MAX},    // span backwards
        {INT_MIN, 2, 0, 6, 0, 5, 4, 9, 8, 2, INT_MAX}, // overlapping spans
        {INT_MIN, 2, 8, 4, 0, 5, 3, 2, INT_MAX},    // bands going up
        {INT_MIN, 2},                               // truncated
    };
    for (const Words &w : bad) {
        DRSRegionRef r = region_from(w);
        EXPECT_EQ(r, nullptr) << "words " << w.size();
        DRSReleaseRegion(r);
    }
    const Words ok = {INT_MIN, 2, INT_MAX};
    EXPECT_EQ(DRSNewRegionWithData(ok.data(), 10), nullptr); // length not a whole number of words
    EXPECT_EQ(DRSNewRegionWithData(nullptr, 12), nullptr);
    EXPECT_FALSE(DRSGetRegionData(nullptr, nullptr, nullptr));
}

// Words that merely look like band data: each list gives no region or a canonical one that holds the
// same pixels as the bands it was read from.
TEST(DraviaRegion, RandomWordsGiveNothingOrTheirCanonicalRegion)
{
    std::mt19937 random(7);
    int drawn = 0;
    for (int round = 0; round < 20000; ++round) {
        // Bands of small coordinates (so that their pixels can be listed), often out of order, touching,
        // overlapping or repeated, and now and then one word changed at random.
        Words w = {INT_MIN, 2};
        int32_t top = int32_t(random() % 4) - 2;
        for (int band = int(random() % 4); band > 0; --band) {
            w.push_back(top);
            const size_t spans = random() % 4;
            w.push_back(int32_t(2 + 2 * spans));
            int32_t x = int32_t(random() % 6) - 2;
            for (size_t k = 0; k < 2 * spans; ++k) {
                w.push_back(x);
                x += int32_t(random() % 5) - 1;
            }
            top += int32_t(random() % 4);
        }
        w.push_back(top);
        w.push_back(2);
        w.push_back(INT_MAX);
        if (random() % 4 == 0)
            w[random() % w.size()] = int32_t(random() % 12) - 2;
        SCOPED_TRACE(round);
        RegionPtr r(region_from(w));
        if (!r.r)
            continue;
        expect_canonical(words_of(r.r));
        // The bands read straight from the words, row by row.
        Pixels expected;
        for (size_t pos = 2; pos + 1 < w.size() && w[pos + 1] >= 2; pos += size_t(w[pos + 1])) {
            const size_t next = pos + size_t(w[pos + 1]);
            if (next >= w.size() || w[next] == INT_MAX)
                break;
            for (int32_t y = w[pos]; y < w[next]; ++y)
                for (size_t k = pos + 2; k + 1 < next; k += 2)
                    for (int32_t x = w[k]; x < w[k + 1]; ++x)
                        expected.insert({x, y});
        }
        EXPECT_EQ(pixels_of(r.r), expected);
        drawn += !expected.empty();
    }
    EXPECT_GT(drawn, 1000);
}

TEST(DraviaRegion, RandomOperationsMatchPixelSets)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> coordinate(-8, 24), extent(0, 12);
    auto random_region = [&](Pixels &pixels) {
        DRSRegionRef r = DRSNewEmptyRegion();
        const int count = 1 + int(random() % 5);
        for (int i = 0; i < count; ++i) {
            const int x = coordinate(random), y = coordinate(random), w = extent(random), h = extent(random);
            const DRRect rect = DRRectMake(float(x), float(y), float(w), float(h));
            DRSRegionRef next = DRSUnionRegionWithRect(r, &rect);
            DRSReleaseRegion(r);
            r = next;
            for (int yy = y; yy < y + h; ++yy)
                for (int xx = x; xx < x + w; ++xx)
                    pixels.insert({xx, yy});
        }
        return r;
    };
    for (int round = 0; round < 300; ++round) {
        Pixels pa, pb;
        RegionPtr a(random_region(pa)), b(random_region(pb));
        ASSERT_EQ(pixels_of(a.r), pa);
        RegionPtr u(DRSUnionRegion(a.r, b.r)), i(DRSIntersectRegion(a.r, b.r)), d(DRSDiffRegion(a.r, b.r));
        Pixels pu = pa, pi, pd;
        pu.insert(pb.begin(), pb.end());
        for (const auto &p : pa)
            (pb.count(p) ? pi : pd).insert(p);
        EXPECT_EQ(pixels_of(u.r), pu);
        EXPECT_EQ(pixels_of(i.r), pi);
        EXPECT_EQ(pixels_of(d.r), pd);
        EXPECT_EQ(DRSRegionIsEmpty(i.r), pi.empty());
        for (DRSRegionRef r : {a.r, u.r, i.r, d.r}) {
            const Words w = words_of(r);
            expect_canonical(w);
            RegionPtr again(region_from(w));
            EXPECT_EQ(words_of(again.r), w);
        }
        // A rectangle lies in the region exactly when all its pixels do.
        const int x = coordinate(random), y = coordinate(random), w = 1 + extent(random) / 3, h = 1 + extent(random) / 3;
        bool inside = true;
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                inside = inside && pu.count({xx, yy});
        const DRRect probe = DRRectMake(float(x), float(y), float(w), float(h));
        EXPECT_EQ(DRSRectInRegion(u.r, &probe), inside);
        RegionPtr clipped(DRSIntersectRegionWithRect(u.r, &probe));
        Pixels pc;
        for (const auto &p : pu)
            if (p.first >= x && p.first < x + w && p.second >= y && p.second < y + h)
                pc.insert(p);
        EXPECT_EQ(pixels_of(clipped.r), pc);
    }
}

TEST(DraviaRegion, RectanglesRoundOutwardsAndTransformsScale)
{
    RegionPtr r(rect_region(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(words_of(r.r), (Words{INT_MIN, 2, 0, 4, 0, 2, 2, 2, INT_MAX}));
    const DRRect inside = DRRectMake(0.2f, 0.2f, 1.5f, 1.5f), outside = DRRectMake(1, 1, 2, 1);
    EXPECT_TRUE(DRSRectInRegion(r.r, &inside));
    EXPECT_FALSE(DRSRectInRegion(r.r, &outside));

    RegionPtr ring(region_from({INT_MIN, 2, 0, 4, 0, 6, 2, 6, 0, 2, 4, 6, 4, 4, 0, 6, 6, 2, INT_MAX}));
    RegionPtr half(DRSTransformRegion(ring.r, DRAffineTransformMakeScale(0.5f, 0.5f)));
    EXPECT_EQ(words_of(half.r), (Words{INT_MIN, 2, 0, 4, 0, 3, 1, 6, 0, 1, 2, 3, 2, 4, 0, 3, 3, 2, INT_MAX}));
    // Rounding outwards closes the hole once it is smaller than a pixel.
    RegionPtr quarter(DRSTransformRegion(ring.r, DRAffineTransformMakeScale(0.25f, 0.25f)));
    EXPECT_EQ(words_of(quarter.r), (Words{INT_MIN, 2, 0, 4, 0, 2, 2, 2, INT_MAX}));
    RegionPtr twice(DRSTransformRegion(ring.r, DRAffineTransformMakeScale(2, 2)));
    EXPECT_EQ(words_of(twice.r), (Words{INT_MIN, 2, 0, 4, 0, 12, 4, 6, 0, 4, 8, 12, 8, 4, 0, 12, 12, 2, INT_MAX}));

    // The infinite rectangle is clamped into the coordinate range and still covers everything finite.
    RegionPtr all(DRSNewRegionWithRect(&DRRectInfinite));
    ASSERT_NE(all.r, nullptr);
    EXPECT_TRUE(DRSRectInRegion(all.r, &outside));
    RegionPtr kept(DRSIntersectRegionWithRect(ring.r, &DRRectInfinite));
    EXPECT_TRUE(DRSEqualRegions(kept.r, ring.r));
}

TEST(DraviaRegion, BoundingShapeCollectsAndResets)
{
    DRSBoundingShapeRef shape = DRSBoundingShapeCreate();
    const DRRect a = DRRectMake(0, 0, 4, 4), b = DRRectMake(4, 0, 4, 4), empty = DRRectMake(9, 9, 0, 3);
    DRSBoundingShapeAddRect(shape, &a);
    DRSBoundingShapeAddRect(shape, &b);
    DRSBoundingShapeAddRect(shape, &empty);
    RegionPtr r(DRSBoundingShapeGetRegion(shape));
    EXPECT_EQ(words_of(r.r), (Words{INT_MIN, 2, 0, 4, 0, 8, 4, 2, INT_MAX}));
    DRSBoundingShapeReset(shape);
    RegionPtr none(DRSBoundingShapeGetRegion(shape));
    EXPECT_TRUE(DRSRegionIsEmpty(none.r));
    // A second reference keeps the shape alive past the first release.
    EXPECT_EQ(DRSBoundingShapeRetain(shape), shape);
    DRSBoundingShapeRelease(shape);
    DRSBoundingShapeAddRect(shape, &a);
    RegionPtr again(DRSBoundingShapeGetRegion(shape));
    EXPECT_EQ(words_of(again.r), (Words{INT_MIN, 2, 0, 4, 0, 4, 4, 2, INT_MAX}));
    DRSBoundingShapeRelease(shape);
}

} // namespace
