// Byte blits, with positive and negative row bytes.
#include <Dravia/DRBlt.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(DraviaBlit, CopyRowsUpwardsWithNegativeRowBytes)
{
    const std::vector<uint8_t> src = {1, 2, 3, 9, 4, 5, 6, 9};
    std::vector<uint8_t> dst(12, 0);
    // The source's first row lands in the destination's last row.
    DRBlt_copyBytes(3, 2, src.data(), dst.data() + 8, 4, -4);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 0, 0, 0, 4, 5, 6, 0, 1, 2, 3, 0}));
}

TEST(DraviaBlit, FillRepeatsTheWordInMemoryOrder)
{
    std::vector<uint8_t> dst(16, 0xee);
    DRBlt_fillBytes(6, 2, 0x04030201u, dst.data(), 8);
    EXPECT_EQ(dst, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 0xee, 0xee, 1, 2, 3, 4, 1, 2, 0xee, 0xee}));
    DRBlt_fillBytes(3, 1, 0, dst.data(), 0);
    EXPECT_EQ(dst[2], 0);
    EXPECT_EQ(dst[3], 4);
}

// Rows long enough for the wide stores, of every length around their steps, from odd addresses.
TEST(DraviaBlit, LongFillsKeepThePatternToTheLastByte)
{
    for (size_t width : {15u, 16u, 17u, 63u, 64u, 66u, 151u, 1027u}) {
        std::vector<uint8_t> dst(width + 2, 0xee);
        DRBlt_fillBytes(width, 1, 0x04030201u, dst.data() + 1, 0);
        EXPECT_EQ(dst.front(), 0xee) << width;
        EXPECT_EQ(dst.back(), 0xee) << width;
        for (size_t i = 0; i < width; ++i)
            ASSERT_EQ(dst[i + 1], uint8_t(1 + i % 4)) << "width " << width << " byte " << i;
    }
}

TEST(DraviaBlit, SwapReversesEachPixel)
{
    const uint32_t src32[2] = {0x11223344u, 0xaabbccddu};
    uint32_t dst32[2] = {};
    DRBlt_swapBytes(2, 1, src32, dst32, 8, 8, kDRBltSwap32);
    EXPECT_EQ(dst32[0], 0x44332211u);
    EXPECT_EQ(dst32[1], 0xddccbbaau);
    const uint16_t src16[3] = {0x1234, 0xabcd, 0x7777};
    uint16_t dst16[3] = {};
    DRBlt_swapBytes(2, 1, src16, dst16, 6, 6, kDRBltSwap16);
    EXPECT_EQ(dst16[0], 0x3412);
    EXPECT_EQ(dst16[1], 0xcdab);
    EXPECT_EQ(dst16[2], 0);
}

} // namespace
