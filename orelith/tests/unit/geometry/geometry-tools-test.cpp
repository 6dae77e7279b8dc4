/*
 * Checks the small geometry tools: transform tests and scales, 3D boxes, the radix sort, host time
 * conversion and property value copies. Most cases use numbers that can be worked out by hand from
 * a quarter turn, a scale or a divisor in m44. The radix sort is also compared with
 * std::stable_sort on repeatable random input, and the clock is checked by bracketing one reading
 * between two others.
 */
#include "geometry/box3d.h"
#include "geometry/host-time.h"
#include "geometry/property-value.h"
#include "geometry/radix-sort.h"
#include "geometry/transform-measure.h"

#include <Obrion/OBArray.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>
#include <gtest/gtest.h>

#include <Orelith/TNTime.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Positive angles take the x axis towards y: a quarter turn sends (x, y) to (-y, x), which the box
// test relies on.
TNTransform3D rotation_z(double angle)
{
    TNTransform3D t;
    TNTransform3DMakeRotation_(&t, angle, 0, 0, 1);
    return t;
}

TEST(TransformMeasure, RecognisesRectilinearTransforms)
{
    struct Case {
        TNTransform3D t;
        bool rectilinear;
    };
    // m14 makes the divisor depend on x, so the edges of a rectangle no longer stay parallel and
    // the transform must be refused.
    TNTransform3D perspective_x = TNTransform3DIdentity;
    perspective_x.m14 = 0.01f;
    TNTransform3D perspective_z = TNTransform3DIdentity;
    perspective_z.m34 = -0.01f; // z perspective is not tested
    // A quarter turn in floats may leave a tiny remainder where zero belongs. 5e-7 has to be
    // tolerated, while the turn by 0.1 leaves about 0.1 and is refused.
    TNTransform3D nearly = rotation_z(M_PI / 2);
    nearly.m11 = 5e-7f;
    // A divisor other than 1 is refused, although on its own it just scales evenly.
    TNTransform3D halved = TNTransform3DIdentity;
    halved.m44 = 2;
    const Case cases[] = {
        {TNTransform3DIdentity, true},
        {TNTransform3DMakeScale(3, -2, 1), true},
        {rotation_z(M_PI / 2), true},
        {rotation_z(M_PI), true},
        {nearly, true},
        {rotation_z(0.1), false},
        {perspective_x, false},
        {perspective_z, true},
        {halved, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(TN::transform_is_rectilinear(cases[i].t), cases[i].rectilinear) << i;
}

TEST(TransformMeasure, MeasuresScales)
{
    float sx = 0, sy = 0;
    // Compared exactly: rounding in the sine and cosine must not leave a scale slightly off 1.
    EXPECT_EQ(TN::transform_get_scale(rotation_z(M_PI / 2), &sx, &sy), 1.0f);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(sy, 1.0f);

    // Scaled in the local space of a turn: the images of the unit vectors are 3 and 4 long.
    TNTransform3D t = rotation_z(0.7);
    TNTransform3DScale_(&t, 3, 4, 1);
    // The returned value is the mean of the two scales, (3 + 4) / 2 = 3.5.
    EXPECT_NEAR(TN::transform_get_scale(t, &sx, &sy), 3.5f, 1e-5);
    EXPECT_NEAR(sx, 3, 1e-5);
    EXPECT_NEAR(sy, 4, 1e-5);
    // The separate scales are optional outputs.
    EXPECT_NEAR(TN::transform_get_scale(t), 3.5f, 1e-5);

    t.m44 = 2; // points are divided by m44
    // Both lengths are halved, to 1.5 and 2, with mean 1.75. The inverse scales are then 1 / 1.5 =
    // 2/3 and 1 / 2.
    EXPECT_NEAR(TN::transform_get_scale(t, &sx, &sy), 1.75f, 1e-5);
    TN::transform_get_inverse_scale(t, &sx, &sy);
    EXPECT_NEAR(sx, 2.0f / 3, 1e-5);
    EXPECT_NEAR(sy, 0.5f, 1e-5);
    TN::transform_get_inverse_scale(TNTransform3DIdentity, &sx, &sy);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(sy, 1.0f);
}

TEST(TransformMeasure, Transposes)
{
    TNTransform3D t;
    // Numbers the fields row by row from m11, so m21 holds 4, m14 holds 3 and m43 holds 14. These
    // are the values expected at the mirrored places.
    float *e = &t.m11;
    for (int i = 0; i < 16; ++i)
        e[i] = float(i);
    TNTransform3D out;
    TN::transform_transpose(&out, &t);
    EXPECT_EQ(out.m12, 4.0f);
    EXPECT_EQ(out.m41, 3.0f);
    EXPECT_EQ(out.m34, 14.0f);
    // Source and destination may be the same object, so no element may be overwritten before its
    // mirror has been read.
    TN::transform_transpose(&t, &t);
    EXPECT_TRUE(TNTransform3DEqualToTransform(t, out));
}

TEST(Box3D, MapsUnitesIntersectsAndFlattens)
{
    // Fields are the three minimums, then the three maximums. The turn sends y 0..1 to x -1..0 and
    // x 0..2 to y 0..2, so minimum and maximum must be worked out anew from the corners.
    TN::Box3D box = {0, 0, 0, 2, 1, 1};
    box.apply_transform(rotation_z(M_PI / 2));
    EXPECT_EQ(box.min_x, -1.0f);
    EXPECT_EQ(box.max_x, 0.0f);
    EXPECT_EQ(box.min_y, 0.0f);
    EXPECT_EQ(box.max_y, 2.0f);

    // Perspective divides each corner by its w.
    TN::Box3D deep = {-1, -1, 0, 1, 1, 0};
    TNTransform3D perspective = TNTransform3DMakeTranslation(0, 0, 0);
    perspective.m44 = 2;
    deep.apply_transform(perspective);
    EXPECT_EQ(deep.min_x, -0.5f);
    EXPECT_EQ(deep.max_y, 0.5f);

    box.translate(1, 1, 1);
    EXPECT_EQ(box.min_z, 1.0f);
    EXPECT_EQ(box.max_x, 1.0f);

    // unite grows the other box; an empty other becomes a copy; an empty box changes nothing.
    const TN::Box3D a = {0, 0, 0, 1, 1, 1};
    // The argument is the one that changes. Here x covers 0..1 and 2..3, giving 0..3 with the gap
    // included.
    TN::Box3D other = {2, -1, -2, 3, 0, 0};
    a.unite(other);
    EXPECT_EQ(other.min_x, 0.0f);
    EXPECT_EQ(other.max_x, 3.0f);
    EXPECT_EQ(other.min_z, -2.0f);
    EXPECT_EQ(other.max_z, 1.0f);
    // Empty through z alone, 1 above -1. Its x and y must not leak into the result either.
    TN::Box3D empty = {0, 0, 1, 0, 0, -1};
    a.unite(empty);
    EXPECT_EQ(empty.max_x, 1.0f);
    EXPECT_EQ(empty.min_z, 0.0f);
    const TN::Box3D nothing = {5, 5, 1, 6, 6, 0};
    TN::Box3D kept = a;
    nothing.unite(kept);
    EXPECT_EQ(kept.max_x, 1.0f);

    TN::Box3D cut = {0, 0, 0, 4, 4, 4};
    // Takes the larger minimum and the smaller maximum per axis: y from 0..4 and -1..3 becomes
    // 0..3.
    cut.intersect(TN::Box3D{1, -1, 2, 5, 3, 9});
    EXPECT_EQ(cut.min_x, 1.0f);
    EXPECT_EQ(cut.min_y, 0.0f);
    EXPECT_EQ(cut.max_y, 3.0f);
    EXPECT_EQ(cut.min_z, 2.0f);
    EXPECT_EQ(cut.max_z, 4.0f);

    EXPECT_TRUE(DRRectEqualToRect((TN::Box3D{0.5f, 1, 0, 2, 3.5f, 0}).get_rect(), DRRectMake(0.5f, 1, 1.5f, 2.5f)));
    EXPECT_TRUE(DRRectIsNull((TN::Box3D{2, 0, 0, 1, 1, 1}).get_rect()));
    // Rounds outwards so that the whole box is covered: x 0.5..2 becomes 0..2 and y 1..3.5 becomes
    // 1..4, that is origin (0, 1) and size 2 by 3. An empty box gives the zero rectangle here, but
    // the null one from get_rect.
    EXPECT_EQ((TN::Box3D{0.5f, 1, 0, 2, 3.5f, 0}).get_int_rect(), (TN::IntRect{0, 1, 2, 3}));
    EXPECT_EQ((TN::Box3D{2, 0, 0, 1, 1, 1}).get_int_rect(), TN::kIntRectZero);
}

TEST(RadixSort, SortsStablyByUnsignedKey)
{
    // The largest key would sort first if it were read as signed. The two pairs with key 1 must
    // keep their order, values 1 and then 3.
    TN::RadixPair pairs[] = {{256, 0}, {1, 1}, {4294967295u, 2}, {1, 3}};
    TN::radix_sort_pairs(pairs, 4);
    const uint32_t keys[] = {1, 1, 256, 4294967295u};
    const uintptr_t values[] = {1, 3, 0, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pairs[i].key, keys[i]);
        EXPECT_EQ(pairs[i].value, values[i]);
    }
}

TEST(RadixSort, MatchesAStableSortAtEverySize)
{
    // A fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Around the stack limit, beyond it, and with the caller's scratch.
    for (size_t count : {0u, 1u, 2u, 511u, 512u, 513u, 5000u}) {
        for (bool own_scratch : {false, true}) {
            std::vector<TN::RadixPair> pairs(count), expected;
            // The value is the starting index, so equal keys that change places are noticed. Odd
            // entries have two of their four key bytes cleared, which gives those bytes many ties.
            for (size_t i = 0; i < count; ++i)
                pairs[i] = TN::RadixPair{uint32_t(random()) & (i % 2 ? 0xff00ff00u : 0xffffffffu), i};
            expected = pairs;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const TN::RadixPair &a, const TN::RadixPair &b) { return a.key < b.key; });
            std::vector<TN::RadixPair> scratch(count);
            TN::radix_sort_pairs(pairs.data(), count, own_scratch ? scratch.data() : nullptr);
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(pairs[i].key, expected[i].key) << count << " at " << i;
                ASSERT_EQ(pairs[i].value, expected[i].value) << count << " at " << i;
            }
        }
    }
}

