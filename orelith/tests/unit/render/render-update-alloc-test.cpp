#include "failing-new.h"

#include <Orelith/TNRenderUpdate.h>
#include <gtest/gtest.h>

namespace {

// Begin hands out a whole update or none: null exactly when an allocation failed.
TEST(RenderUpdateAllocation, BeginFailsCleanly)
{
    const DRRect bounds = {{0, 0}, {10, 10}};
    FailingNew::for_each_failure([&](long n, bool &failed) {
        TNRenderUpdateRef update = FailingNew::during(n, failed, [&] {
            return TNRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
        });
        EXPECT_EQ(update == nullptr, failed);
        TNRenderUpdateFinish(update);
    });
}

} // namespace
