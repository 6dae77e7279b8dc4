/*
 * Exercises image providers through their public calls and a few internal ones: level counts and
 * sizes, the tiles waiting to be taken up, and the callback. A tile handed over is kept as an
 * array of its arguments until the provider is invalidated or released. Setting a callback lists
 * the provider and adds a reference to it; clearing the callback undoes both, after a running call
 * has ended. The test that needs a call in progress uses two latches to fix the order of its
 * threads.
 */
#include "objects/image-provider.h"
#include "test-latch.h"

#include <Obrion/OBArray.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

using namespace TN;

namespace {

std::string description(OBTypeRef object)
{
    OBStringRef text = OBCopyDescription(object);
    // Zeroed first, so a conversion that writes nothing yields an empty string instead of stray
    // bytes.
    char buffer[128] = {};
    OBStringGetCString(text, buffer, sizeof buffer, kOBStringEncodingUTF8);
    OBRelease(text);
    return buffer;
}

// Reads the count straight from the object's base, which lets a test see the extra reference taken
// while a callback is set.
uint32_t references(TNImageProviderRef provider)
{
    return provider->base._references;
}

int32_t tile_number(OBArrayRef tile, OBIndex index)
{
    // Stays -1 if the number cannot be read, a value none of the tests expects.
    int32_t value = -1;
    OBNumberGetValue(static_cast<OBNumberRef>(OBArrayGetValueAtIndex(tile, index)), kOBNumberSInt32Type, &value);
    return value;
}

TEST(ImageProviderTest, MaxLODCountsTheLevelsOfTheSmallerSide)
{
    // The count is the number of times the smaller side can be halved before reaching zero, and at
    // least 1. 768 gives 768, 384 and so on down to 1, which is 10 levels; a side of 0 still gives
    // 1.
    struct Case {
        uint32_t width, height, levels;
    } cases[] = {{1024, 768, 10}, {1, 1000, 1}, {0, 0, 1}, {1000, 0, 1}, {2, 2, 2}, {0xffffffff, 0xffffffff, 32}};
    for (const Case &c : cases)
        EXPECT_EQ(TNImageProviderMaxLOD(c.width, c.height), c.levels) << c.width << " x " << c.height;
}

TEST(ImageProviderTest, LevelsBelowTheBiasAreLargerThanTheImage)
{
    TNImageProviderRef provider = TNImageProviderCreate(1024, 768, 256, 128, 16, 2, 0xabcd1234, 0.5);
    ASSERT_NE(provider, nullptr);
    // The 10 levels of 1024 x 768 plus the bias of 2, which is below the maximum of 16.
    EXPECT_EQ(TNImageProviderGetLODCount(provider), 12u);
    EXPECT_EQ(TNImageProviderGetLODBias(provider), 2u);
    EXPECT_EQ(TNImageProviderGetFlags(provider), 0xabcd1234u);
    EXPECT_EQ(TNImageProviderGetSubImageWidth(provider), 256);
    EXPECT_EQ(TNImageProviderGetSubImageHeight(provider), 128);
    struct Level {
        uint32_t lod, width, height;
        float sx, sy;
    } levels[] = {{0, 4096, 3072, 4, 4}, {2, 1024, 768, 1, 1}, {11, 2, 1, 2.0f / 1024, 1.0f / 768}, {12, 0, 0, 0, 0}};
    for (const Level &l : levels) {
        EXPECT_EQ(TNImageProviderGetLODWidth(provider, l.lod), l.width) << l.lod;
        EXPECT_EQ(TNImageProviderGetLODHeight(provider, l.lod), l.height) << l.lod;
        const DRSize scale = TNImageProviderGetLODScale(provider, l.lod);
        EXPECT_FLOAT_EQ(scale.width, l.sx) << l.lod;
        EXPECT_FLOAT_EQ(scale.height, l.sy) << l.lod;
    }
    char expected[64];
    snprintf(expected, sizeof expected, "<TNImageProvider %p: 1024 x 768>", static_cast<void *>(provider));
    EXPECT_EQ(description(provider), expected);
    TNImageProviderSetImageSize(provider, 10, 20);
    EXPECT_EQ(TNImageProviderGetImageWidth(provider), 10u);
    EXPECT_EQ(TNImageProviderGetImageHeight(provider), 20u);
    OBRelease(provider);

    // The maximum caps the count; shifts beyond 31 bits are taken modulo 32.
    TNImageProviderRef capped = TNImageProviderCreate(1024, 768, 256, 256, 3, 40, 0, 0);
    EXPECT_EQ(TNImageProviderGetLODCount(capped), 3u);
    // The bias of 40 leaves a shift of 8 here, while the count of 10 + 40 is cut to 3.
    EXPECT_EQ(TNImageProviderGetLODWidth(capped, 0), 1024u << 8);
    OBRelease(capped);
}

TEST(ImageProviderTest, TilesStayPendingUntilInvalidate)
{
    TNImageProviderRef provider = TNImageProviderCreate(64, 64, 32, 32, 4, 0, 0, 0);
    // Without waiting tiles the result is null, not an empty array.
    EXPECT_EQ(image_provider_pending_tiles(provider), nullptr);
    OBStringRef image = OBSTR("tile");
    TNImageProviderSetSubImageWithSeed(provider, 1, 2, 3, image, 4, 99);
    TNImageProviderSetSubImage(provider, 5, 6, 7, nullptr, 8);
    OBArrayRef tiles = image_provider_pending_tiles(provider);
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(OBArrayGetCount(tiles), 2);
    auto *first = static_cast<OBArrayRef>(OBArrayGetValueAtIndex(tiles, 0));
    ASSERT_EQ(OBArrayGetCount(first), 6);
    EXPECT_EQ(tile_number(first, 0), 1);
    EXPECT_EQ(tile_number(first, 1), 2);
    EXPECT_EQ(tile_number(first, 2), 3);
    // Compared by pointer: the array holds the very object that was passed in.
    EXPECT_EQ(OBArrayGetValueAtIndex(first, 3), image);
    EXPECT_EQ(tile_number(first, 4), 4);
    EXPECT_EQ(tile_number(first, 5), 99);
    auto *second = static_cast<OBArrayRef>(OBArrayGetValueAtIndex(tiles, 1));
    // A null image is stored as the null object, which keeps the array at six elements. The call
    // without a seed records 0 as the last one.
    EXPECT_EQ(OBArrayGetValueAtIndex(second, 3), kOBNull);
    EXPECT_EQ(tile_number(second, 5), 0);
    TNImageProviderInvalidate(provider);
    EXPECT_EQ(image_provider_pending_tiles(provider), nullptr);
    TNImageProviderSetSubImage(provider, 1, 1, 1, nullptr, 1);
    OBRelease(provider);   // the tiles go with it
}

void no_op_callback(TNImageProviderRef, void *)
{
}

TEST(ImageProviderTest, CallbackLinksOnceAndClearsOnce)
{
    TNImageProviderRef provider = TNImageProviderCreate(64, 64, 32, 32, 4, 0, 0, 0);
    EXPECT_EQ(references(provider), 1);
    TNImageProviderSetRequestSeed(provider, 5);
    // Without a callback the request seed is ignored, so it keeps its initial 0.
    EXPECT_EQ(provider->request_seed, 0u);

    TNImageProviderSetCallback(provider, no_op_callback, nullptr);
    // The second call replaces the info pointer but must not list the provider again, or the count
    // below would be 3 rather than 2.
    TNImageProviderSetCallback(provider, no_op_callback, &provider);
    EXPECT_TRUE(image_provider_is_listed(provider));
    EXPECT_EQ(references(provider), 2);
    EXPECT_EQ(provider->callback_info, &provider);
    TNImageProviderSetRequestSeed(provider, 5);
    EXPECT_EQ(provider->request_seed, 5u);

    TNImageProviderSetCallback(provider, nullptr, nullptr);
    EXPECT_FALSE(image_provider_is_listed(provider));
    EXPECT_EQ(references(provider), 1);
    // Clearing again must not give back a second reference; that would take the one the test still
    // owns.
    TNImageProviderSetCallback(provider, nullptr, nullptr);
    EXPECT_EQ(references(provider), 1);
    TNImageProviderSetRequestSeed(provider, 9);
    // The seed from the time of the callback survives clearing, and the new one is ignored.
    EXPECT_EQ(provider->request_seed, 5u);
    EXPECT_FALSE(image_provider_call_callback(provider));
    OBRelease(provider);
}

using TestLatch::Latch;

struct InsideCallback {
    Latch entered;
    Latch may_return;
    // Atomic because the thread running the callback writes it and the clearing thread reads it.
    std::atomic<bool> returned{false};
};

TEST(ImageProviderTest, ClearingWaitsForARunningCallback)
{
    TNImageProviderRef provider = TNImageProviderCreate(64, 64, 32, 32, 4, 0, 0, 0);
    InsideCallback inside;
    TNImageProviderSetCallback(
        provider,
        [](TNImageProviderRef, void *info) {
            auto *state = static_cast<InsideCallback *>(info);
            state->entered.release();
            state->may_return.wait();
            state->returned = true;
        },
        &inside);
    std::thread caller([&] { EXPECT_TRUE(image_provider_call_callback(provider)); });
    // From here on the callback is known to be running and held at its second latch, so the
    // clearing that follows meets a call in progress.
    inside.entered.wait();
    // The clearing thread lets the callback go only once it is about to wait for it; it may
    // return only after the callback has.
    std::atomic<bool> cleared{false};
    std::thread clearer([&] {
        TNImageProviderSetCallback(provider, nullptr, nullptr);
        // Clearing has returned at this point, so the callback must already have set its flag.
        EXPECT_TRUE(inside.returned.load());
        cleared = true;
    });
    // The callback cannot return before it is allowed to, so the clearer is still waiting now.
    EXPECT_FALSE(cleared.load());
    inside.may_return.release();
    // Both threads use locals of this test, so they are joined before the provider and the latches
    // go away.
    clearer.join();
    caller.join();
    EXPECT_TRUE(cleared.load());
    EXPECT_FALSE(image_provider_is_listed(provider));
    OBRelease(provider);
}

TEST(ImageProviderTest, ACallbackThatThrowsIsReportedAndNoLongerCountsAsRunning)
{
    TNImageProviderRef provider = TNImageProviderCreate(64, 64, 32, 32, 4, 0, 0, 0);
    TNImageProviderSetCallback(
        provider, [](TNImageProviderRef, void *) { throw std::runtime_error("no tiles"); }, nullptr);
    testing::internal::CaptureStderr();
    // The result tells that a callback was called, so it is true even though the callback threw.
    EXPECT_TRUE(image_provider_call_callback(provider));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tarnel: an image provider's callback threw an exception (\"no tiles\"); the provider goes on\n");
    // Clearing waits for running calls: it returns because the thrown call has ended.
    TNImageProviderSetCallback(provider, nullptr, nullptr);
    EXPECT_FALSE(image_provider_is_listed(provider));
    OBRelease(provider);
}

} // namespace
