// Stack segments for deep recursion: the switch onto a segment (x-stack-switch), the per-thread
// cache of spare segments, and the list of segments in use that lets a switch take back those of
// calls that never returned.

#include "x-stack.h"

#include "x-log.h"
#include "x-stack-switch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <exception>
#include <utility>

#ifdef X_STACK_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

// Where an exception cannot unwind across the switch (ucontext), or where the sanitizer must be
// told of the way back before it, the step's exception is caught on the segment and thrown again
// on the caller's stack.
#if defined(X_STACK_ASAN) || !defined(X_STACK_NESTED_CALL)
#define X_STACK_CATCH_ON_SEGMENT 1
#endif

namespace X {
namespace Stack {

__thread Position position __attribute__((tls_model("initial-exec"))) = {0, 0, 0, 0};

namespace {

// Spare segments kept per thread, so that a walk crossing a segment boundary back and forth does
// not map and unmap each time.
constexpr int kCachedSegments = 2;

// The record of a segment, at its top; the segment's stack runs down from below it.
struct Segment {
    Segment *newer;          // links of the thread's list of segments in use; older also links
    Segment *older;          // the spare segments
    uintptr_t caller_frame;  // the frame of the switch onto it, on the stack it was made from
    uintptr_t base;          // lowest address: the guard page
    uintptr_t low;           // lowest address of the stack, above the guard page
    bool abandoned;          // found to belong to a call that can never return
    bool kept_mapped;        // taken back from an abandoned call: unmapped only as the thread ends
};

struct ThreadSegments {
    Segment *newest;         // the segments in use, the last taken first
    Segment *spare;          // spare segments, mapped
    int spare_count;
    bool closed;             // the thread is ending: nothing more is cached
    size_t held;             // bytes mapped, in use or spare
};

// Plain data, so that it outlives every destructor of the thread.
__thread ThreadSegments segments __attribute__((tls_model("initial-exec"))) = {};

void unmap(Segment *s)
{
    munmap(reinterpret_cast<void *>(s->base), x_stack_segment_bytes);
    segments.held -= x_stack_segment_bytes;
}

// The highest address of a segment's stack, 16-byte aligned below its record.
uintptr_t stack_top(const Segment *s)
{
    return uintptr_t(s) & ~uintptr_t(15);
}

bool within(const Segment *s, uintptr_t address)
{
    return address - s->base < x_stack_segment_bytes;
}

void link_in_use(Segment *s, uintptr_t caller_frame)
{
    s->caller_frame = caller_frame;
    s->newer = nullptr;
    s->older = segments.newest;
    if (s->older)
        s->older->newer = s;
    segments.newest = s;
}

void unlink_in_use(Segment *s)
{
    if (s->newer)
        s->newer->older = s->older;
    else
        segments.newest = s->older;
    if (s->older)
        s->older->newer = s->newer;
}

// Unmaps the segments in use that no running code stands on: those of calls that never returned
// (left by longjmp, or by a switch to a context that never came back). Running code stands on a
// segment only where the thread's end is run from one (exit called in a callback): that segment
// stays, and so do those holding the frames of the switches that led to it. Each of those was
// taken before the one switched to from it, so it lies further along the list, newest first.
void unmap_abandoned(uintptr_t frame)
{
    for (Segment *s = segments.newest, *older; s; s = older) {
        older = s->older;
        if (within(s, frame)) {
            frame = s->caller_frame;
        } else {
            unlink_in_use(s);
            unmap(s);
        }
    }
}

// Unmaps the thread's segments when it ends: the spares, and those of calls that never returned.
// Destructors that run after it (other thread-locals, and on the main thread the static objects
// at exit) may still walk: they find the cache empty and closed, map their segments afresh and
// unmap them when done. Nothing of the library runs on the thread then, so the stepping position
// goes back to none: one an abandoned call left behind may name a segment unmapped here.
struct SegmentCacheCloser {
    ~SegmentCacheCloser()
    {
        while (Segment *s = segments.spare) {
            segments.spare = s->older;
            unmap(s);
        }
        segments.spare_count = 0;
        segments.closed = true;
        unmap_abandoned(frame_here());
        position = Position{};
    }
};

thread_local SegmentCacheCloser closer;

size_t page_bytes()
{
    static const size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? size_t(page) : size_t(4096);
    }();
    return bytes;
}

Segment *map_segment()
{
    if (segments.held + x_stack_segment_bytes > x_stack_limit)
        return nullptr;
    void *base = mmap(nullptr, x_stack_segment_bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    static_cast<void>(&closer);   // its destructor is registered at its first use
    // An overrun faults on the guard page instead of writing over a neighbour.
    mprotect(base, page_bytes(), PROT_NONE);
    segments.held += x_stack_segment_bytes;
    const uintptr_t top = uintptr_t(base) + x_stack_segment_bytes;
    auto *s = reinterpret_cast<Segment *>((top - sizeof(Segment)) & ~uintptr_t(63));
    s->base = uintptr_t(base);
    s->low = uintptr_t(base) + page_bytes();
    s->kept_mapped = false;
    return s;
}

void keep_spare(Segment *s)
{
    s->older = segments.spare;
    segments.spare = s;
    ++segments.spare_count;
}

// A segment taken back from an abandoned call goes back among the spares whatever their number
// (see take_back_abandoned); another one beyond the cache is unmapped.
void give_back(Segment *s)
{
    if (s->kept_mapped || (!segments.closed && segments.spare_count < kCachedSegments))
        keep_spare(s);
    else
        unmap(s);
}

// Segments in use whose switch was made from a frame that lies in [low, high), where the caller's
// own live frame now lies, belong to calls that can never return (two live frames never share an
// address); so do the segments taken from frames on those, which are newer. They are kept as
// spares, mapped until the thread ends however often they are taken and given back again: the
// abandoned call never put back the stepping position it replaced, so the thread's position still
// names its segment, and so do the copies of it that calls made since then saved and will put
// back (a reset here would not reach those). Unmapped, that memory could come to hold a host's
// fiber, whose frames would pass for frames on a segment with room.
void take_back_abandoned(uintptr_t low, uintptr_t high)
{
    Segment *oldest = segments.newest;
    while (oldest->older)
        oldest = oldest->older;
    for (Segment *s = oldest; s; s = s->newer) {
        s->abandoned = s->caller_frame - low < high - low;
        for (Segment *t = oldest; t != s && !s->abandoned; t = t->newer)
            s->abandoned = t->abandoned && within(t, s->caller_frame);
    }
    for (Segment *s = oldest, *next; s; s = next) {
        next = s->newer;
        if (s->abandoned) {
            unlink_in_use(s);
            s->kept_mapped = true;
            keep_spare(s);
        }
    }
}

// A segment for a switch made from the frame at caller_frame, whose live memory spans
// [frame_low, frame_end).
Segment *take_segment(uintptr_t caller_frame, uintptr_t frame_low, uintptr_t frame_end)
{
    if (segments.newest)
        take_back_abandoned(frame_low, frame_end);
    Segment *s = segments.spare;
    if (s) {
        segments.spare = s->older;
        --segments.spare_count;
    } else if (!(s = map_segment())) {
        return nullptr;
    }
    link_in_use(s, caller_frame);
    return s;
}

// What a switch keeps on the caller's stack and restores when the step ends, whether it returns
// or throws.
class OnSegment {
public:
    OnSegment(Segment *s) : _segment(s), _outer(position)
    {
        const uintptr_t floor = s->low + x_stack_reserve, top = stack_top(s);
        position = Position{floor, top, top, top - floor};
    }
    ~OnSegment()
    {
        position = _outer;
        unlink_in_use(_segment);
        give_back(_segment);
    }
    OnSegment(const OnSegment &) = delete;
    OnSegment &operator=(const OnSegment &) = delete;

private:
    Segment *_segment;
    Position _outer;
};

#ifdef X_STACK_CATCH_ON_SEGMENT

struct Run {
    void (*step)(void *);
    void *argument;
    std::exception_ptr error;
#ifdef X_STACK_ASAN
    const void *caller_bottom;
    size_t caller_size;
#endif
};

// The segment's outermost frame. Not instrumented, so it leaves nothing of the sanitizer's on the
// segment when it tells the sanitizer of the way back.
__attribute__((no_sanitize_address)) void run_caught(void *record)
{
    auto *run = static_cast<Run *>(record);
#ifdef X_STACK_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &run->caller_bottom, &run->caller_size);
#endif
    try {
        run->step(run->argument);
    } catch (...) {
        run->error = std::current_exception();
    }
#ifdef X_STACK_ASAN
    // Null: the segment's fake frames end here.
    __sanitizer_start_switch_fiber(nullptr, run->caller_bottom, run->caller_size);
#endif
}

#endif

} // namespace

// Not instrumented: its local stays on the stack (the sanitizer may move instrumented locals to
// the heap), where it bounds this frame.
__attribute__((no_sanitize_address)) bool run_on_segment(void (*step)(void *), void *argument)
{
    // From a local of this frame up to its frame address, the memory is this live frame's; the
    // frame address is where it lies for the segment's list.
    const volatile char mark = 0;
    const uintptr_t frame_low = uintptr_t(&mark), frame = uintptr_t(__builtin_frame_address(0));
    Segment *s = take_segment(frame, frame_low, frame + 1);
    if (!s)
        return false;
#ifdef X_STACK_CATCH_ON_SEGMENT
    Run run{step, argument, nullptr};
    {
        OnSegment on(s);
#ifdef X_STACK_ASAN
        void *fake_stack = nullptr;
        __sanitizer_start_switch_fiber(&fake_stack, reinterpret_cast<void *>(s->low),
                                       stack_top(s) - s->low);
#endif
        call_on_stack(reinterpret_cast<void *>(s->low), reinterpret_cast<void *>(stack_top(s)),
                      run_caught, &run);
#ifdef X_STACK_ASAN
        __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    }
    if (run.error)
        std::rethrow_exception(run.error);
#else
    OnSegment on(s);
    call_on_stack(reinterpret_cast<void *>(s->low), reinterpret_cast<void *>(stack_top(s)), step,
                  argument);
#endif
    return true;
}

} // namespace Stack
} // namespace X

void x_stack_report_refused(const char *walk)
{
    x_warn("Orelith: the layer tree is too deep for the %s: no memory for a further stack segment; "
           "the layers below this level are left out\n", walk);
}

size_t x_stack_segment_bytes_held()
{
    return X::Stack::segments.held;
}
