#include "x-stack.h"

#include "../../support/address-space.h"
#include "../../support/host-fiber.h"

#include <gtest/gtest.h>
#include <setjmp.h>
#include <ucontext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define X_STACK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define X_STACK_TEST_ASAN 1
#endif
#endif

#ifdef X_STACK_TEST_ASAN
// Unoptimised frames with the sanitizer's red zones; entries take room up front there.
constexpr size_t kFrameScale = 8;
constexpr bool kEntriesRunInPlace = false;
#else
constexpr size_t kFrameScale = 1;
constexpr bool kEntriesRunInPlace = true;
#endif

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

// Descends `levels` guarded steps of kSmallLevelBytes each, as the walks of an entry that runs in
// place do (a hit test's levels take a few hundred bytes); notes the deepest frame.
constexpr size_t kSmallLevelBytes = 128;

int descend_small(int levels, uintptr_t &deepest)
{
    volatile char frame[kSmallLevelBytes];
    std::memset(const_cast<char *>(frame), levels & 0x7f, sizeof frame);
    deepest = uintptr_t(frame);
    if (levels == 0)
        return 0;
    int below = -1;
    const bool ran = x_stack_call([&] { below = descend_small(levels - 1, deepest); });
    return ran ? below + 1 : 0;
}

// An entry runs in place on the host's stack: a walk that stays within the budget below the entry
// never leaves it, a deeper one moves onto a segment past the budget; either way the host's stack
// holds at most the budget and a level beyond the entry's frames.
TEST(XStack, AnEntryRunsInPlaceWithinItsBudgetAndMovesOntoASegmentPastIt)
{
    struct Case {
        int levels;
        bool stays_in_place;
    };
    const Case cases[] = {{0, true}, {2, true}, {20, false}, {5000, false}};
    HostFiber::GuardedBlock block(256 * 1024);
    ASSERT_TRUE(block.made());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << " levels");
        uintptr_t deepest = 0;
        int reached = -1;
        std::memset(block.low(), 0, block.bytes());
        block.run_in_fiber([&] { x_stack_enter([&] { reached = descend_small(c.levels, deepest); }); });
        size_t untouched = 0;
        while (untouched < block.bytes() && block.low()[untouched] == 0)
            ++untouched;
        EXPECT_EQ(reached, c.levels);
        const bool deepest_in_fiber = deepest >= uintptr_t(block.low()) && deepest < uintptr_t(block.low() + block.bytes());
        EXPECT_EQ(deepest_in_fiber, c.stays_in_place && kEntriesRunInPlace);
        // The fiber's own frames and the entry's take the rest.
        EXPECT_LE(block.bytes() - untouched, kFrameScale * (x_stack_host_budget + 2 * kSmallLevelBytes + 1024))
            << "bytes of the host's stack used";
    }
}

// An exception thrown in an entry's walk, in place or several segments down, reaches the caller
// and closes the entry's budget: a step taken afterwards outside any entry moves onto a segment.
TEST(XStack, AnExceptionLeavesAnEntryAsIfItHadReturned)
{
    struct Thrown {};
    for (int levels : {1, 6000}) {
        SCOPED_TRACE(testing::Message() << levels << " levels");
        std::function<void(int)> down = [&](int below) {
            volatile char frame[kSmallLevelBytes * 32];
            std::memset(const_cast<char *>(frame), below & 0x7f, sizeof frame);
            if (below == 0)
                throw Thrown{};
            x_stack_call([&] { down(below - 1); });
        };
        bool caught = false;
        try {
            x_stack_enter([&] { down(levels); });
        } catch (const Thrown &) {
            caught = true;
        }
        EXPECT_TRUE(caught);
        const uintptr_t here = X::Stack::frame_here();
        uintptr_t step = here;
        x_stack_call([&] { step = X::Stack::frame_here(); });
        EXPECT_GT(step > here ? step - here : here - step, 64 * 1024u) << "the step ran in place after the entry";
    }
}