TEST(HostTime, ConvertsBothWays)
{
    EXPECT_EQ(TN::seconds_to_host_time(0), 0u);
    const uint64_t second = TN::seconds_to_host_time(1);
    // Allows an error of one tick, since a second need not be a whole number of ticks.
    EXPECT_NEAR(TN::host_time_to_seconds(second), 1.0, TN::host_time_to_seconds(1));
    EXPECT_NEAR(TN::host_time_to_seconds(TN::seconds_to_host_time(2.5)), 2.5, 1e-9);
    // The top bit of the tick count is an unsigned value, not a sign.
    EXPECT_GT(TN::host_time_to_seconds(uint64_t(1) << 63), 0.0);
    // Out-of-range seconds are clamped instead of overflowing the conversion.
    EXPECT_EQ(TN::seconds_to_host_time(-3), 0u);
    // NaN compares false with everything, so a plain range check can let it through; it has to end
    // up as 0.
    EXPECT_EQ(TN::seconds_to_host_time(NAN), 0u);
    EXPECT_EQ(TN::seconds_to_host_time(1e300), UINT64_MAX);

    // The media time is read between two host times and must lie between them, which holds only if
    // both come from the same clock.
    const uint64_t before = TN::current_host_time();
    const double media = TNCurrentMediaTime();
    const uint64_t after = TN::current_host_time();
    EXPECT_LE(before, after);
    EXPECT_GE(media, TN::host_time_to_seconds(before));
    EXPECT_LE(media, TN::host_time_to_seconds(after));
}

