// Backing stores drawn through a recording callback on real pixels.

#include "objects/backing-store.h"

#include "render/images/image.h"
#include "render/images/shared-memory.h"
#include "test-latch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace TN;
using TN::Render::ShmemImage;

namespace {

// Drives a backing store with a callback that floods its context with one colour, then reads the
// front buffer back as text to see which pixels an update touched. A test marks damage, calls
// update with a size and flags, and compares the recorded calls, the picture and the store's own
// fields. The fixture owns the store and the recorder, and changing the recorder's colour between
// updates is what tells old pixels from new ones. Collection tests pass made-up times instead of a
// clock, and the threaded tests use latches to fix the order of events.
constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff;

// Every callback: the level's width, the scale of its transform, then a fill of everything with
// the current colour (clipped by the store to what is redrawn).
struct Recorder {
    // Read when the callback runs, not when the update is requested, so a test sets it before
    // calling update.
    uint32_t color = kRed;
    struct Call {
        size_t width;
        float sx, sy;
    };
    std::vector<Call> calls;
    // A test uses this to call back into the store while its drawing is still running.
    std::function<void()> inside;   // runs inside the callback, once

    static void draw(DRContextRef context, void *info)
    {
        auto *self = static_cast<Recorder *>(info);
        const DRAffineTransform ctm = DRContextGetCTM(context);
        // Recorded before anything is drawn. The context is as wide as the level being drawn, so
        // width and scale together identify the level.
        self->calls.push_back({DRBitmapContextGetWidth(context), float(ctm.a), float(ctm.d)});
        const uint32_t c = self->color;
        // Unpacks the three colour bytes to 0..1, so kGreen gives 0, 1, 0. Alpha is fixed at 1,
        // and the colour's top byte is not read.
        DRContextSetRGBFillColor(context, (c >> 16 & 0xff) / 255.0f, (c >> 8 & 0xff) / 255.0f, (c & 0xff) / 255.0f, 1);
        // The rectangle reaches far beyond the stores drawn here, so the edge between old and new
        // colour in a picture comes from the store's clip and never from this fill.
        DRContextFillRect(context, DRRectMake(-1000, -1000, 100000, 100000));
        if (self->inside) {
            // Taken out and cleared before it runs, because it may re-enter the store and reach
            // this callback again. A moved-from std::function has an unspecified value, hence the
            // explicit null.
            auto inside = std::move(self->inside);
            self->inside = nullptr;
            inside();
        }
    }
};

struct StoreFixture : testing::Test {
    void SetUp() override { store = TNBackingStoreCreate(); }
    void TearDown() override { OBRelease(store); }

    void update(uint32_t w, uint32_t h, uint32_t flags = 0)
    {
        TNBackingStoreUpdate(store, w, h, flags, Recorder::draw, &recorder);
    }
    void invalidate(float x, float y, float w, float h)
    {
        const DRRect rect = DRRectMake(x, y, w, h);
        TNBackingStoreInvalidate(store, &rect);
    }
    // Level-0 pixel of the front buffer, y from the bottom.
    uint32_t front_pixel(uint32_t x, uint32_t y)
    {
        ShmemImage *image = store->front->image();
        // Rows lie top first in memory while y counts from the bottom: in a store 4 high, y 0 is
        // row 3. The 64-bit factor keeps the byte offset from overflowing. There must be a front
        // buffer, and x and y are not checked.
        const uint8_t *row = image->level_data(0) + uint64_t(image->height - 1 - y) * image->row_bytes(0);
        return reinterpret_cast<const uint32_t *>(row)[x];
    }
    // Front pixels as a picture: one character per colour, rows from the top.
    std::string picture()
    {
        std::string text;
        ShmemImage *image = store->front->image();
        // Tests before decrementing, so the unsigned y runs from height - 1 down to 0 and the loop
        // still ends. A picture therefore reads as seen, top row first.
        for (uint32_t y = image->height; y-- > 0;) {
            for (uint32_t x = 0; x < image->width; ++x) {
                const uint32_t p = front_pixel(x, y);
                // A blended or otherwise unexpected pixel becomes '?', so it cannot pass for one
                // of the plain colours in a comparison.
                text += p == kRed ? 'r' : p == kGreen ? 'g' : p == kBlue ? 'b' : p == 0 ? '.' : '?';
            }
            text += '\n';
        }
        return text;
    }

