/*
 * Runs a fixed series of image-byte additions and removals, checking total and peak after each,
 * then checks that added frames raise the frame counter one by one.
 */
#include "render/model/debug-counters.h"

#include <gtest/gtest.h>

TEST(DebugCounters, ImageBytesTrackTheCurrentValueAndItsPeak)
{
    // Expected totals are absolute, so both byte counters must be zero when this test starts.
    const struct {
        bool add;
        uint32_t bytes, current, maximum;
    } steps[] = {
        {true, 1000, 1000, 1000}, {true, 500, 1500, 1500}, {false, 1200, 300, 1500},
        {true, 200, 500, 1500},   {true, 1100, 1600, 1600}, {false, 1600, 0, 1600},
    };
    for (const auto &step : steps) {
        if (step.add)
            TN::image_bytes_add(step.bytes);
        else
            TN::image_bytes_remove(step.bytes);
        EXPECT_EQ(TNGetCurrentImageBytes(), step.current);
        EXPECT_EQ(TNGetMaximumImageBytes(), step.maximum);
    }
}

TEST(DebugCounters, FramesAreCountedAndTransactionsAreNot)
{
    // Compared as a difference, so frames counted earlier do no harm.
    const int32_t before = TNGetFrameCounter();
    for (int i = 0; i < 5; ++i)
        TN::perf_add_frame(10, 10, 0);
    EXPECT_EQ(TNGetFrameCounter(), before + 5);
    EXPECT_EQ(TNGetTransactionCounter(), 0);
}
