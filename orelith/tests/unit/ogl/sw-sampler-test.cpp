/*
 * Checks the software texture sampler against exact pixel values, from single texels to long runs.
 * Most tests fill an SWSampler by hand, choose its minification and magnification functions by
 * format and filter, and pass it with SWCoords to sw_sample, which writes one 32-bit pixel per
 * coordinate. SWCoords has two forms: arrays of u and v, or null arrays with an affine start and
 * step. The run tests sample the same coordinates in both forms and demand equal pixels.
 * Procedural shapes get their sampler from sw_setup_sampler instead.
 */
#include "ogl/software/sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace TN::OGL;

namespace {

// Samples one point of a texture given as bytes.
uint32_t sample(uint32_t format, uint32_t filter, const std::vector<uint8_t> &bytes, uint32_t width, uint32_t height,
                float u, float v)
{
    SWSampler s{};
    s.pixels = bytes.data();
    // Rows are packed without padding, so the stride follows from the byte count: 16 bytes over 2
    // rows give 8. The bytes of a case must therefore divide evenly by its height.
    s.row_bytes = intptr_t(bytes.size() / height);
    s.width = width;
    s.height = height;
    // The limits are 16.16 texel positions, the last ones still inside the texture: width 2 gives
    // 0x1ffff, just short of column 2.
    s.max_u = int32_t((width << 16) - 1);
    s.max_v = int32_t((height << 16) - 1);
    s.format = format;
    // With the same function in both places, the zero footprints below cannot change which filter
    // is tested.
    s.minification = s.magnification = sw_sampler_function(format, filter);
    const SWCoords coords = {&u, &v, 0, 0, false, 0, 0, 0, 0};
    uint32_t out = 0;
    sw_sample(s, coords, 1, &out);
    return out;
}

} // namespace

TEST(SWSampler, FormatsAndFilters)
{
    struct Case {
        const char *name;
        uint32_t format, filter;
        std::vector<uint8_t> bytes;
        uint32_t width, height;
        float u, v;
        uint32_t expected;
    };
    // Each row is a transparent black pixel followed by a white one. The result thus tells which
    // column was read, while the choice of row makes no difference.
    const std::vector<uint8_t> bgra2x2 = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255};
    // Expected values read as 0xAARRGGBB, and formats without alpha come out with ff there. The
    // bilinear centre is the mean of 0 and 255 cut to 127, hence 7f in each byte. Outside
    // coordinates stay on the edge: u = 7 reads the last column, and a u that is not a number ends
    // up in the first.
    const Case cases[] = {
        {"ARGB8888", 0, kFilterNearest, {0x80, 0x10, 0x20, 0x30}, 1, 1, 0.5f, 0.5f, 0x80102030},
        {"BGRA8888", 1, kFilterNearest, {0x30, 0x20, 0x10, 0x80}, 1, 1, 0.5f, 0.5f, 0x80102030},
        {"XRGB8888", 2, kFilterNearest, {0x00, 0x10, 0x20, 0x30}, 1, 1, 0.5f, 0.5f, 0xff102030},
        {"BRGX8888", 3, kFilterNearest, {0x30, 0x20, 0x10, 0x00}, 1, 1, 0.5f, 0.5f, 0xff102030},
        {"XRGB1555 white", 4, kFilterNearest, {0x7f, 0xff}, 1, 1, 0.5f, 0.5f, 0xffffffff},
        {"XRGB1555 blue 1", 4, kFilterNearest, {0x00, 0x01}, 1, 1, 0.5f, 0.5f, 0xff000009},
        {"BGRX5551 red 31", 5, kFilterNearest, {0x00, 0x7c}, 1, 1, 0.5f, 0.5f, 0xffff0000},
        {"CbYCrY8 black", 6, kFilterNearest, {128, 16, 128, 16}, 2, 1, 0.25f, 0.5f, 0xff000000},
        {"CbYCrY8 white", 6, kFilterNearest, {128, 235, 128, 235}, 2, 1, 0.75f, 0.5f, 0xffffffff},
        {"YCbYCr8 second pixel", 7, kFilterNearest, {16, 128, 235, 128}, 2, 1, 0.75f, 0.5f, 0xffffffff},
        {"S8", 8, kFilterNearest, {0x40}, 1, 1, 0.5f, 0.5f, 0x40000000},
        {"A8", 9, kFilterNearest, {0x40}, 1, 1, 0.5f, 0.5f, 0x40404040},
        {"bilinear centre averages", 1, kFilterLinear, bgra2x2, 2, 2, 0.5f, 0.5f, 0x7f7f7f7f},
        {"bilinear at u = 0 reads the left column", 1, kFilterLinear, bgra2x2, 2, 2, 0.0f, 0.5f, 0},
        {"trilinear is bilinear", 1, kFilterTrilinear, bgra2x2, 2, 2, 0.5f, 0.5f, 0x7f7f7f7f},
        {"outside repeats the edge", 1, kFilterNearest, bgra2x2, 2, 2, 7.0f, -3.0f, 0xffffffff},
        {"bilinear past the end", 1, kFilterLinear, bgra2x2, 2, 2, 9.0f, 9.0f, 0xffffffff},
        {"non-finite clamps", 1, kFilterLinear, bgra2x2, 2, 2, NAN, INFINITY, 0},
        {"other filter is white", 1, 0x1234, bgra2x2, 2, 2, 0.5f, 0.5f, 0xffffffff},
    };
    for (const Case &k : cases)
        EXPECT_EQ(sample(k.format, k.filter, k.bytes, k.width, k.height, k.u, k.v), k.expected) << k.name;
}

