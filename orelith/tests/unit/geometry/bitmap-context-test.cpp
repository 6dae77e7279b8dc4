#include "geometry/bitmap-context.h"
#include "geometry/color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

enum : uint32_t { kARGB8888 = 0, kBGRA8888 = 1, kCbYCrY8 = 6, kA8 = 9, kRGBAh = 10, kAh = 12, kAf = 13 };

DRColorSpaceRef device_rgb()
{
    return TN::get_standard_color_space(TN::kStandardDeviceRGB);
}

TEST(BitmapContext, ReusesReleasedContexts)
{
    // Format 0 with generic RGB: a combination no other test in this process uses.
    DRColorSpaceRef space = TN::get_standard_color_space(TN::kStandardGenericRGB);
    std::vector<uint32_t> one(16), two(64), three(4);
    DRContextRef a = TN::acquire_bitmap_context(kARGB8888, one.data(), 4, 4, 16, space);
    DRContextRef b = TN::acquire_bitmap_context(kARGB8888, two.data(), 8, 8, 32, space);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    TN::release_bitmap_context(a);
    TN::release_bitmap_context(b);

    // The newer one is found first, pointed at the new memory, and starts from a clean state.
    DRContextRef c = TN::acquire_bitmap_context(kARGB8888, three.data(), 2, 2, 8, space);
    EXPECT_EQ(c, b);
    EXPECT_EQ(DRBitmapContextGetData(c), three.data());
    EXPECT_EQ(DRBitmapContextGetWidth(c), 2u);
    DRContextSetRGBFillColor(c, 1, 0, 0, 1);
    DRContextFillRect(c, DRRectMake(0, 0, 2, 2));
    // ARGB8888 in memory: alpha, red, green, blue.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(three.data());
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_TRUE(std::all_of(two.begin(), two.end(), [](uint32_t p) { return p == 0; }));
    TN::release_bitmap_context(c);

    // A context the cache does not know is simply released.
    DRContextRef own = DRBitmapContextCreate(nullptr, 2, 2, 8, 8, space, 0x2);
    ASSERT_NE(own, nullptr);
    TN::release_bitmap_context(own);
    TN::release_bitmap_context(nullptr);

    EXPECT_EQ(TN::acquire_bitmap_context(99, one.data(), 4, 4, 16, space), nullptr);
}

TEST(BitmapContext, AReusedContextTakesTheDepthOfItsNewFormat)
{
    // Formats 4 (16-bit XRGB1555) and 2 (32-bit XRGB8888) share their bitmap info, so a context made
    // for one is handed out again for the other and must draw at the new depth.
    DRColorSpaceRef space = TN::get_standard_color_space(TN::kStandardDisplayRGB);
    enum : uint32_t { kXRGB8888 = 2, kXRGB1555 = 4 };
    std::vector<uint8_t> narrow(8, 0);
    DRContextRef first = TN::acquire_bitmap_context(kXRGB1555, narrow.data(), 2, 2, 4, space);
    ASSERT_NE(first, nullptr);
    DRContextSetRGBFillColor(first, 0, 0, 1, 1);
    DRContextFillRect(first, DRRectMake(0, 0, 2, 2));
    TN::release_bitmap_context(first);
    // XRGB1555 big-endian: blue in the low five bits of the second byte.
    for (size_t i = 0; i < narrow.size(); i += 2)
        EXPECT_EQ((narrow[i] << 8 | narrow[i + 1]) & 0x7fff, 0x001f) << i;

    std::vector<uint32_t> wide(6, 0xdeadbeef); // 3 pixels a row, the third outside
    DRContextRef second = TN::acquire_bitmap_context(kXRGB8888, wide.data(), 2, 2, 12, space);
    ASSERT_EQ(second, first);
    DRContextSetRGBFillColor(second, 1, 0, 0, 1);
    DRContextFillRect(second, DRRectMake(0, 0, 2, 2));
    TN::release_bitmap_context(second);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // XRGB8888 in memory: unused, red, green, blue.
            const uint8_t *p = reinterpret_cast<const uint8_t *>(&wide[size_t(y * 3 + x)]);
            EXPECT_EQ(p[1], 255) << x << "," << y;
            EXPECT_EQ(p[2], 0) << x << "," << y;
            EXPECT_EQ(p[3], 0) << x << "," << y;
        }
        EXPECT_EQ(wide[size_t(y * 3 + 2)], 0xdeadbeefu);
    }
}

TEST(BitmapContext, NeverHandsOneContextToTwoThreads)
{
    // Each thread paints its own buffer in its own colour through contexts from the shared cache; a
    // context handed out twice would paint somebody else's buffer.
    enum { kThreads = 4, kRounds = 300 };
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            std::vector<uint32_t> pixels(16);
            const float level = float(t + 1) / kThreads;
            const uint8_t expected = uint8_t(std::lround(level * 255));
            for (int round = 0; round < kRounds; ++round) {
                std::fill(pixels.begin(), pixels.end(), 0u);
                DRContextRef context = TN::acquire_bitmap_context(kBGRA8888, pixels.data(), 4, 4, 16, device_rgb());
                if (!context) {
                    ++wrong[size_t(t)];
                    continue;
                }
                DRContextSetRGBFillColor(context, level, level, level, 1);
                DRContextFillRect(context, DRRectMake(0, 0, 4, 4));
                TN::release_bitmap_context(context);
                for (uint32_t p : pixels)
                    if (std::abs(int(p & 0xff) - int(expected)) > 1)
                        ++wrong[size_t(t)];
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << t;
}

// BGRA8888 pixels in memory order.
uint32_t bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    uint32_t p;
    const uint8_t bytes[4] = {b, g, r, a};
    std::memcpy(&p, bytes, 4);
    return p;
}