// Work that needs room goes onto a segment from a host's stack, and runs in place where a segment
// has room: a nested call takes no segment of its own.
TEST(XStack, WorkWithRoomRunsOnASegmentAndInPlaceThere)
{
    HostFiber::GuardedBlock block(64 * 1024);
    ASSERT_TRUE(block.made());
    uintptr_t outer = 0;
    size_t held_outer = 0, held_inner = 0;
    bool outer_ran = false, inner_ran = false;
    block.run_in_fiber([&] {
        outer_ran = x_stack_call_with_room([&] {
            outer = X::Stack::frame_here();
            held_outer = x_stack_segment_bytes_held();
            inner_ran = x_stack_call_with_room([&] { held_inner = x_stack_segment_bytes_held(); });
        });
    });
    ASSERT_TRUE(outer_ran && inner_ran);
    EXPECT_FALSE(outer >= uintptr_t(block.low()) && outer < uintptr_t(block.low() + block.bytes()))
        << "the work stayed on the host's stack";
    EXPECT_EQ(held_inner, held_outer) << "the nested work took a segment of its own";
}

// Steps that a host's code leaves by longjmp: far more of them than the segments of one thread
// may be (2,048), each left from the same place. The next switch from there takes back the
// abandoned segment and those below it, so few segments stay held and walks go on.
#ifndef X_STACK_TEST_ASAN
jmp_buf x_stack_test_escape;
uintptr_t x_stack_test_left_from;   // the frame of the last step left

// Descends `levels` steps and leaves the walk there by longjmp, or returns when `leave` is false.
int descend_and_leave(int levels, bool leave)
{
    volatile char frame[kLevelBytes];
    std::memset(const_cast<char *>(frame), levels & 0x7f, sizeof frame);
    if (levels == 0 && leave) {
        x_stack_test_left_from = uintptr_t(frame);
        longjmp(x_stack_test_escape, 1);
    }
    if (levels > 0)
        x_stack_call([&] { descend_and_leave(levels - 1, leave); });
    return frame[0];
}

// A walk of `levels` steps with room, left at its bottom or not; a caller's calls all switch from
// one and the same frame. True when the walk was left.
__attribute__((noinline)) bool leave_a_step(int levels, bool leave = true)
{
    volatile bool left = false;
    if (setjmp(x_stack_test_escape) == 0)
        x_stack_call_with_room([&] { descend_and_leave(levels, leave); });
    else
        left = true;
    return left;
}
#endif

TEST(XStack, SegmentsOfStepsLeftByLongjmpAreTakenBackByTheNextSwitchFromThere)
{
#ifdef X_STACK_TEST_ASAN
    GTEST_SKIP() << "a longjmp across the sanitizer's fiber switches leaves its view of the stacks wrong";
#else
    struct Case {
        int times, levels;   // levels of 4 KB: 6,000 cross several segments
    };
    const Case cases[] = {{3000, 1}, {40, 6000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.times << " times " << c.levels << " levels");
        std::thread([&] {
            int left = 0;
            for (int i = 0; i < c.times; ++i)
                left += leave_a_step(c.levels);
            EXPECT_EQ(left, c.times);
            EXPECT_LE(x_stack_segment_bytes_held(), (c.levels * kLevelBytes / x_stack_segment_bytes + 3) * x_stack_segment_bytes);
            Walk walk;
            EXPECT_EQ(descend(6000, walk), 6000);
        }).join();
    }
#endif
}

#ifndef X_STACK_TEST_ASAN
// A thread-local made before the thread's first walk: its destructor runs after the thread's spare
// segments are unmapped, and walks deep in a fiber of kFiberBytes that the host maps at `near` when
// that address is free.
struct FiberWalkAtThreadEnd {
    static constexpr size_t kFiberBytes = 64 * 1024;
    int *reached = nullptr;
    uintptr_t near = 0;
    ~FiberWalkAtThreadEnd()
    {
        if (!reached)
            return;
        HostFiber::GuardedBlock block(kFiberBytes, reinterpret_cast<void *>(near));
        block.run_in_fiber([this] {
            Walk walk;
            *reached = descend(400, walk);   // 1.6 MB of frames
        });
    }
};

