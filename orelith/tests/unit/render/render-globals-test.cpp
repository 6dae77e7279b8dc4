/*
 * Checks two pieces of process-wide render state, the feature flag word and the serial counter,
 * both from their untouched starting values, so nothing else in the process may set flags or draw
 * a serial first.
 */
#include "render/model/globals.h"

#include <Orelith/TNRender.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST(RenderGlobals, FeatureFlagsStartAtZeroAndAreReplaced)
{
    EXPECT_EQ(TNRenderGetGlobalFeatureFlags(), 0u);
    TNRenderSetGlobalFeatureFlags(0x5);
    EXPECT_EQ(TNRenderGetGlobalFeatureFlags(), 0x5u);
    EXPECT_EQ(TN::Render::global_feature_flags.load(), 0x5u);
    TNRenderSetGlobalFeatureFlags(0x2);
    EXPECT_EQ(TNRenderGetGlobalFeatureFlags(), 0x2u);
    // Puts back the zero that this test expects at its start.
    TNRenderSetGlobalFeatureFlags(0);
}

TEST(RenderGlobals, SerialNumbersStartAtOneAndNeverRepeat)
{
    EXPECT_EQ(TN::Render::next_serial(), 1u);
    const int threads = 4, each = 5000;
    std::vector<std::vector<uint32_t>> taken(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&taken, t] {
            for (int i = 0; i < each; ++i)
                taken[t].push_back(TN::Render::next_serial());
        });
    for (auto &worker : workers)
        worker.join();
    std::vector<uint32_t> all;
    for (const auto &list : taken)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), size_t(threads * each));
    // Value 1 went at the top, so the 20000 draws must sort to 2 through 20001; a duplicate or a
    // gap shifts a later entry.
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], uint32_t(i + 2));
}