TEST(PropertyValue, CopiesMutableContainersAndRetainsTheRest)
{
    EXPECT_EQ(TN::copy_property_value(nullptr), nullptr);

    OBMutableStringRef text = OBStringCreateMutable(nullptr, 0);
    OBStringRef hello = OBStringCreateWithCString(nullptr, "hello", kOBStringEncodingUTF8);
    OBStringAppend(text, hello);
    // The caller owns the result and must release it, whether it is a copy or the same object.
    OBTypeRef copy = TN::copy_property_value(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, static_cast<OBTypeRef>(text));
    OBStringAppend(text, hello); // the copy does not follow later changes
    EXPECT_TRUE(OBEqual(copy, hello));
    OBRelease(copy);

    OBMutableArrayRef array = OBArrayCreateMutable(nullptr, 0, &kOBTypeArrayCallBacks);
    OBArrayAppendValue(array, hello);
    OBTypeRef array_copy = TN::copy_property_value(array);
    EXPECT_NE(array_copy, static_cast<OBTypeRef>(array));
    EXPECT_TRUE(OBEqual(array_copy, array));
    OBArrayAppendValue(array, hello);
    // The array copy has its own list of elements, so the second append leaves its count at 1.
    EXPECT_EQ(OBArrayGetCount(static_cast<OBArrayRef>(array_copy)), 1);
    OBRelease(array_copy);

    const int32_t seven = 7;
    OBNumberRef number = OBNumberCreate(nullptr, kOBNumberSInt32Type, &seven);
    EXPECT_EQ(TN::copy_property_value(number), static_cast<OBTypeRef>(number));
    // Gives back the reference taken by copy_property_value. The one from OBNumberCreate is still
    // held and is released at the end.
    OBRelease(number);
    EXPECT_EQ(TN::copy_property_value(kOBBooleanTrue), static_cast<OBTypeRef>(kOBBooleanTrue));
    OBRelease(kOBBooleanTrue);

    OBRelease(number);
    OBRelease(array);
    OBRelease(hello);
    OBRelease(text);
}

} // namespace