    TNBackingStoreRef store = nullptr;
    Recorder recorder;
};

TEST_F(StoreFixture, AFreshStoreDrawsNothingUntilInvalidated)
{
    // A new store has no damage, so this update ends without a callback and without allocating
    // either buffer.
    update(10, 10);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(store->front, nullptr);
    EXPECT_EQ(store->back, nullptr);
    EXPECT_EQ(TNBackingStoreGetRenderImage(store), nullptr);
    EXPECT_EQ(TNBackingStoreGetDRImage(store), nullptr);
    char expected[48];
    snprintf(expected, sizeof expected, "<TNBackingStore %p>", static_cast<void *>(store));
    OBStringRef description = OBCopyDescription(store);
    char text[48] = {};
    OBStringGetCString(description, text, sizeof text, kOBStringEncodingUTF8);
    OBRelease(description);
    EXPECT_STREQ(text, expected);
}

TEST_F(StoreFixture, APartialRedrawKeepsTheRestOfTheOldFront)
{
    // A null rectangle marks the whole store as damaged, whatever size the next update asks for.
    TNBackingStoreInvalidate(store, nullptr);
    update(6, 4);
    ASSERT_EQ(recorder.calls.size(), 1u);
    // A null update region stands for a whole redraw. After a partial one, further down, there is
    // a region to ask for bounds.
    EXPECT_EQ(TNBackingStoreGetUpdateRegion(store), nullptr);
    EXPECT_EQ(picture(), "rrrrrr\nrrrrrr\nrrrrrr\nrrrrrr\n");
    EXPECT_EQ(store->front->image()->seed.load(), 1u);

    recorder.color = kBlue;
    // Covers x 1 to 3 and y 0 to 2 from the bottom, which is why blue shows in columns 1 and 2 of
    // the last two text rows.
    invalidate(1, 0, 2, 2);
    update(6, 4);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(picture(), "rrrrrr\nrrrrrr\nrbbrrr\nrbbrrr\n");
    DRRect bounds;
    DRSGetRegionBounds(TNBackingStoreGetUpdateRegion(store), &bounds);
    EXPECT_EQ(bounds.origin.x, 1);
    EXPECT_EQ(bounds.size.width, 2);

    // Nothing invalid: nothing drawn.
    update(6, 4);
    EXPECT_EQ(recorder.calls.size(), 2u);
    // Damage covering the whole store is a whole redraw.
    recorder.color = kGreen;
    // Spans -5 to 45 on both axes, so once cut to 6 x 4 nothing is left out and the region is null
    // again.
    invalidate(-5, -5, 50, 50);
    update(6, 4);
    EXPECT_EQ(picture(), "gggggg\ngggggg\ngggggg\ngggggg\n");
    EXPECT_EQ(TNBackingStoreGetUpdateRegion(store), nullptr);
}

TEST_F(StoreFixture, TheNextUpdateCopiesThePreviousRectangleIntoTheReusedBuffer)
{
    TNBackingStoreInvalidate(store, nullptr);
    update(4, 4);
    // Kept only to compare addresses; the test takes no reference.
    Render::Shmem *first = store->front;
    recorder.color = kBlue;
    invalidate(0, 0, 2, 1);
    update(4, 4);
    // The partial update drew into a second buffer, so the first, still all red, is now the back
    // one.
    EXPECT_EQ(store->back, first);
    recorder.color = kGreen;
    invalidate(1, 0, 2, 2);   // overlaps the blue rectangle
    update(4, 4);
    EXPECT_EQ(store->front, first);   // reused, and brought up to date from the other buffer
    // The b at the bottom left was never drawn into this buffer: it was copied from the blue
    // update's buffer. Without that copy the last row would read rggr. The overlap at x 1 is green
    // because the new drawing comes after the copy.
    EXPECT_EQ(picture(), "rrrr\nrrrr\nrggr\nbggr\n");
}

TEST_F(StoreFixture, ASizeChangeTakesANewBufferWithTheOldOverlap)
{
    TNBackingStoreInvalidate(store, nullptr);
    update(3, 3);
    recorder.color = kBlue;
    invalidate(0, 0, 1, 1);
    // The old 3 x 3 pixels keep their place at the bottom left, and only the damaged corner turns
    // blue. The added columns and row stay clear although the callback fills everything, so
    // growing does not by itself count as damage.
    update(5, 4, kTNBackingStoreClear);
    EXPECT_EQ(picture(), ".....\nrrr..\nrrr..\nbrr..\n");
}

TEST(BackingStoreLevels, LevelsHalveWhileASideIsAboveEight)
{
    // Halving rounds down and stops once neither side is above 8: 17 gives 8 and stops at two
    // levels, while 1000 goes through 500, 250, 125, 62, 31 and 15 to 7, which makes eight. The 1
    // x 9 case shows that one long side is enough.
    struct Case {
        uint32_t width, height, levels;
    } cases[] = {{8, 8, 1}, {9, 9, 2}, {17, 17, 2}, {256, 256, 6}, {1000, 600, 8}, {1, 9, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(backing_store_level_count(c.width, c.height), c.levels) << c.width << " x " << c.height;
}

TEST_F(StoreFixture, MipmapsAreDrawnPerLevelOrScaledFromTheFirst)
{
    TNBackingStoreInvalidate(store, nullptr);
    update(40, 20, kTNBackingStoreMipmaps);
    ASSERT_EQ(store->front->image()->level_count, 4u);
    ASSERT_EQ(recorder.calls.size(), 4u);
    const size_t widths[4] = {40, 20, 10, 5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder.calls[i].width, widths[i]) << i;
        EXPECT_FLOAT_EQ(recorder.calls[i].sx, float(widths[i]) / 40) << i;
        // The axes are rounded separately, so their scales can differ: level 3 is 5 x 2, which is
        // 0.125 across but 0.1 down.
        EXPECT_FLOAT_EQ(recorder.calls[i].sy, float(std::max<size_t>(1, 20 >> i)) / 20) << i;
    }
    ShmemImage *image = store->front->image();
    EXPECT_EQ(reinterpret_cast<uint32_t *>(image->level_data(3))[0], kRed);

    recorder.calls.clear();
    recorder.color = kBlue;
    TNBackingStoreInvalidate(store, nullptr);
    // With the scale flag the callback runs for the first level alone, and the smaller ones are
    // made from its pixels.
    update(40, 20, kTNBackingStoreMipmaps | kTNBackingStoreScaleLevels);
    ASSERT_EQ(recorder.calls.size(), 1u);
    // Fetched again because the update may have put another buffer in front.
    image = store->front->image();
    EXPECT_EQ(reinterpret_cast<uint32_t *>(image->level_data(3))[2], kBlue);
}

TEST_F(StoreFixture, ANestedUpdateFromTheCallbackReturnsAtOnce)
{
    TNBackingStoreInvalidate(store, nullptr);
    // This runs on the thread that is already drawing. If the inner update waited for the drawing
    // to finish, it would wait for itself for ever.
    recorder.inside = [this] {
        TNBackingStoreInvalidate(store, nullptr);
        update(4, 4);
    };
    update(4, 4);
    EXPECT_EQ(recorder.calls.size(), 1u);
    // The invalidation made inside is still pending.
    update(4, 4);
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(StoreFixture, AVolatileStoreHandsOutNoImagesAndRedrawsWhole)
{
    TNBackingStoreInvalidate(store, nullptr);
    update(4, 4);
    EXPECT_NE(TNBackingStoreGetRenderImage(store), nullptr);
    EXPECT_TRUE(TNBackingStoreSetVolatile(store, true));
    EXPECT_TRUE(TNBackingStoreIsVolatile(store));
    EXPECT_EQ(TNBackingStoreGetRenderImage(store), nullptr);
    EXPECT_EQ(TNBackingStoreGetDRImage(store), nullptr);
    recorder.color = kBlue;
    // Only one pixel is damaged, yet the picture below is blue throughout: after being volatile
    // the old contents are not reused, and the update also ends the volatile state.
    invalidate(0, 0, 1, 1);
    update(4, 4);
    EXPECT_FALSE(TNBackingStoreIsVolatile(store));
    EXPECT_EQ(picture(), "bbbb\nbbbb\nbbbb\nbbbb\n");
    EXPECT_EQ(TNBackingStoreGetUpdateRegion(store), nullptr);
}

TEST_F(StoreFixture, TheRendererSamplesTheBytesTheClientDrew)
{
    TNBackingStoreInvalidate(store, nullptr);
    update(4, 4);
    auto *image = reinterpret_cast<Render::Image *>(TNBackingStoreGetRenderImage(store));
    ASSERT_NE(image, nullptr);
    // A second request returns the same image instead of making another.
    EXPECT_EQ(TNBackingStoreGetRenderImage(store), reinterpret_cast<TNRenderImageRef>(image));
    // The same address, so the renderer reads the buffer itself and not a copy.
    EXPECT_EQ(image->data(), store->front->image()->level_data(0));
    EXPECT_EQ(image->content_seed(), 1u);
    DRImageRef drawing = TNBackingStoreGetDRImage(store);
    ASSERT_NE(drawing, nullptr);
    // One use for the render image and one for the drawing image, both on the same buffer.
    EXPECT_EQ(store->front->image()->use_count.load(), 2u);
    // The store gives its images up at the next swap; the renderer's own reference keeps its image.
    Render::Object::ref(image);
    invalidate(0, 0, 1, 1);
    update(4, 4);
    // That buffer is now the back one. The store has dropped both images, and the use left belongs
    // to the reference taken above; releasing it brings the count to 0.
    EXPECT_EQ(store->back->image()->use_count.load(), 1u);
    Render::Object::unref(image);
    EXPECT_EQ(store->back->image()->use_count.load(), 0u);
}

TEST_F(StoreFixture, ColourSpaceChangesMakeTheStoreWhollyInvalid)
{
    DRColorSpaceRef space = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    EXPECT_TRUE(TNBackingStoreSetColorSpace(store, space));
    // Setting the space it already has reports no change.
    EXPECT_FALSE(TNBackingStoreSetColorSpace(store, space));
    // No invalidate call comes before this; the colour space change alone makes the update draw.
    update(2, 2);
    EXPECT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(store->front_space, space);
    DRColorSpaceRelease(space);
}

TEST_F(StoreFixture, SizesWithoutMemoryDrawNothingAndKeepTheDamage)
{
    TNBackingStoreInvalidate(store, nullptr);
    testing::internal::CaptureStderr();
    // 65536 x 65536 pixels of 4 bytes are 17179869184 bytes, and the message shows 32 more. The
    // pixel count alone does not fit in 32 bits, so the size has to be worked out in 64.
    update(0x10000, 0x10000);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "Tarnel: failed to allocate 17179869216 bytes\n");
    update(0, 5);
    EXPECT_TRUE(recorder.calls.empty());
    // Nothing was invalidated since the start, so this draw shows that the damage outlived both
    // the failed allocation and the empty size.
    update(3, 3);
    EXPECT_EQ(recorder.calls.size(), 1u);
}

// Collection at synthetic times. Every store of the process is collected, so the tests look only
// at their own store's buffers.
struct CollectFixture : StoreFixture {
    void SetUp() override
    {
        StoreFixture::SetUp();
        TNBackingStoreInvalidate(store, nullptr);
        update(4, 4);
        // Without new damage the second update would draw nothing and there would be no back
        // buffer to collect.
        invalidate(0, 0, 1, 1);
        update(4, 4);   // now front and back
    }
};

TEST_F(CollectFixture, AnIdleBackBufferGoesStrictlyAfterTenSeconds)
{
    ASSERT_NE(store->back, nullptr);
    // The result is the time at which collecting is next worth while. The first pass stamps
    // last_use with the time it is given and asks to be called 0.35 s later.
    EXPECT_EQ(TNBackingStoreCollect(100.0), 100.35);
    EXPECT_EQ(store->last_use, 100.0);
    EXPECT_EQ(TNBackingStoreCollect(100.35), 100.35);   // equal to the short cut-off
    // Past the short cut-off, the next date is ten seconds after last_use: 100 + 10.
    EXPECT_EQ(TNBackingStoreCollect(100.5), 110.0);
    EXPECT_EQ(TNBackingStoreCollect(110.0), 110.0);   // equal to the cut-off: not idle past it
    EXPECT_NE(store->back, nullptr);
    // HUGE_VAL means that nothing is left to wait for. Only the back buffer goes; the front one
    // still holds the contents.
    EXPECT_EQ(TNBackingStoreCollect(110.5), HUGE_VAL);
    EXPECT_EQ(store->back, nullptr);
    EXPECT_NE(store->front, nullptr);
}

TEST_F(CollectFixture, ABackBufferInUseStaysAndIsLookedAtAgain)
{
    // An image made on the back buffer keeps it in use, however long the store has been idle.
    Render::Image *held = Render::Image::new_with_shmem(store->back, nullptr);
    TNBackingStoreCollect(100.0);
    // A busy buffer is looked at again half a second later, and the countdown limits how often
    // that is asked for.
    EXPECT_EQ(TNBackingStoreCollect(101.0), 101.5);
    EXPECT_EQ(store->recheck_countdown, 5);
    EXPECT_EQ(TNBackingStoreCollect(120.0), 120.5);
    EXPECT_NE(store->back, nullptr);
    for (int i = 0; i < 3; ++i)
        TNBackingStoreCollect(121.0 + i);
    // The passes at 101 and 120 leave 5 and 4, and the three in the loop take it to 1.
    EXPECT_EQ(store->recheck_countdown, 1);
    EXPECT_EQ(TNBackingStoreCollect(130.0), HUGE_VAL);   // the countdown has run out
    Render::Object::unref(held);
    // The countdown running out only stops the rescheduling. A later pass still frees the buffer
    // once nobody uses it.
    TNBackingStoreCollect(131.0);
    EXPECT_EQ(store->back, nullptr);
}

using TestLatch::Latch;

TEST_F(CollectFixture, AStoreLockedElsewhereIsSkipped)
{
    TNBackingStoreCollect(100.0);
    Latch locked, may_unlock;
    std::thread holder([&] {
        x_mutex_lock(&store->mutex);
        locked.release();
        may_unlock.wait();
        x_mutex_unlock(&store->mutex);
    });
    locked.wait();
    // The holder unlocks only after this call has returned, so a collection that waited for the
    // mutex would hang here. It skips the store and asks for another try in half a second.
    EXPECT_EQ(TNBackingStoreCollect(200.0), 200.5);
    EXPECT_NE(store->back, nullptr);
    may_unlock.release();
    holder.join();
    // The same time as before, now with the mutex free: 100 s since last_use is well past the
    // limit.
    TNBackingStoreCollect(200.0);
    EXPECT_EQ(store->back, nullptr);
}

TEST_F(StoreFixture, AnUpdateFromAnotherThreadWaitsForTheRunningDrawing)
{
    std::mutex events_mutex;
    std::vector<std::string> events;
    // Both drawing threads append here, hence the lock. The final comparison needs none because it
    // follows both joins.
    auto note = [&](const std::string &event) {
        std::lock_guard<std::mutex> guard(events_mutex);
        events.push_back(event);
    };
    Latch entered, may_return;
    struct Drawer {
        std::function<void()> body;
        static void draw(DRContextRef, void *info) { static_cast<Drawer *>(info)->body(); }
    };
    Drawer first{[&] {
        note("first enters");
        entered.release();
        may_return.wait();
        note("first returns");
    }};
    Drawer second{[&] { note("second draws"); }};
    TNBackingStoreInvalidate(store, nullptr);
    std::thread a([&] { TNBackingStoreUpdate(store, 4, 4, 0, Drawer::draw, &first); });
    entered.wait();
    // It also gives the second update something to draw; without damage its callback would not
    // run.
    invalidate(0, 0, 1, 1);   // the mutex is free while the callback runs
    std::thread b([&] { TNBackingStoreUpdate(store, 4, 4, 0, Drawer::draw, &second); });
    // Go on only once the second update waits for the drawing.
    for (;;) {
        // The counter is read under the store's mutex, as other threads change it. Releasing the
        // first drawing earlier could let the second update start after it had ended, and the
        // order would then prove nothing.
        x_mutex_lock(&store->mutex);
        const uint32_t waiting = store->waiting_updates;
        x_mutex_unlock(&store->mutex);
        if (waiting == 1)
            break;
        std::this_thread::yield();
    }
    may_return.release();
    a.join();
    b.join();
    EXPECT_EQ(events, (std::vector<std::string>{"first enters", "first returns", "second draws"}));
}

} // namespace