thread_local FiberWalkAtThreadEnd fiber_walk_at_thread_end;
#endif

// A step left by longjmp, then a walk from the same place that takes its segment back and two
// more: the stepping position the step left behind names that segment until the thread ends, and
// not past it. A fiber mapped where the segment was, once the thread's segments are unmapped,
// walks on segments of its own instead of running over its stack in place.
TEST(XStack, APositionLeftByLongjmpNamesNoSegmentPastTheThreadsEnd)
{
#ifdef X_STACK_TEST_ASAN
    GTEST_SKIP() << "a longjmp across the sanitizer's fiber switches leaves its view of the stacks wrong";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own: a fiber run over faults.
    EXPECT_EXIT(
        {
            int reached = 0;
            std::thread([&] {
                fiber_walk_at_thread_end.reached = &reached;
                Walk walk;
                descend(6000, walk);   // 24 MB of frames: fills the cache of spare segments
                leave_a_step(1);
                leave_a_step(6000, false);   // from the same place: takes that segment back, then more
                const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
                fiber_walk_at_thread_end.near =
                    (x_stack_test_left_from & ~(page - 1)) - FiberWalkAtThreadEnd::kFiberBytes;
            }).join();
            std::fprintf(stderr, "the fiber's walk reached %d levels\n", reached);
            std::exit(reached == 400 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
#endif
}

#ifndef X_STACK_TEST_ASAN
// A thread-local made before the thread's first walk, so that its destructor runs after the one
// that unmaps the thread's segments: notes what the thread holds then.
struct HeldAtThreadEnd {
    size_t *held = nullptr;
    ~HeldAtThreadEnd()
    {
        if (held)
            *held = x_stack_segment_bytes_held();
    }
};

thread_local HeldAtThreadEnd held_at_thread_end;
#endif

// Threads that leave a walk by longjmp once and end, its segments never taken back or taken back
// by a walk from the same place: every segment they mapped is unmapped as they end, and the
// process's address space is as before them.
TEST(XStack, TheSegmentsOfStepsLeftByLongjmpAreUnmappedWhenTheThreadEnds)
{
#ifdef X_STACK_TEST_ASAN
    GTEST_SKIP() << "a longjmp across the sanitizer's fiber switches leaves its view of the stacks wrong";
#else
    constexpr int kThreads = 4;
    struct Case {
        int levels;       // levels of 4 KB: 6,000 cross several segments
        bool taken_back;  // a walk from the same place follows the jump
    };
    const Case cases[] = {{1, false}, {6000, false}, {6000, true}};
    auto leave_and_end = [](const Case &c, bool leave, size_t &held) {
        std::thread([&] {
            held_at_thread_end.held = &held;
            leave_a_step(c.levels, leave);
            if (c.taken_back)
                leave_a_step(c.levels, false);
        }).join();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << " levels" << (c.taken_back ? ", taken back" : ""));
        size_t held = 1;
        leave_and_end(c, false, held);   // the thread stacks and heaps such threads use, made once
        const AddressSpace::Mapped before = AddressSpace::now();
        ASSERT_GT(before.mappings, 0u);
        for (int i = 0; i < kThreads; ++i) {
            held = 1;
            leave_and_end(c, true, held);
            EXPECT_EQ(held, 0u) << "segments held past the thread's end";
        }
        const AddressSpace::Mapped after = AddressSpace::now();
        EXPECT_LE(after.mappings, before.mappings);
        EXPECT_LT(after.bytes, before.bytes + x_stack_segment_bytes)
            << (static_cast<long long>(after.bytes) - static_cast<long long>(before.bytes)) / 1024 << " KB more mapped";
    }
#endif
}

// A thread-local made before the thread's first walk, whose destructor runs after the thread's
// segments are unmapped: it reads a local of the walk that called exit, on the walk's first
// segment, and ends the process with that local's value.
struct ExitReadsAWalksLocal {
    const volatile int *local = nullptr;
    ~ExitReadsAWalksLocal()
    {
        if (local)
            std::_Exit(*local);
    }
};

thread_local ExitReadsAWalksLocal exit_reads_a_walks_local;

constexpr int kExitMark = 42;

// Descends `levels` steps of 4 KB and calls exit at the bottom.
int descend_and_exit(int levels)
{
    volatile char frame[kLevelBytes];
    std::memset(const_cast<char *>(frame), levels & 0x7f, sizeof frame);
    if (levels == 0)
        std::exit(1);
    x_stack_call([&] { descend_and_exit(levels - 1); });
    return frame[0];
}

// Exit called on a segment runs the thread's end there: the segment it runs on stays mapped, and
// so do those holding the frames below it, whose locals live on as exit never returns to them.
TEST(XStack, ExitCalledOnASegmentKeepsTheSegmentsItStandsOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int levels : {1, 6000}) {   // 6,000 levels of 4 KB: on a segment several below the first
        SCOPED_TRACE(testing::Message() << levels << " levels");
        EXPECT_EXIT(
            {
                std::thread([levels] {
                    exit_reads_a_walks_local.local = nullptr;
                    x_stack_call_with_room([levels] {
                        volatile int mark = kExitMark;
                        exit_reads_a_walks_local.local = &mark;
                        descend_and_exit(levels);
                    });
                }).join();
            },
            testing::ExitedWithCode(kExitMark), "");
    }
}

// A fiber of the host's that the thread leaves in the middle of a step on a segment (as a
// coroutine yielding in a callback does) keeps that segment, however the thread walks meanwhile;
// resumed, its step finds its frame as it left it.
class SuspendableFiber {
public:
    explicit SuspendableFiber(std::function<void(SuspendableFiber &)> body) : _body(std::move(body)), _block(256 * 1024)
    {
        getcontext(&_fiber);
        _fiber.uc_stack.ss_sp = _block.low();
        _fiber.uc_stack.ss_size = _block.bytes();
        _fiber.uc_link = &_thread;
        const uintptr_t self = uintptr_t(this);
        makecontext(&_fiber, reinterpret_cast<void (*)()>(entry), 2, unsigned(self >> 32), unsigned(self & 0xffffffffu));
    }
    // Runs the fiber until it suspends or ends.
    void resume() { swapcontext(&_thread, &_fiber); }
    void suspend() { swapcontext(&_fiber, &_thread); }

private:
    static void entry(unsigned high, unsigned low)
    {
        auto *self = reinterpret_cast<SuspendableFiber *>((uintptr_t(high) << 32) | uintptr_t(low));
        self->_body(*self);
    }

    std::function<void(SuspendableFiber &)> _body;
    HostFiber::GuardedBlock _block;
    ucontext_t _thread, _fiber;
};

// Takes a segment from a frame `depth` levels of 512 bytes below the caller and writes its pattern
// over 64 KB of it: what a switch that wrongly took a live segment back would overwrite.
__attribute__((noinline)) void switch_from_depth(int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth > 0) {
        switch_from_depth(depth - 1);
        return;
    }
    x_stack_call_with_room([] {
        volatile char pattern[64 * 1024];
        for (size_t i = 0; i < sizeof pattern; ++i)
            pattern[i] = 0x3c;
    });
}

TEST(XStack, ASuspendedStepKeepsItsSegment)
{
#ifdef X_STACK_TEST_ASAN
    GTEST_SKIP() << "the sanitizer's fiber annotations see the switch out of a step on a segment as leaving it";
#else
    constexpr size_t kKept = 16 * 1024;
    bool intact = false, ran = false;
    SuspendableFiber fiber([&](SuspendableFiber &self) {
        ran = x_stack_call_with_room([&] {
            volatile char kept[kKept];
            for (size_t i = 0; i < kKept; ++i)
                kept[i] = char(0xa7);
            self.suspend();
            intact = true;
            for (size_t i = 0; i < kKept; ++i)
                intact = intact && kept[i] == char(0xa7);
        });
    });
    fiber.resume();
    for (int depth = 0; depth < 64; ++depth)
        switch_from_depth(depth);
    fiber.resume();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(intact) << "the suspended step's segment was handed to another switch";
#endif
}

} // namespace