TEST(SWSampler, EdgeCoverage)
{
    // The shape's edge lies at distance 1 on either side of the centre, and the second argument is
    // the size of a pixel in the same units. Coverage passes through 128 on the edge itself and is
    // gone at 1.2, two pixels further out. A distance that is not a number must count as
    // uncovered.
    EXPECT_EQ(sw_edge_coverage(0.5f, 0.1f), 255u);
    EXPECT_EQ(sw_edge_coverage(1.0f, 0.1f), 128u);
    EXPECT_EQ(sw_edge_coverage(-1.0f, 0.1f), 128u);
    EXPECT_EQ(sw_edge_coverage(1.2f, 0.1f), 0u);
    EXPECT_EQ(sw_edge_coverage(NAN, 0.1f), 0u);
}

TEST(SWSampler, ProceduralSquareAndCircle)
{
    // The kind travels in the pointer argument as a plain integer; no image object stands behind
    // it.
    for (uintptr_t kind : {uintptr_t(kProceduralSquare), uintptr_t(kProceduralCircle)}) {
        SWSampler s{};
        EXPECT_TRUE(sw_setup_sampler(kStampProcedural, reinterpret_cast<void *>(kind), &s));
        // Centre, edge and outside on the middle row, where square and circle both reach from -1
        // to 1, so one set of expectations serves both.
        const float u[3] = {0, 1, 2}, v[3] = {0, 0, 0};
        const SWCoords coords = {u, v, 0.1f, 0.1f, false, 0, 0, 0, 0};
        uint32_t out[3];
        sw_sample(s, coords, 3, out);
        EXPECT_EQ(out[0], 0xffffffffu);
        EXPECT_EQ(out[1] & 255, 128u);   // square: 128 x (255 + 1) >> 8; circle: half of the ramp
        EXPECT_EQ(out[2], 0u);
    }
    SWSampler white{};
    // Kind 7 is refused, yet the sampler must be left with a function that can be called and
    // paints white. The call below goes through the pointer directly to prove it.
    EXPECT_FALSE(sw_setup_sampler(kStampProcedural, reinterpret_cast<void *>(7), &white));
    uint32_t pixel = 0;
    const float zero = 0;
    white.minification(white, SWCoords{&zero, &zero, 0, 0, false, 0, 0, 0, 0}, 1, &pixel);
    EXPECT_EQ(pixel, 0xffffffffu);
}

TEST(SWSampler, LevelChoiceByFootprint)
{
    const std::vector<uint8_t> bgra2x2 = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255};
    SWSampler s{};
    s.pixels = bgra2x2.data();
    s.row_bytes = 8;
    s.width = s.height = 2;
    s.max_u = s.max_v = (2 << 16) - 1;
    // The two filters differ at the centre, so the pixel shows which function ran: linear mixes
    // both columns to 7f, while nearest takes column 0.5 x 2 = 1, the white one.
    s.minification = sw_sampler_function(1, kFilterNearest);
    s.magnification = sw_sampler_function(1, kFilterLinear);
    const float u = 0.5f, v = 0.5f;
    uint32_t out = 0;
    sw_sample(s, SWCoords{&u, &v, 0.1f, 0.1f, false, 0, 0, 0, 0}, 1, &out);    // 0.2 texels: magnified
    EXPECT_EQ(out, 0x7f7f7f7fu);
    sw_sample(s, SWCoords{&u, &v, 1.0f, 1.0f, false, 0, 0, 0, 0}, 1, &out);    // 2 texels: minified
    EXPECT_EQ(out, 0xffffffffu);
}

TEST(SWSampler, YCbCrConversion)
{
    // With neutral chroma of 128, luma 16 and 235 are the ends of the video range and must reach
    // exactly 00 and ff.
    EXPECT_EQ(sw_ycbcr_to_pixel(16, 128, 128), 0xff000000u);
    EXPECT_EQ(sw_ycbcr_to_pixel(235, 128, 128), 0xffffffffu);
    EXPECT_EQ(sw_ycbcr_to_pixel(81, 90, 240), 0xfffe0000u);   // BT.601 red
}