TEST(ConvertPixels, HalvesAnImage)
{
    // 4 x 4 black and white columns become 2 x 2 of even gray.
    std::vector<uint32_t> source(16);
    for (int i = 0; i < 16; ++i)
        source[size_t(i)] = i % 2 ? bgra(255, 255, 255, 255) : bgra(0, 0, 0, 255);
    std::vector<uint32_t> destination(2 * 3, 0xdeadbeef); // 3 pixels a row, the third outside
    ASSERT_TRUE(TN::convert_pixels(kBGRA8888, source.data(), 16, 4, 4, destination.data(), 12,
                                   DRRectMake(0, 0, 2, 2), 0));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const uint8_t *p = reinterpret_cast<const uint8_t *>(&destination[size_t(y * 3 + x)]);
            EXPECT_NEAR(p[0], 128, 3) << x << "," << y;
            EXPECT_NEAR(p[2], 128, 3) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
        EXPECT_EQ(destination[size_t(y * 3 + 2)], 0xdeadbeefu);
    }
}

TEST(ConvertPixels, KeepsOneChannelFormatsInOneChannel)
{
    // A8 and the half and float one-channel formats scale their single value.
    std::vector<uint8_t> a8 = {0, 255, 0, 255, 0, 255, 0, 255};
    std::vector<uint8_t> a8_out(4, 7);
    ASSERT_TRUE(TN::convert_pixels(kA8, a8.data(), 4, 4, 2, a8_out.data(), 4, DRRectMake(0, 0, 2, 1), 0));
    EXPECT_NEAR(a8_out[0], 128, 3);
    EXPECT_NEAR(a8_out[1], 128, 3);
    EXPECT_EQ(a8_out[2], 7);

    const uint16_t one = TN::float_to_half(1.0f);
    std::vector<uint16_t> ah = {one, one, one, one};
    std::vector<uint16_t> ah_out(2, 0);
    ASSERT_TRUE(TN::convert_pixels(kAh, ah.data(), 4, 2, 2, ah_out.data(), 2, DRRectMake(0, 0, 1, 1), 0));
    EXPECT_EQ(ah_out[0], one);

    std::vector<float> af = {0.25f, 0.25f, 0.25f, 0.25f};
    std::vector<float> af_out(1, -1);
    ASSERT_TRUE(TN::convert_pixels(kAf, af.data(), 8, 2, 2, af_out.data(), 4, DRRectMake(0, 0, 1, 1), 0));
    EXPECT_NEAR(af_out[0], 0.25f, 0.01f);

    // RGBA half floats: 16 bits a component.
    std::vector<uint16_t> rgbah(4 * 4, one);
    std::vector<uint16_t> rgbah_out(4, 0);
    ASSERT_TRUE(TN::convert_pixels(kRGBAh, rgbah.data(), 16, 2, 2, rgbah_out.data(), 8, DRRectMake(0, 0, 1, 1), 0));
    for (uint16_t v : rgbah_out)
        EXPECT_EQ(v, one);
}

TEST(ConvertPixels, RefusesWhatItCannotDraw)
{
    std::vector<uint32_t> source(16, 0xffffffff), destination(16, 0x12345678);
    const DRRect rect = DRRectMake(0, 0, 2, 2);
    EXPECT_FALSE(TN::convert_pixels(kCbYCrY8, source.data(), 8, 4, 4, destination.data(), 8, rect, 0));
    EXPECT_FALSE(TN::convert_pixels(kBGRA8888, source.data(), 16, 4, 4, destination.data(), 16, rect,
                                    TN::kConvertPixelsSkip));
    EXPECT_FALSE(TN::convert_pixels(kBGRA8888, nullptr, 16, 4, 4, destination.data(), 16, rect, 0));
    EXPECT_FALSE(TN::convert_pixels(kBGRA8888, source.data(), 16, 4, 4, nullptr, 16, rect, 0));
    EXPECT_FALSE(TN::convert_pixels(99, source.data(), 16, 4, 4, destination.data(), 16, rect, 0));
    EXPECT_FALSE(TN::convert_pixels(kBGRA8888, source.data(), 16, 4, 4, destination.data(), 16,
                                    DRRectMake(0, 0, -3, 2), 0));
    // Row bytes too small for the source: the image cannot be made.
    EXPECT_FALSE(TN::convert_pixels(kBGRA8888, source.data(), 4, 4, 4, destination.data(), 16, rect, 0));
    // Row bytes too small for the destination: no context.
    EXPECT_FALSE(TN::convert_pixels(kBGRA8888, source.data(), 16, 4, 4, destination.data(), 4, rect, 0));
    EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](uint32_t p) { return p == 0x12345678; }));
}

} // namespace
