/*
 * Checks how an arena hands out memory by watching two fields that move together: an allocation
 * from the current block takes its rounded size off left and moves next on by as much. A request
 * that does not fit there goes to a fresh current block or to a block of its own, depending on its
 * size. An arena can also start inside a buffer the caller supplies, which then serves as its
 * first block. x_arena_free ends an arena together with the memory it gave out.
 */
#include "x-arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(XArena, BlockSizesAreNormalised)
{
    // Zero selects 16384 bytes, while 100 and 511 are both raised to 512.
    const struct {
        uint32_t requested, block_size;
    } cases[] = {{0, 16384}, {100, 512}, {511, 512}, {512, 512}, {4096, 4096}};
    for (const auto &c : cases) {
        x_arena *arena = x_arena_create(c.requested);
        ASSERT_NE(arena, nullptr);
        EXPECT_EQ(arena->block_size, c.block_size) << c.requested;
        // The arena's own 24-byte header sits at the start of its first block, so a 512-byte block
        // leaves 488 to hand out.
        EXPECT_EQ(arena->left, c.block_size - 24) << c.requested;
        EXPECT_EQ(arena->next, reinterpret_cast<char *>(arena) + 24);
        x_arena_free(arena);
    }
}

TEST(XArena, RequestsAreRoundedToTheNextMultipleOfEightAbove)
{
    x_arena *arena = x_arena_create(0);
    const uint32_t start = arena->left;
    char *previous = static_cast<char *>(x_arena_alloc(arena, 8));
    for (int i = 1; i < 8; ++i) {
        char *block = static_cast<char *>(x_arena_alloc(arena, 8));
        // An exact multiple of eight still moves up to the next one, so each 8-byte request takes
        // 16.
        EXPECT_EQ(block - previous, 16);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        previous = block;
    }
    // The first request and the seven in the loop take 16 bytes each: 8 * 16 = 128.
    EXPECT_EQ(start - arena->left, 128u);
    const struct {
        size_t size;
        uint32_t used;
    } cases[] = {{0, 8}, {1, 8}, {7, 8}, {15, 16}, {16, 24}};
    for (const auto &c : cases) {
        const uint32_t before = arena->left;
        x_arena_alloc(arena, c.size);
        EXPECT_EQ(before - arena->left, c.used) << c.size;
    }
    x_arena_free(arena);
}

TEST(XArena, LargeRequestsGetBlocksOfTheirOwn)
{
    x_arena *arena = x_arena_create(512);
    const uint32_t left = arena->left;
    char *current = arena->next;
    // 2048 bytes round to 2056: a block of its own, the current block untouched.
    auto *large = static_cast<char *>(x_arena_alloc(arena, 2048));
    std::memset(large, 0x5a, 2048);
    EXPECT_EQ(arena->left, left);
    EXPECT_EQ(arena->next, current);
    // Larger than a 512-byte block but not above 2048: also its own block, never an overrun.
    auto *medium = static_cast<char *>(x_arena_alloc(arena, 1000));
    std::memset(medium, 0x5a, 1000);
    EXPECT_EQ(arena->left, left);
    auto *cleared = static_cast<unsigned char *>(x_arena_calloc(arena, 3000));
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(cleared[i], 0);
    x_arena_free(arena);
}

TEST(XArena, ARequestTooLargeToRoundEndsTheProcessInsteadOfOverrunning)
{
    // The threadsafe style runs the dying statement in a freshly started copy of the test program,
    // not in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The next multiple of eight above SIZE_MAX - 3 does not fit in size_t and would wrap to 0, so
    // the request has to stop before a tiny block is handed out.
    EXPECT_DEATH(
        {
            x_arena *arena = x_arena_create(512);
            x_arena_alloc(arena, SIZE_MAX - 3);
        },
        "out of memory for an arena block");
}

TEST(XArena, ARequestThatDoesNotFitStartsANewBlock)
{
    x_arena *arena = x_arena_create(512);
    x_arena_alloc(arena, 400);                   // 408 of 488 used: 80 left
    EXPECT_EQ(arena->left, 80u);
    char *block = static_cast<char *>(x_arena_alloc(arena, 500));   // 504 bytes
    // A later block offers all 512 bytes, without the 24 taken from the first one, so 8 remain.
    EXPECT_EQ(arena->left, 512u - 504u);
    EXPECT_EQ(arena->next, block + 504);
    std::memset(block, 1, 504);
    x_arena_free(arena);
}

TEST(XArena, CallocClearsTheRoundedSize)
{
    x_arena *arena = x_arena_create(0);
    // Dirty bytes are written and freed first, since the second arena may get the same memory back
    // and would then show any byte that calloc left alone.
    auto *dirty = static_cast<unsigned char *>(x_arena_alloc(arena, 64));
    std::memset(dirty, 0xff, 64);
    x_arena_free(arena);
    arena = x_arena_create(0);
    auto *block = static_cast<unsigned char *>(x_arena_calloc(arena, 13));
    // 13 rounds to 16, and the three bytes of padding must be zero too.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block[i], 0) << i;
    x_arena_free(arena);
}

TEST(XArena, ArenaInACallerBufferKeepsTheBufferAndFreesItsExtraBlocks)
{
    alignas(8) char buffer[8192];
    x_arena *arena = x_arena_init(buffer, sizeof buffer, 16384);
    ASSERT_EQ(static_cast<void *>(arena), static_cast<void *>(buffer));
    EXPECT_EQ(arena->left, 8192u - 24u);
    EXPECT_EQ(arena->blocks, nullptr);
    char *first = static_cast<char *>(x_arena_alloc(arena, 100));
    EXPECT_EQ(first, buffer + 24);
    // Each request takes 104 bytes, so 200 of them need 20800, far more than the 8168 the buffer
    // offers.
    for (int i = 0; i < 200; ++i)
        std::memset(x_arena_alloc(arena, 100), 2, 100);
    EXPECT_NE(arena->blocks, nullptr);
    x_arena_free(arena);

    // 16 bytes cannot hold the 24-byte header, so the arena is created elsewhere and the requested
    // 100 becomes a block size of 512.
    alignas(8) char tiny[16];
    x_arena *created = x_arena_init(tiny, sizeof tiny, 100);
    ASSERT_NE(created, nullptr);
    EXPECT_NE(static_cast<void *>(created), static_cast<void *>(tiny));
    EXPECT_EQ(created->block_size, 512u);
    x_arena_free(created);
    x_arena_free(nullptr);
}

TEST(XArena, MisalignedCallerBufferIsUsedFromItsFirstAlignedByte)
{
    alignas(8) char storage[1024];
    // Offsets 1 to 7 all align up to storage + 8, which leaves 1024 - 8 - 24 = 992 bytes whatever
    // the offset.
    for (size_t offset = 1; offset < 8; ++offset) {
        x_arena *arena = x_arena_init(storage + offset, sizeof storage - offset, 4096);
        ASSERT_EQ(static_cast<void *>(arena), static_cast<void *>(storage + 8)) << offset;
        EXPECT_EQ(arena->left, sizeof storage - 8 - 24) << offset;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(x_arena_alloc(arena, 5)) % 8, 0u) << offset;
        x_arena_free(arena);
    }
    // Too small once aligned: an arena of its own.
    x_arena *created = x_arena_init(storage + 1, 30, 4096);
    // The 30 bytes end at storage + 31, so 23 remain from storage + 8, one short of the header.
    EXPECT_NE(static_cast<void *>(created), static_cast<void *>(storage + 8));
    x_arena_free(created);
}
