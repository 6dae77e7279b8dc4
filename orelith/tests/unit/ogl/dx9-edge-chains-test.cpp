/*
 * Checks the run-length coding of byte levels and the edge coverage chains made from it. The first
 * tests feed the decoder hand-made streams and round-trip an encoded level; the later ones read
 * whole chains. A chain holds square levels back to back, starting at kEdgeChainSize texels a side
 * and halving, so those tests walk it by adding a * a bytes per level.
 */
#include "ogl/d3d9/edge-chains.h"
#include "x-string-buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace TN::OGL;

TEST(EdgeChains, ALongRunDecodesAndConsumesItsBytes)
{
    // A run is a count and a value. The count comes in groups of seven bits, high group first,
    // with the top bit set while more follow: 0x81, 0x00 is 1 * 128 + 0. The closing zero count
    // ends the level and belongs to the four bytes consumed.
    const uint8_t stream[] = {0x81, 0x00, 0x7f, 0x00};
    std::vector<uint8_t> out(200, 0);
    size_t consumed = 0;
    EXPECT_EQ(rle_decode_level(stream, out.data(), out.size(), &consumed), 128u);
    EXPECT_EQ(consumed, 4u);
    for (size_t i = 0; i < 128; ++i)
        ASSERT_EQ(out[i], 0x7f) << i;
    EXPECT_EQ(out[128], 0);
}

TEST(EdgeChains, RunsPastTheEndAreNotWritten)
{
    struct Case {
        std::vector<uint8_t> stream;
        size_t size;
        uint64_t total;
        std::vector<uint8_t> expected;
    };
    // The total adds up the length of each run, written or not. A run that does not fit is dropped
    // whole, not cut short: with 3 of 4 bytes filled, a run of 2 leaves the last at 0xee. An empty
    // run has to be spelled 0x80, 0x00, since a plain 0 ends the stream.
    const Case cases[] = {
        {{3, 9, 0}, 4, 3, {9, 9, 9, 0xee}},
        {{3, 9, 2, 5, 0}, 4, 5, {9, 9, 9, 0xee}},      // the second run would pass the end
        {{5, 9, 0}, 4, 5, {0xee, 0xee, 0xee, 0xee}},   // so would the only one
        {{2, 1, 0x80, 0x00, 7, 2, 3, 0}, 4, 4, {1, 1, 3, 3}},  // a zero-length run writes nothing
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out(c.size, 0xee);
        EXPECT_EQ(rle_decode_level(c.stream.data(), out.data(), out.size(), nullptr), c.total);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(EdgeChains, EncodedLevelsRoundTrip)
{
    std::vector<uint8_t> level(300);
    // The long run needs a two-byte count; i / 7 then gives runs of at most seven.
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = i < 130 ? 4 : uint8_t(i / 7);
    x_string_buffer buffer = {};
    ASSERT_TRUE(rle_encode_level(level.data(), level.size(), &buffer));
    const std::vector<uint8_t> stream(buffer.begin, buffer.end);
    x_string_buffer_discard(&buffer);
    EXPECT_EQ(stream[0], 0x81);
    EXPECT_EQ(stream[1], 0x02);     // 130 in two groups
    std::vector<uint8_t> out(level.size());
    size_t consumed = 0;
    EXPECT_EQ(rle_decode_level(stream.data(), out.data(), out.size(), &consumed), level.size());
    EXPECT_EQ(consumed, stream.size());
    EXPECT_EQ(out, level);
}

TEST(EdgeChains, SquareBorderChainIsAllCovered)
{
    const uint8_t *chain = edge_chain(kEdgeImageSquare, kEdgeVariantBorder);
    ASSERT_NE(chain, nullptr);
    for (size_t i = 0; i < kEdgeChainBytes; ++i)
        ASSERT_EQ(chain[i], 255) << i;
    EXPECT_EQ(edge_chain(kEdgeImageSquare, kEdgeVariantBorder), chain);  // decoded once
}

TEST(EdgeChains, SquareClampChainCoversTheMiddleHalfOfEachLevel)
{
    const uint8_t *chain = edge_chain(kEdgeImageSquare, kEdgeVariantClamp);
    ASSERT_NE(chain, nullptr);
    const uint8_t *level = chain;
    // Stops at 4, where texels 1 and 2 are covered; at 2 the middle half would begin and end
    // inside a texel.
    for (uint32_t a = kEdgeChainSize; a >= 4; a >>= 1) {
        for (uint32_t y = 0; y < a; ++y)
            for (uint32_t x = 0; x < a; ++x) {
                const bool inside = x >= a / 4 && x < 3 * a / 4 && y >= a / 4 && y < 3 * a / 4;
                ASSERT_EQ(level[y * a + x], inside ? 255 : 0) << a << " " << x << "," << y;
            }
        level += size_t(a) * a;
    }
}

TEST(EdgeChains, DiscsAreAntialiasedAtEveryLevel)
{
    struct Case {
        EdgeVariant variant;
        double radius_fraction;
    };
    for (const Case c : {Case{kEdgeVariantBorder, 0.5}, Case{kEdgeVariantClamp, 0.25}}) {
        const uint8_t *level = edge_chain(kEdgeImageCircle, c.variant);
        ASSERT_NE(level, nullptr);
        for (uint32_t a = kEdgeChainSize; a >= 16; a >>= 1) {
            const uint32_t mid = a / 2;
            EXPECT_EQ(level[mid * a + mid], 255) << a;
            EXPECT_EQ(level[0], 0) << a;
            // Somewhere the edge is partly covered.
            bool partial = false;
            for (uint32_t i = 0; i < a * a; ++i)
                partial |= level[i] > 0 && level[i] < 255;
            EXPECT_TRUE(partial) << a;
            // The covered width of that row is the diameter.
            uint32_t sum = 0;
            for (uint32_t x = 0; x < a; ++x)
                sum += level[mid * a + x];
            // Partly covered texels count by their share: at a = 16 the clamp disc should measure
            // 2 * 0.25 * 16 = 8 texels.
            EXPECT_NEAR(sum / 255.0, 2 * c.radius_fraction * a, 1.0) << a;
            level += size_t(a) * a;
        }
    }
}

TEST(EdgeChains, ChainsOfGarbageStopAtTheirTerminators)
{
    // Nine levels of a single short run each: every level gets its run, the rest stays zero.
    std::vector<uint8_t> stream;
    for (int i = 0; i < 9; ++i)
        stream.insert(stream.end(), {1, uint8_t(i + 1), 0});
    uint8_t *chain = rle_decode_mip_chain(stream.data());
    ASSERT_NE(chain, nullptr);
    size_t offset = 0;
    uint8_t expected = 1;
    for (uint32_t a = kEdgeChainSize; a != 0; a >>= 1, ++expected) {
        EXPECT_EQ(chain[offset], expected);
        // The last level is a single byte, so reading a second one would pass the chain's end.
        if (a > 1)
            EXPECT_EQ(chain[offset + 1], 0);
        offset += size_t(a) * a;
    }
    EXPECT_EQ(offset, size_t(kEdgeChainBytes));
    // Unlike a chain from edge_chain, which is kept and handed out again, this one is the caller's
    // to free.
    std::free(chain);
}
