/*
 * Checks array blocks through the two 32-bit words kept just before the pointer handed out: the
 * total size, header included, and a marker.
 */
#include "x-array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {
// Steps back 8 bytes from the pointer the caller holds, so it must be given the start of a live
// block.
const uint32_t *header(void *p) { return static_cast<const uint32_t *>(p) - 2; }
} // namespace

TEST(XArray, BlocksCarryTheirTotalSizeAndMarker)
{
    // Size 0 still gives a real block, whose total is 8.
    for (size_t size : {0, 1, 8, 192, 193, 1000}) {
        void *p = x_array_alloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(header(p)[0], size + 8);
        EXPECT_EQ(header(p)[1], 0xfefefefeu);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, 0xab, size);
        x_array_free(p);
    }
    x_array_free(nullptr);
}

TEST(XArray, CallocClearsCountTimesElementBytes)
{
    auto *p = static_cast<unsigned char *>(x_array_calloc(10, 30));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(header(p)[0], 308u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(p[i], 0);
    x_array_free(p);
    // The product overflows size_t, so the call fails with null instead of giving a block that is
    // too short.
    EXPECT_EQ(x_array_calloc(SIZE_MAX / 2, 4), nullptr);
}

TEST(XArray, ReallocKeepsTheCommonBytes)
{
    auto *p = static_cast<char *>(x_array_realloc(nullptr, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(header(p)[0], 24u);
    std::memcpy(p, "0123456789abcdef", 16);
    p = static_cast<char *>(x_array_realloc(p, 400));
    EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
    // Shrinking rewrites the stored total as well: 4 + 8 = 12.
    p = static_cast<char *>(x_array_realloc(p, 4));
    EXPECT_EQ(header(p)[0], 12u);
    EXPECT_EQ(std::memcmp(p, "0123", 4), 0);
    x_array_free(p);
}
