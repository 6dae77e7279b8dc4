/*
 * Checks the colour helpers: reading markup colours, hit-testing rounded rectangles, packing half
 * floats, and handing out, comparing and converting between colour spaces. The parsing, rectangle
 * and half-float tests run tables of inputs with expected results. The colour space tests lean on
 * the standard spaces being shared objects, so they compare pointers and do not release them,
 * while spaces, colours and patterns created in a test are released there.
 */
#include "geometry/color.h"

#include <Dravia/DRImage.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// The colour and the consumed count are looked at just for rows with ok set; failing rows fill
// them with placeholders.
struct ColorText {
    const char *text;
    bool ok;
    float r, g, b;
    int consumed; // characters up to the end pointer, -1 when not checked
};

TEST(ParseColor, ReadsTheMarkupSyntaxes)
{
    // Missing rgb() channels become 1, and numbers are divided by 255 without clamping, so 510
    // gives 2 and -255 gives -1. A blank may precede a number or the closing bracket but not a
    // comma. Text after the bracket is left for the caller, whereas a name must match the whole
    // string in lower case. Hex needs exactly three or six characters, each short digit being
    // divided by 15, and bad digits count as 0.
    const ColorText cases[] = {
        {"rgb(255, 128, 0)", true, 1, 128 / 255.0f, 0, 16},
        {"rgb(50%, 100%, 0%)", true, 0.5f, 1, 0, 18},
        {"rgb(255)", true, 1, 1, 1, 8},
        {"rgb()", true, 1, 1, 1, 5},
        {"rgb(  0,0 )", true, 0, 0, 1, 11},
        {"rgb(510,-255,25.5)x", true, 2, -1, 0.1f, 18},
        {"rgb(1,2,3,4)", false, 0, 0, 0, -1},
        {"RGB(1,2,3)", false, 0, 0, 0, -1},
        {"rgb(1 ,2,3)", false, 0, 0, 0, -1},
        {"rgb(1,2", false, 0, 0, 0, -1},
        {"rgb(", false, 0, 0, 0, -1},
        {"#f80", true, 1, 8 / 15.0f, 0, 4},
        {"#FF8000", true, 1, 128 / 255.0f, 0, 7},
        {"#12345", false, 0, 0, 0, -1},
        {"#1234567", false, 0, 0, 0, -1},
        {"#zzz", true, 0, 0, 0, 4},
        {"#", false, 0, 0, 0, -1},
        {"gray", true, 0.5f, 0.5f, 0.5f, 4},
        {"silver", true, 0.75f, 0.75f, 0.75f, 6},
        {"fuchsia", true, 1, 0, 1, 7},
        {"navy", true, 0, 0, 0.5f, 4},
        {"Gray", false, 0, 0, 0, -1},
        {" gray", false, 0, 0, 0, -1},
        {"gray ", false, 0, 0, 0, -1},
        {"grey", false, 0, 0, 0, -1},
        {"", false, 0, 0, 0, -1},
    };
    for (const ColorText &c : cases) {
        // Starts outside the expected results, so a channel the parser forgot to write shows up as
        // -7.
        float rgb[3] = {-7, -7, -7};
        const char *end = nullptr;
        ASSERT_EQ(TN::parse_color(c.text, rgb, &end), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_NEAR(rgb[0], c.r, 1e-6) << c.text;
        EXPECT_NEAR(rgb[1], c.g, 1e-6) << c.text;
        EXPECT_NEAR(rgb[2], c.b, 1e-6) << c.text;
        if (c.consumed >= 0)
            EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
    // Exact halves in the name table.
    float rgb[3];
    // 0.5 exactly, where 128 / 255 would give about 0.502. The end pointer is left out here, so it
    // is optional.
    ASSERT_TRUE(TN::parse_color("olive", rgb));
    EXPECT_EQ(rgb[0], 0.5f);
    EXPECT_EQ(rgb[2], 0.0f);
    EXPECT_FALSE(TN::parse_color(nullptr, rgb));

    // All sixteen names.
    const char *names[] = {"aqua", "black", "blue",   "fuchsia", "gray", "green", "lime",  "maroon",
                           "navy", "olive", "purple", "red",     "silver", "teal", "white", "yellow"};
    for (const char *name : names)
        EXPECT_TRUE(TN::parse_color(name, rgb)) << name;
}

TEST(RoundedRect, ContainsPoints)
{
    // The left and top edges belong to the rectangle, the right and bottom ones do not: (0, 0) is
    // inside and (100, 50) is outside.
    const DRRect square = DRRectMake(0, 0, 100, 100);
    struct Case {
        DRRect rect;
        DRPoint point;
        float radius;
        bool inside;
    };
    // With radius 10 the first corner's circle is centred on (10, 10). Point (3, 3) is 7 away on
    // both axes, 49 + 49 = 98, within 100; (1, 1) gives 162 and is outside. The circle itself
    // counts as inside. A negative radius acts as square corners, and an empty or NaN-sized
    // rectangle contains nothing.
    const Case cases[] = {
        {DRRectMake(0, 0, 0, 10), {0, 0}, 0, false},
        {square, {0, 0}, 0, true},
        {square, {100, 50}, 0, false},
        {square, {50, 100}, 0, false},
        {square, {99.9f, 99.9f}, 0, true},
        {square, {-0.1f, 50}, 0, false},
        {square, {1, 1}, 10, false},
        {square, {3, 3}, 10, true},
        {square, {98, 2}, 10, false},
        {square, {97, 97}, 10, true},
        {square, {2, 98}, 10, false},
        {square, {50, 0}, 10, true},
        {square, {4, 2}, 10, true},    // exactly on the corner's circle (6, 8, 10)
        {square, {4, 1.9f}, 10, false},
        {square, {1, 1}, -5, true},
        {DRRectMake(0, 0, std::numeric_limits<float>::quiet_NaN(), 10), {1, 1}, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TN::rounded_rect_contains_point(c.rect, c.point, c.radius), c.inside)
            << c.point.x << "," << c.point.y << " r " << c.radius;
}

TEST(FloatToHalf, TruncatesAndSaturates)
{
    struct Case {
        float f;
        uint16_t half;
    };
    // Finite values too large for a half stop at the largest finite one, 0x7bff, while infinity
    // stays infinity. Below 2^-14, the smallest normal half, the result is a zero that keeps its
    // sign. NaN keeps a nonzero mantissa, since 0x7c00 alone would read as infinity.
    const Case cases[] = {
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {0.5f, 0x3800},
        {65504.0f, 0x7bff},
        {100000.0f, 0x7bff},
        {-100000.0f, 0xfbff},
        {1e-5f, 0x0000},
        {-1e-5f, 0x8000},
        {std::ldexp(1.0f, -14), 0x0400},
        {1.0f + std::ldexp(1.0f, -11), 0x3c00}, // below the last mantissa bit: truncated
        {-std::numeric_limits<float>::infinity(), 0xfc00},
        {std::numeric_limits<float>::infinity(), 0x7c00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7c01},
        {-0.0f, 0x8000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TN::float_to_half(c.f), c.half) << c.f;
}

TEST(StandardColorSpace, MadeOnceAndKept)
{
    // Valid numbers run from 1 to 6; those on either side give null instead of reading outside the
    // set.
    EXPECT_EQ(TN::get_standard_color_space(0), nullptr);
    EXPECT_EQ(TN::get_standard_color_space(7), nullptr);
    EXPECT_EQ(TN::get_standard_color_space(-1), nullptr);

    // Threads racing for the first use all get the same object.
    std::vector<DRColorSpaceRef> seen(8);
    std::vector<std::thread> threads;
    // The vector has its full size beforehand and each thread writes its own element, so no lock
    // is needed. Earlier tests should not ask for generic RGB, or the threads would merely find a
    // finished object.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = TN::get_standard_color_space(TN::kStandardGenericRGB); });
    // Joining makes the writes visible to this thread, and a std::thread destroyed while still
    // joinable ends the process.
    for (std::thread &t : threads)
        t.join();
    for (DRColorSpaceRef s : seen)
        EXPECT_EQ(s, seen[0]);

    for (int i = 1; i <= 6; ++i) {
        DRColorSpaceRef space = TN::get_standard_color_space(i);
        ASSERT_NE(space, nullptr) << i;
        EXPECT_EQ(TN::get_standard_color_space(i), space);
    }
    EXPECT_EQ(DRColorSpaceGetNumberOfComponents(TN::get_standard_color_space(TN::kStandardDeviceGray)), 1u);
    EXPECT_EQ(DRColorSpaceGetNumberOfComponents(TN::get_standard_color_space(TN::kStandardSRGB)), 3u);
}

TEST(StandardColorSpace, NativeSpacesNeedNoMatching)
{
    // No space at all counts as native, so callers without one skip matching.
    EXPECT_TRUE(TN::color_space_is_native(nullptr));
    for (int i : {TN::kStandardDeviceGray, TN::kStandardDeviceRGB, TN::kStandardDisplayRGB, TN::kStandardSRGB})
        EXPECT_TRUE(TN::color_space_is_native(TN::get_standard_color_space(i))) << i;
    DRColorSpaceRef generic_rgb = TN::get_standard_color_space(TN::kStandardGenericRGB);
    DRColorSpaceRef generic_gray = TN::get_standard_color_space(TN::kStandardGenericGray);
    EXPECT_FALSE(TN::color_space_is_native(generic_rgb));
    EXPECT_FALSE(TN::color_space_is_native(generic_gray));
    DRColorSpaceRef pattern = DRColorSpaceCreatePattern(nullptr);
    EXPECT_FALSE(TN::color_space_is_native(pattern));

    // The order of arguments matters. A native first space, null included, matches whatever the
    // second is; a non-native first space needs an equal second one.
    EXPECT_TRUE(TN::color_spaces_match(nullptr, generic_rgb));
    EXPECT_TRUE(TN::color_spaces_match(TN::get_standard_color_space(TN::kStandardSRGB), generic_rgb));
    EXPECT_FALSE(TN::color_spaces_match(generic_rgb, nullptr));
    EXPECT_FALSE(TN::color_spaces_match(generic_rgb, TN::get_standard_color_space(TN::kStandardDisplayRGB)));
    EXPECT_FALSE(TN::color_spaces_match(generic_rgb, generic_gray));
    // A separately created space shows that equality goes by what the space is, not by its
    // address.
    DRColorSpaceRef another_generic = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    EXPECT_TRUE(TN::color_spaces_match(generic_rgb, another_generic));
    DRColorSpaceRelease(another_generic);
    DRColorSpaceRelease(pattern);
}

TEST(ColorComponents, ConvertIntoTheDestination)
{
    // The colour is in generic RGB, so it passes through colour matching and is compared with a
    // tolerance. Alpha is not converted and must come out exact.
    DRColorRef red = DRColorCreateGenericRGB(1, 0, 0, 0.25f);
    float out[4] = {-1, -1, -1, -1};
    TN::get_color_components(red, TN::get_standard_color_space(TN::kStandardSRGB), out);
    EXPECT_NEAR(out[0], 1, 0.02);
    EXPECT_NEAR(out[1], 0, 0.02);
    EXPECT_NEAR(out[2], 0, 0.02);
    EXPECT_EQ(out[3], 0.25f);

    // Without a transform (a pattern destination) only alpha is written.
    DRColorSpaceRef pattern = DRColorSpaceCreatePattern(nullptr);
    // Distinct starting values show that the colour channels are left alone, so a caller must fill
    // them beforehand if the conversion may be impossible.
    float kept[4] = {7, 8, 9, 10};
    TN::get_color_components(red, pattern, kept);
    EXPECT_EQ(kept[0], 7);
    EXPECT_EQ(kept[2], 9);
    EXPECT_EQ(kept[3], 0.25f);
    DRColorSpaceRelease(pattern);
    DRColorRelease(red);
}

TEST(PatternColor, PaintsThePattern)
{
    uint32_t pixels[4] = {0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff};
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, pixels, sizeof(pixels), nullptr);
    // Two pixels of 32 bits make 8 bytes per row, so the two rows use exactly the 16 bytes of the
    // array.
    DRImageRef image = DRImageCreate(2, 2, 8, 32, 8, TN::get_standard_color_space(TN::kStandardDeviceRGB), 0x2002,
                                     provider, nullptr, true, 0);
    DRDataProviderRelease(provider);
    ASSERT_NE(image, nullptr);
    DRPatternRef pattern = DRPatternCreateWithImage(image);
    ASSERT_NE(pattern, nullptr);
    DRColorRef color = TN::create_pattern_color(pattern);
    ASSERT_NE(color, nullptr);
    // The colour refers to the same pattern object, not to a copy. The test still holds its own
    // reference, released separately below.
    EXPECT_EQ(DRColorGetPattern(color), pattern);
    EXPECT_EQ(DRColorSpaceGetModel(DRColorGetColorSpace(color)), kDRColorSpaceModelPattern);
    EXPECT_EQ(DRColorGetAlpha(color), 1.0f);
    DRColorRelease(color);
    DRPatternRelease(pattern);
    DRImageRelease(image);
    EXPECT_EQ(TN::create_pattern_color(nullptr), nullptr);
}

} // namespace