// Affine runs (stepped in fixed point, rows shared along the run) give the pixels of the per-pixel
// coordinates they stand for.
TEST(SWSampler, AffineRunsMatchPerPixelCoordinates)
{
    std::vector<uint8_t> bytes(4 * 4 * 4);
    // The fixed seed makes the same texture on each run, so a mismatch can be reproduced. Bytes
    // are taken from bit 16 up because the low bits of such a generator repeat after short
    // periods.
    uint32_t seed = 7;
    for (uint8_t &b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    for (uint32_t filter : {uint32_t(kFilterNearest), uint32_t(kFilterLinear)}) {
        // Format 9 has one byte a pixel but keeps the stride of 16, so it reads just the first 4
        // bytes of each row.
        for (uint32_t format : {1u, 0u, 9u}) {
            SWSampler s{};
            s.pixels = bytes.data();
            s.row_bytes = 16;
            s.width = s.height = 4;
            s.max_u = s.max_v = (4 << 16) - 1;
            s.minification = s.magnification = sw_sampler_function(format, filter);
            // The run goes from u = -0.3 to 1.6375 in quarter texels, so it enters before the
            // first column and leaves past the last. v lies at 0.4375 x 4 = 1.75 rows, between two
            // row centres, which makes the linear filter blend two rows.
            const float u0 = -0.3f, du = 0.0625f, v0 = 0.4375f;
            std::vector<float> u(32), v(32, v0);
            for (uint32_t i = 0; i < 32; ++i)
                u[i] = u0 + float(i) * du;
            // Even, odd and single counts cover whole pairs, a pixel left over and a run too short
            // for a pair.
            for (uint32_t count : {32u, 31u, 1u}) {
                uint32_t affine[32], arrays[32];
                sw_sample(s, SWCoords{nullptr, nullptr, 0, 0, true, u0, v0, du, 0}, count, affine);
                sw_sample(s, SWCoords{u.data(), v.data(), 0, 0, false, 0, 0, 0, 0}, count, arrays);
                for (uint32_t i = 0; i < count; ++i)
                    EXPECT_EQ(affine[i], arrays[i]) << "filter " << filter << " format " << format << " pixel " << i;
            }
            // Starting inside: the pairs run from the first pixel.
            uint32_t affine[9], arrays[9];
            std::vector<float> inner(9);
            // From 0.2 to 0.7 is 0.8 to 2.8 texels, where both columns of each bilinear pair exist
            // and nothing is clamped.
            for (uint32_t i = 0; i < 9; ++i)
                inner[i] = 0.2f + float(i) * 0.0625f;
            sw_sample(s, SWCoords{nullptr, nullptr, 0, 0, true, 0.2f, v0, 0.0625f, 0}, 9, affine);
            sw_sample(s, SWCoords{inner.data(), v.data(), 0, 0, false, 0, 0, 0, 0}, 9, arrays);
            for (uint32_t i = 0; i < 9; ++i)
                EXPECT_EQ(affine[i], arrays[i]) << "inner filter " << filter << " format " << format << " pixel " << i;
        }
    }
}

// Long bilinear runs (taken several pixels at a time where the column pairs lie inside) give the
// pixels of the per-pixel coordinates: magnified, minified, backwards, entering and leaving the
// texture, of lengths around the group sizes. The steps are exact in float and in 16.16.
TEST(SWSampler, LongBilinearRunsMatchPerPixelCoordinates)
{
    const uint32_t width = 64, height = 3;
    std::vector<uint8_t> bytes(width * height * 4);
    uint32_t seed = 99;
    for (uint8_t &b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    // In texels (u x 64) the first run starts at -2 and steps by 1/8, the second goes from 0.5 by
    // 1.5 up to 104, and the backward one from 64.5 by -0.5 down to -10.
    const struct {
        const char *name;
        float u0, du;
        uint32_t count;
    } runs[] = {
        {"magnified from before the first column", -0.03125f, 1.0f / 512, 256},
        {"minified past the last column", 0.0078125f, 3.0f / 128, 70},
        {"backwards from past the end", 1.0078125f, -1.0f / 128, 150},
        {"inside, 8 + 4 + 3 pixels", 0.25f, 1.0f / 256, 15},
        {"inside, 12 pixels", 0.125f, 3.0f / 256, 12},
        {"one texel a pixel", 0.0f, 1.0f / 64, 64},
        {"inside, 7 pixels", 0.5f, 1.0f / 1024, 7},
    };
    for (uint32_t format : {1u, 0u}) {
        SWSampler s{};
        s.pixels = bytes.data();
        s.row_bytes = width * 4;
        s.width = width;
        s.height = height;
        s.max_u = int32_t((width << 16) - 1);
        s.max_v = int32_t((height << 16) - 1);
        s.minification = s.magnification = sw_sampler_function(format, kFilterLinear);
        for (const auto &run : runs) {
            // Times 3 rows, 0.4375 is 1.3125, between the centres of rows 0 and 1. The other two
            // fall beyond the outer row centres, where the edge row has to stand in for the
            // missing one.
            for (float v0 : {0.4375f, 0.0f, 0.9375f}) {
                std::vector<float> u(run.count), v(run.count, v0);
                for (uint32_t i = 0; i < run.count; ++i)
                    u[i] = run.u0 + float(i) * run.du;
                std::vector<uint32_t> affine(run.count), arrays(run.count);
                sw_sample(s, SWCoords{nullptr, nullptr, 0, 0, true, run.u0, v0, run.du, 0}, run.count, affine.data());
                sw_sample(s, SWCoords{u.data(), v.data(), 0, 0, false, 0, 0, 0, 0}, run.count, arrays.data());
                for (uint32_t i = 0; i < run.count; ++i)
                    ASSERT_EQ(affine[i], arrays[i])
                        << run.name << ", format " << format << ", v " << v0 << ", pixel " << i;
            }
        }
    }
}

// The whole stretch of a procedural run: every pixel in it samples as whole coverage, it is found
// where the run passes through the image's inside, and it is refused for runs it cannot serve.
TEST(SWSampler, ProceduralWholeStretch)
{
    // The floors leave room for the soft edge. The first circle run crosses 2 / 0.01 = 200 pixels
    // and must yield 180; at v = -0.9 the chord is 2 x sqrt(1 - 0.81) = 0.87, about 43 pixels of
    // 0.02, and 20 are enough. A floor of 0 also accepts an empty stretch.
    const struct {
        const char *name;
        uintptr_t kind;
        float u0, du, v0, dv, footprint;
        uint32_t count;
        bool usable;
        uint32_t at_least;      // pixels the stretch holds at least
    } runs[] = {
        {"circle across its middle", kProceduralCircle, -1.1f, 0.01f, 0.0f, 0, 0.01f, 220, true, 180},
        {"circle near its top", kProceduralCircle, -1.0f, 0.02f, -0.9f, 0, 0.02f, 100, true, 20},
        {"circle backwards", kProceduralCircle, 1.05f, -0.015f, 0.3f, 0, 0.015f, 140, true, 100},
        {"circle outside", kProceduralCircle, -1.0f, 0.01f, 1.2f, 0, 0.01f, 200, true, 0},
        {"circle at constant u", kProceduralCircle, 0.5f, 0, 0.5f, 0, 0.05f, 30, true, 30},
        {"square across", kProceduralSquare, -1.2f, 0.0125f, 0.5f, 0, 0.0125f, 192, true, 150},
        {"square edge row", kProceduralSquare, -1.0f, 0.01f, 0.999f, 0, 0.01f, 100, true, 0},
        {"v changes along the run", kProceduralCircle, -1.0f, 0.01f, 0.0f, 0.001f, 0.01f, 100, false, 0},
    };
    for (const auto &run : runs) {
        SWSampler s{};
        ASSERT_TRUE(sw_setup_sampler(kStampProcedural, reinterpret_cast<void *>(run.kind), &s));
        const SWCoords coords = {nullptr, nullptr, run.footprint, run.footprint, true, run.u0, run.v0, run.du, run.dv};
        uint32_t begin = 0, end = 0;
        ASSERT_EQ(sw_procedural_whole_span(s, coords, run.count, &begin, &end), run.usable) << run.name;
        if (!run.usable)
            continue;
        std::vector<uint32_t> pixels(run.count);
        sw_sample(s, coords, run.count, pixels.data());
        ASSERT_LE(begin, end) << run.name;
        ASSERT_LE(end, run.count) << run.name;
        EXPECT_GE(end - begin, run.at_least) << run.name;
        // The single-pixel function must agree with the run over the whole count, inside the
        // stretch and outside it; full coverage is demanded just within [begin, end).
        for (uint32_t i = 0; i < run.count; ++i) {
            EXPECT_EQ(sw_procedural_pixel(s, coords, i), pixels[i]) << run.name << ", pixel " << i;
            if (i >= begin && i < end)
                EXPECT_EQ(pixels[i], 0xffffffffu) << run.name << ", pixel " << i;
        }
        // Just outside the stretch the coverage is no longer whole by the first test: the pixel is
        // partial, or lies on the rule's boundary.
        if (end > begin && end < run.count)
            EXPECT_NE(pixels[end] == 0xffffffffu && pixels[end - 1] == 0xffffffffu && end + 1 < run.count &&
                          pixels[end + 1] == 0xffffffffu,
                      true)
                << run.name;
    }
}
