/*
 * Checks the pixel format queries against fixed tables: name, bit counts, alpha, native order and
 * bitmap info for a format number, row sizes for a width, and the mapping between format numbers
 * and pixel buffer types. Each test walks its own cases and shares no state with the others, so
 * they can run in any order.
 */
#include "geometry/pixel-format.h"

#include <Orelith/TNRender.h>
#include <gtest/gtest.h>

TEST(RenderPixelFormat, TheFormatQueries)
{
    const struct {
        uint32_t format;
        const char *name;
        uint32_t bits_per_pixel, bits_per_component;
        bool alpha, native;
        uint32_t bitmap_info;
    } formats[] = {
        {0, "ARGB8888", 32, 8, true, false, 0x2},     {1, "BGRA8888", 32, 8, true, true, 0x2002},
        {2, "XRGB8888", 32, 8, false, false, 0x6},    {3, "BRGX8888", 32, 8, false, true, 0x2006},
        {4, "XRGB1555", 16, 5, false, false, 0x6},    {5, "BGRX5551", 16, 5, false, true, 0x1006},
        {6, "CbYCrY8", 16, 8, false, true, 0},        {7, "YCbYCr8", 16, 8, false, true, 0},
        {8, "S8", 8, 8, true, true, 0x7},             {9, "A8", 8, 8, true, true, 0},
        {10, "RGBAh", 64, 16, true, true, 0},         {11, "RGBAf", 128, 32, true, true, 0x101},
        {12, "Ah", 16, 16, true, true, 0},            {13, "Af", 32, 32, true, true, 0},
        {14, "UNKNOWN", 0, 0, false, false, 0},       {0xffffffff, "UNKNOWN", 0, 0, false, false, 0},
    };
    // Numbers past the last format, 14 as well as 0xffffffff, must answer UNKNOWN with zeros and
    // false instead of reading beyond a table.
    for (const auto &f : formats) {
        EXPECT_STREQ(TNRenderImageFormatName(f.format), f.name);
        EXPECT_EQ(TNRenderImageBitsPerPixel(f.format), f.bits_per_pixel) << f.name;
        EXPECT_EQ(TNRenderImageBitsPerComponent(f.format), f.bits_per_component) << f.name;
        EXPECT_EQ(TNRenderImageHasAlpha(f.format), f.alpha) << f.name;
        EXPECT_EQ(TNRenderImageIsNative(f.format), f.native) << f.name;
        EXPECT_EQ(TNRenderImageDRBitmapInfo(f.format), f.bitmap_info) << f.name;
    }
}

TEST(RenderPixelFormat, RowBytesAreWholeMultiplesOf32)
{
    // A row is width times bytes per pixel, rounded up to 32: nine 4-byte pixels take 36 bytes and
    // so 64. For the one-byte format 9, SIZE_MAX - 31 is already a multiple of 32 and stays, while
    // one byte more would round past SIZE_MAX and gives 0.
    const struct {
        uint32_t format;
        size_t width, rowbytes;
    } cases[] = {
        {0, 5, 32}, {0, 8, 32}, {0, 9, 64}, {0, 0, 0}, {9, 1, 32}, {9, 33, 64},
        {4, 16, 32}, {11, 3, 64}, {10, 4, 32}, {14, 100, 0}, {1, size_t(1) << 32, size_t(1) << 34},
        // Rows too long to count give 0 rather than a wrapped, small size.
        {0, SIZE_MAX / 4, 0}, {11, SIZE_MAX / 8, 0}, {9, SIZE_MAX - 31, SIZE_MAX - 31}, {9, SIZE_MAX - 30, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TNRenderImageRowbytes(c.format, c.width), c.rowbytes) << c.format << " x " << c.width;
}

TEST(RenderPixelFormat, PixelBufferTypes)
{
    EXPECT_EQ(TN::Render::pixel_format_buffer_type(0), 32u);
    EXPECT_EQ(TN::Render::pixel_format_buffer_type(1), 0x42475241u);   // 'BGRA'
    // 0 stands for no buffer type, so the way back from 0 is -1 and not format 2.
    EXPECT_EQ(TN::Render::pixel_format_buffer_type(2), 0u);
    EXPECT_EQ(TN::Render::pixel_format_from_buffer_type(0x32767579), 6);   // '2vuy'
    EXPECT_EQ(TN::Render::pixel_format_from_buffer_type(16), 4);
    EXPECT_EQ(TN::Render::pixel_format_from_buffer_type(0x41424344), -1);
    EXPECT_EQ(TN::Render::pixel_format_from_buffer_type(0), -1);
}
