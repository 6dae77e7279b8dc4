// Stack segments for deep recursion: segments switched to on the same thread (x-stack-switch),
// and a per-thread cache of spare segments.

#include "x-stack.h"

#include "x-log.h"
#include "x-stack-switch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define X_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define X_STACK_ASAN 1
#endif
#endif

#ifdef X_STACK_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace X {
namespace Stack {

thread_local Known known = {0, 0, 0};

namespace {

// Spare segments kept per thread, so that a walk crossing a segment boundary back and forth does
// not map and unmap each time.
constexpr int kCachedSegments = 2;

struct Segment {
    void *base = nullptr;   // lowest address, the guard page
    size_t bytes = 0;
};

struct ThreadSegments {
    Segment spare[kCachedSegments];
    int spare_count;
    bool closed;            // the thread is ending: nothing more is cached
    size_t held;            // bytes mapped, in use or spare
};

// Plain data, so that it outlives every destructor of the thread.
thread_local ThreadSegments segments = {};

// Unmaps the spare segments when the thread ends. Destructors that run after it (other
// thread-locals, and on the main thread the static objects at exit) may still walk: they find the
// cache empty and closed, map their segments afresh and unmap them when done.
struct SegmentCacheCloser {
    ~SegmentCacheCloser()
    {
        for (int i = 0; i < segments.spare_count; ++i) {
            munmap(segments.spare[i].base, segments.spare[i].bytes);
            segments.held -= segments.spare[i].bytes;
        }
        segments.spare_count = 0;
        segments.closed = true;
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

bool take_segment(Segment *out)
{
    if (segments.spare_count > 0) {
        *out = segments.spare[--segments.spare_count];
        return true;
    }
    if (segments.held + x_stack_segment_bytes > x_stack_limit)
        return false;
    void *base = mmap(nullptr, x_stack_segment_bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED)
        return false;
    static_cast<void>(&closer);   // its destructor is registered at its first use
    // An overrun faults on the guard page instead of writing over a neighbour.
    mprotect(base, page_bytes(), PROT_NONE);
    out->base = base;
    out->bytes = x_stack_segment_bytes;
    segments.held += x_stack_segment_bytes;
    return true;
}

void give_segment(const Segment &s)
{
    if (!segments.closed && segments.spare_count < kCachedSegments) {
        segments.spare[segments.spare_count++] = s;
        return;
    }
    munmap(s.base, s.bytes);
    segments.held -= s.bytes;
}

// What the caller and the segment share of a switch. It lies at the top of the segment, so that the
// caller's stack holds only a pointer to it.
struct Switch {
    void (*step)(void *);
    void *argument;
    Resume caller;
    Resume callee;
    std::exception_ptr error;
    Known segment;
#ifdef X_STACK_ASAN
    const void *caller_bottom;
    size_t caller_size;
#endif
};

// The segment's outermost frame. It never returns: it switches back to the caller for good, so it
// leaves nothing of the sanitizer's on the segment (its frame is not instrumented).
__attribute__((no_sanitize_address)) void segment_entry(void *record)
{
    auto *sw = static_cast<Switch *>(record);
#ifdef X_STACK_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &sw->caller_bottom, &sw->caller_size);
#endif
    known = sw->segment;
    try {
        sw->step(sw->argument);
    } catch (...) {
        sw->error = std::current_exception();
    }
#ifdef X_STACK_ASAN
    // Null: the segment's fake frames end here.
    __sanitizer_start_switch_fiber(nullptr, sw->caller_bottom, sw->caller_size);
#endif
    Resume abandoned;
    switch_stack(&abandoned, &sw->caller);
    __builtin_unreachable();
}

} // namespace

bool run_on_segment(void (*step)(void *), void *argument)
{
    Segment s;
    if (!take_segment(&s))
        return false;
    const uintptr_t top = uintptr_t(s.base) + s.bytes;
    auto *sw = new (reinterpret_cast<void *>((top - sizeof(Switch)) & ~uintptr_t(63))) Switch();
    sw->step = step;
    sw->argument = argument;
    const uintptr_t low = uintptr_t(s.base) + page_bytes();
    const uintptr_t high = uintptr_t(sw) & ~uintptr_t(15);
    sw->segment = Known{low, low + x_stack_reserve, high};
    prepare_stack(&sw->callee, s.base, high - uintptr_t(s.base), segment_entry, sw);
    const Known saved = known;
#ifdef X_STACK_ASAN
    void *fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, s.base, high - uintptr_t(s.base));
#endif
    switch_stack(&sw->caller, &sw->callee);
#ifdef X_STACK_ASAN
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    known = saved;
    std::exception_ptr error = std::move(sw->error);
    sw->~Switch();
    give_segment(s);
    if (error)
        std::rethrow_exception(error);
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
