// A display callback that leaves a flush by longjmp (against the callbacks' contract) abandons the
// stack segment it ran on, with the thread's stepping position still naming it. The next flush from
// the same place takes that segment back among the spares and, drawing deep, takes it and gives it
// back again. A fiber of the host's placed where the segment was, had it been unmapped meanwhile,
// would pass for a segment with room: a deep walk there would run in place and over the fiber's
// stack. The fiber must draw a deep tree as it does when the callback returns.

#include <Obrion/OBArray.h>
#include <Obrion/OBBase.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include "../support/address-space.h"
#include "../support/deep-tree.h"
#include "../support/host-fiber.h"

#include <gtest/gtest.h>
#include <setjmp.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define ABANDONED_SEGMENT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ABANDONED_SEGMENT_ASAN 1
#endif
#endif

namespace {

// Levels whose commit takes several segments (some 130 bytes a level, segments of 8 MB): the first
// flush fills the cache of spare segments, and the one after the jump takes the segment it takes
// back and two more, and gives the first back last, with the cache full.
constexpr int kDeepLevels = 200000;
// Far more levels than the fiber's stack holds frames for.
constexpr int kFiberLevels = 3000;
constexpr size_t kFiberBytes = 64 * 1024;

jmp_buf escape;
bool leave_by_jump;
uintptr_t callback_frame;   // a frame of the shallow flush's callback, on the segment it ran on
int drawn;

void noting_display(TNXLayerRef, DRContextRef)
{
    volatile char here = 0;
    callback_frame = uintptr_t(&here);
    if (leave_by_jump)
        longjmp(escape, 1);
}

void counting_display(TNXLayerRef, DRContextRef)
{
    ++drawn;
}

// A context showing DeepTree::chain(depth), whose deepest layer has the display callback and needs
// display.
class Scene {
public:
    Scene(int depth, TNXLayerDisplayCallback display)
        : _root(DeepTree::chain(depth)), _context(TNXContextCreate(nullptr))
    {
        TNXLayerRef deepest = _root;
        for (OBArrayRef below; (below = TNXLayerGetSublayers(deepest)) && OBArrayGetCount(below) > 0;)
            deepest = static_cast<TNXLayerRef>(const_cast<void *>(OBArrayGetValueAtIndex(below, 0)));
        TNXLayerSetDisplayCallback(deepest, display);
        TNXContextSetLayer(_context, _root);
        _deepest = deepest;
        needs_display();
    }
    ~Scene()
    {
        OBRelease(_context);
        OBRelease(_root);
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    TNXContextRef context() const { return _context; }
    void needs_display() { TNXLayerSetNeedsDisplay(_deepest, nullptr); }

private:
    TNXLayerRef _root, _deepest = nullptr;
    TNXContextRef _context;
};

// Flushes from one and the same frame each time, so that the switches of one flush lie where those
// of the flush before did. False when the flush was left by the jump.
__attribute__((noinline)) bool flush_from_one_place(TNXContextRef context)
{
    if (setjmp(escape) != 0)
        return false;
    TNXContextFlush(context);
    return true;
}

// A deep tree flushed, a shallow one flushed (its callback left by the jump or not), the deep one
// drawn again, all from one place; then a tree of kFiberLevels drawn in a fiber whose stack the
// host maps just below the shallow flush's callback frame when that address is free. Returns what
// went wrong, or nothing.
std::string flush_then_draw_in_fiber()
{
    Scene deep(kDeepLevels, counting_display), shallow(0, noting_display);
    drawn = 0;
    flush_from_one_place(deep.context());
    if (flush_from_one_place(shallow.context()) == leave_by_jump)
        return "the shallow flush was not left as planned";
    deep.needs_display();
    flush_from_one_place(deep.context());
    if (drawn != 2)
        return "the deep tree drew " + std::to_string(drawn) + " times";

    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    HostFiber::GuardedBlock block(kFiberBytes, reinterpret_cast<void *>((callback_frame & ~(page - 1)) - kFiberBytes));
    if (!block.made())
        return "no fiber stack";
    drawn = 0;
    block.run_in_fiber([] {
        Scene scene(kFiberLevels, counting_display);
        TNXContextFlush(scene.context());
    });
    return drawn == 1 ? "" : "the fiber's tree drew " + std::to_string(drawn) + " times";
}

TEST(AbandonedSegment, AFiberWhereTheSegmentOfAFlushLeftByLongjmpWasDrawsADeepTree)
{
#ifdef ABANDONED_SEGMENT_ASAN
    GTEST_SKIP() << "a longjmp across the sanitizer's fiber switches leaves its view of the stacks wrong";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool jump : {false, true}) {
        SCOPED_TRACE(jump ? "callback left by longjmp" : "callback returned");
        // In a process of its own, on a thread of its own: a fiber run over faults.
        EXPECT_EXIT(
            {
                leave_by_jump = jump;
                std::string failure = "no thread";
                DeepTree::run_on_thread(1024 * 1024, [&] { failure = flush_then_draw_in_fiber(); });
                std::fprintf(stderr, "%s\n", failure.c_str());
                std::exit(failure.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
#endif
}

// Room between a flush and the calls its caller makes after it.
constexpr size_t kRoomBelow = 64 * 1024;

// Flushes from kRoomBelow further down the stack than its caller. The calls the caller makes
// afterwards (releasing the scene) switch stacks from frames well above those of the flush, so
// they do not take back the segment a flush left by the jump stood on.
__attribute__((noinline)) bool flush_further_down(TNXContextRef context)
{
    volatile char room[kRoomBelow];
    room[0] = 0;
    const bool returned = flush_from_one_place(context);
    room[kRoomBelow - 1] = 0;
    return returned;
}

// Threads that flush a tree whose display callback leaves by longjmp, then end: the segment the
// flush stood on goes back with each, and the process's address space is as before them.
TEST(AbandonedSegment, ThreadsLeavingAFlushByLongjmpGiveBackTheAddressSpaceAsTheyEnd)
{
#ifdef ABANDONED_SEGMENT_ASAN
    GTEST_SKIP() << "a longjmp across the sanitizer's fiber switches leaves its view of the stacks wrong";
#else
    constexpr int kThreads = 4;
    constexpr size_t kSegmentBytes = 8 * 1024 * 1024;   // the address space of one stack segment
    auto flush_and_end = [](bool jump) {
        leave_by_jump = jump;
        bool as_planned = false;
        DeepTree::run_on_thread(1024 * 1024, [&] {
            Scene scene(0, noting_display);
            as_planned = flush_further_down(scene.context()) != jump;
        });
        return as_planned;
    };
    ASSERT_TRUE(flush_and_end(false));   // the thread stacks and heaps such threads use, made once
    const AddressSpace::Mapped before = AddressSpace::now();
    ASSERT_GT(before.mappings, 0u);
    for (int i = 0; i < kThreads; ++i)
        ASSERT_TRUE(flush_and_end(true)) << "the flush was not left by the jump";
    const AddressSpace::Mapped after = AddressSpace::now();
    EXPECT_LE(after.mappings, before.mappings);
    EXPECT_LT(after.bytes, before.bytes + kSegmentBytes)
        << (static_cast<long long>(after.bytes) - static_cast<long long>(before.bytes)) / 1024 << " KB more mapped";
#endif
}

} // namespace
