#include "x-stack.h"

#include "../../support/host-fiber.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using HostFiber::Placement;

// Stack each level of the walks below holds, written whole so that a stack overrun faults.
constexpr size_t kLevelBytes = 4096;

struct Walk {
    uintptr_t first_step = 0;   // the frame of the first guarded step
};

// Descends `levels` guarded steps; returns the levels reached.
int descend(int levels, Walk &walk)
{
    volatile char frame[kLevelBytes];
    std::memset(const_cast<char *>(frame), levels & 0x7f, sizeof frame);
    if (levels == 0)
        return frame[0] - frame[kLevelBytes - 1];
    int below = -1;
    const bool ran = x_stack_call([&] {
        if (!walk.first_step)
            walk.first_step = uintptr_t(__builtin_frame_address(0));
        below = descend(levels - 1, walk);
    });
    return ran ? below + 1 : 0;
}

bool in_fiber(const HostFiber::Stacks &stacks, uintptr_t address)
{
    return address >= uintptr_t(stacks.fiber_low()) && address < uintptr_t(stacks.fiber_high());
}

// A walk far deeper than the fiber's stack, on a thread that has walked on its own stack before
// (or after): the fiber's stack is never taken for room, wherever it lies.
TEST(XStack, AWalkInAHostFiberNeverRunsOverTheFibersStack)
{
    constexpr size_t kFiberBytes = 128 * 1024;
    constexpr int kLevels = 400;   // 1.6 MB of frames
    for (Placement placement : {Placement::FiberAbove, Placement::FiberBelow}) {
        for (bool fiber_first : {false, true}) {
            SCOPED_TRACE(placement == Placement::FiberAbove ? "fiber above the thread's stack" : "fiber below");
            SCOPED_TRACE(fiber_first ? "fiber first" : "thread's own stack first");
            HostFiber::Stacks stacks(1024 * 1024, kFiberBytes, placement);
            ASSERT_TRUE(stacks.made());
            int on_thread = 0, on_fiber = 0;
            Walk fiber_walk;
            auto thread_walk = [&] {
                Walk walk;
                on_thread = descend(kLevels, walk);
            };
            ASSERT_TRUE(stacks.run_on_thread([&] {
                if (!fiber_first)
                    thread_walk();
                stacks.run_in_fiber([&] { on_fiber = descend(kLevels, fiber_walk); });
                if (fiber_first)
                    thread_walk();
            }));
            EXPECT_EQ(on_thread, kLevels);
            EXPECT_EQ(on_fiber, kLevels);
            EXPECT_FALSE(in_fiber(stacks, fiber_walk.first_step)) << "the first step left the fiber";
        }
    }
}

// Room that is known is used: a step on the thread's own stack runs in place, and a walk entered
// from a fiber takes one segment for its whole depth when one holds it.
TEST(XStack, KnownStacksAreUsedInPlace)
{
    HostFiber::Stacks stacks(2 * 1024 * 1024, 128 * 1024, Placement::FiberAbove);
    ASSERT_TRUE(stacks.made());
    Walk thread_walk, fiber_walk;
    uintptr_t thread_frame = 0;
    size_t held_after_thread = 1, held_after_fiber = 0;
    int on_fiber = 0;
    ASSERT_TRUE(stacks.run_on_thread([&] {
        thread_frame = uintptr_t(__builtin_frame_address(0));
        descend(100, thread_walk);
        held_after_thread = x_stack_segment_bytes_held();
        stacks.run_in_fiber([&] { on_fiber = descend(500, fiber_walk); });   // 2 MB of frames
        held_after_fiber = x_stack_segment_bytes_held();
    }));
    EXPECT_LT(thread_walk.first_step, thread_frame);
    EXPECT_GT(thread_walk.first_step + 64 * 1024, thread_frame) << "the step ran on the thread's stack";
    EXPECT_EQ(held_after_thread, 0u);
    EXPECT_EQ(on_fiber, 500);
    EXPECT_EQ(held_after_fiber, x_stack_segment_bytes) << "one segment held the fiber's walk";
}

} // namespace
