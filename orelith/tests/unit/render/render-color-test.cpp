/*
 * Checks the conversion between float colours and a 32-bit word with red in the top byte, then
 * green, blue and alpha. Packing is tested with ordinary, out-of-range and non-finite input,
 * unpacking by exact values and a round trip. The last test goes from a graphics library colour to
 * the packed word, where a null, a wrong type and a pattern all come out as 0.
 */
#include "render/model/color.h"

#include <Dravia/DRPattern.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TN::Render;

TEST(RenderColor, PackingRoundsClampsAndPremultiplies)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Channels are clamped to 0..1, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so
    // 0x80, 0.498 gives 126.99 and so 0x7f. Infinities clamp like other large values, while a NaN
    // becomes 0. With premultiply, a NaN alpha therefore clears the colour channels too.
    const struct {
        float r, g, b, a;
        bool premultiply;
        uint32_t packed;
    } cases[] = {
        {1, 0.5f, 0, 1, false, 0xff8000ff},
        {1, 1, 1, 0.5f, true, 0x80808080},
        {1.2f, -0.3f, 0, 1, false, 0xff0000ff},
        {nan, 0.2f, nan, nan, false, 0x00330000},
        {inf, -inf, 1e30f, -1e30f, false, 0xff00ff00},
        {0.5f, 0.5f, 0.5f, nan, true, 0x00000000},
        {1.0f / 255, 0.498f, 0.002f, 0.999f, false, 0x017f01ff},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pack_color(c.r, c.g, c.b, c.a, c.premultiply), c.packed)
            << c.r << " " << c.g << " " << c.b << " " << c.a;
}

TEST(RenderColor, UnpackingScalesEachByte)
{
    float rgba[4];
    unpack_color(0xff000080, rgba);
    EXPECT_EQ(rgba[0], 1.0f);
    EXPECT_EQ(rgba[1], 0.0f);
    EXPECT_EQ(rgba[2], 0.0f);
    EXPECT_NEAR(rgba[3], 0.502f, 0.001f);
    EXPECT_EQ(rgba[3], 128.0f * (1.0f / 255.0f));
    // Alpha is the lowest byte, so with the other channels at 0 the packed word equals the byte
    // itself.
    for (uint32_t byte : {0u, 1u, 77u, 128u, 254u, 255u})
        EXPECT_EQ(pack_color(0, 0, 0, byte * (1.0f / 255.0f), false), byte) << "round trip " << byte;
}

TEST(RenderColor, GraphicsLibraryColours)
{
    DRColorSpaceRef rgb = DRColorSpaceCreateDisplayRGB();
    const DRFloat half_red[4] = {1, 0, 0, 0.5f};
    const DRFloat clear[4] = {1, 1, 1, 0};
    DRColorRef red = DRColorCreate(rgb, half_red);
    DRColorRef transparent = DRColorCreate(rgb, clear);

    // A junk pointer, to show that a plain colour resets the caller's pattern to null instead of
    // leaving it alone.
    Pattern *pattern = reinterpret_cast<Pattern *>(uintptr_t(1));
    // The result is premultiplied: red 1 * 0.5 rounds to 0x80, the same as alpha.
    EXPECT_EQ(color_from_dr_color(red, rgb, &pattern), 0x80000080u);
    EXPECT_EQ(pattern, nullptr);
    EXPECT_EQ(color_from_dr_color(transparent, rgb, nullptr), 0u);
    EXPECT_EQ(color_from_dr_color(nullptr, rgb, nullptr), 0u);
    EXPECT_EQ(color_from_dr_color(rgb, rgb, nullptr), 0u) << "not a colour";

    // A pattern colour gives no packed colour.
    uint32_t pixel = 0xff0000ff;
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, &pixel, 4, nullptr);
    DRImageRef image = DRImageCreate(1, 1, 8, 32, 4, rgb, 0x2, provider, nullptr, false, 0);
    DRPatternRef cell = DRPatternCreateWithImage(image);
    DRColorSpaceRef pattern_space = DRColorSpaceCreatePattern(nullptr);
    const DRFloat alpha[1] = {1};
    DRColorRef patterned = DRColorCreateWithPattern(pattern_space, cell, alpha);
    ASSERT_NE(patterned, nullptr);
    // Zero in spite of the full alpha, and the pattern argument may be null here as well.
    EXPECT_EQ(color_from_dr_color(patterned, rgb, nullptr), 0u);

    DRColorRelease(patterned);
    DRColorSpaceRelease(pattern_space);
    DRPatternRelease(cell);
    DRImageRelease(image);
    DRDataProviderRelease(provider);
    DRColorRelease(red);
    DRColorRelease(transparent);
    DRColorSpaceRelease(rgb);
}
