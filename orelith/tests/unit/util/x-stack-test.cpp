#include "x-stack.h"

#include "../../support/host-fiber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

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

// Steps run on the library's segments wherever the walk is entered from, the thread's own stack
// included; on a segment with room they run in place, so one segment holds a whole walk that fits.
TEST(XStack, WalksRunOnTheLibrarysSegmentsWhereverEntered)
{
    HostFiber::Stacks stacks(2 * 1024 * 1024, 128 * 1024, Placement::FiberAbove);
    ASSERT_TRUE(stacks.made());
    Walk thread_walk, fiber_walk;
    size_t held_after_thread = 0, held_after_fiber = 0;
    int on_thread = 0, on_fiber = 0;
    ASSERT_TRUE(stacks.run_on_thread([&] {
        on_thread = descend(100, thread_walk);
        held_after_thread = x_stack_segment_bytes_held();
        stacks.run_in_fiber([&] { on_fiber = descend(500, fiber_walk); });   // 2 MB of frames
        held_after_fiber = x_stack_segment_bytes_held();
    }));
    EXPECT_EQ(on_thread, 100);
    EXPECT_EQ(on_fiber, 500);
    EXPECT_FALSE(thread_walk.first_step >= uintptr_t(stacks.thread_low()) &&
                 thread_walk.first_step < uintptr_t(stacks.thread_high()))
        << "the first step left the thread's stack";
    EXPECT_EQ(held_after_thread, x_stack_segment_bytes) << "one segment held the thread's walk";
    EXPECT_EQ(held_after_fiber, x_stack_segment_bytes) << "the same segment held the fiber's walk";
}

constexpr size_t kCarvedBytes = 64 * 1024;
constexpr size_t kCanaryBytes = 64 * 1024;
constexpr unsigned char kCanary = 0x5a;

// A walk in a fiber whose stack is an array in the thread's own frame, as small coroutine libraries
// make: the block lies within the thread's stack, yet the walk takes none of the thread's room
// below it. True when the pattern below the block is whole afterwards.
__attribute__((noinline)) bool walk_in_carved_fiber(int levels, int &reached)
{
    alignas(64) unsigned char area[kCanaryBytes + kCarvedBytes];
    std::memset(area, kCanary, kCanaryBytes);
    HostFiber::run_in_fiber(reinterpret_cast<char *>(area) + kCanaryBytes, kCarvedBytes, [&] {
        Walk walk;
        reached = descend(levels, walk);
    });
    const volatile unsigned char *canary = area;
    for (size_t i = 0; i < kCanaryBytes; ++i)
        if (canary[i] != kCanary)
            return false;
    return true;
}

TEST(XStack, AWalkInAFiberCarvedFromTheThreadsFrameStaysInItsBlock)
{
    constexpr int kLevels = 400;   // 1.6 MB of frames
    HostFiber::Stacks stacks(16 * 1024 * 1024, 4096, Placement::FiberAbove);
    ASSERT_TRUE(stacks.made());
    bool canary_whole = false;
    int reached = 0;
    ASSERT_TRUE(stacks.run_on_thread([&] { canary_whole = walk_in_carved_fiber(kLevels, reached); }));
    EXPECT_TRUE(canary_whole) << "the walk wrote below the fiber's block";
    EXPECT_EQ(reached, kLevels);
}

// A thread-local whose destructor walks, made before the thread's first walk: its destructor runs
// after the one that closes the thread's segment cache (as static objects' destructors do at exit on
// the main thread), and its walk still gets segments.
struct WalkAtThreadEnd {
    int *reached = nullptr;
    ~WalkAtThreadEnd()
    {
        Walk walk;
        if (reached)
            *reached = descend(100, walk);
    }
};

thread_local WalkAtThreadEnd walk_at_thread_end;

TEST(XStack, WalksRunWhileTheThreadEnds)
{
    int reached = 0, first = 0;
    std::thread([&] {
        walk_at_thread_end.reached = &reached;
        Walk walk;
        first = descend(100, walk);
    }).join();
    EXPECT_EQ(first, 100);
    EXPECT_EQ(reached, 100);
}

// An exception thrown deep in a walk, several segments down, reaches the caller; the segments
// are all given back, and the next walk runs as before.
TEST(XStack, AnExceptionLeavesEverySegmentOnItsWay)
{
    struct Deepest {};
    std::function<void(int)> down = [&](int levels) {
        volatile char frame[kLevelBytes];
        std::memset(const_cast<char *>(frame), levels & 0x7f, sizeof frame);
        if (levels == 0)
            throw Deepest{};
        x_stack_call([&] { down(levels - 1); });
    };
    for (int round = 0; round < 2; ++round) {
        bool caught = false;
        try {
            down(6000);   // 24 MB of frames: several segments
        } catch (const Deepest &) {
            caught = true;
        }
        EXPECT_TRUE(caught);
        EXPECT_LE(x_stack_segment_bytes_held(), 2 * x_stack_segment_bytes) << "only the spare segments stay";
    }
    Walk walk;
    EXPECT_EQ(descend(100, walk), 100);
}

} // namespace
