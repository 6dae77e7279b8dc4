// Stack segments for deep recursion: the measure of the stack in use, segments switched to with
// ucontext on the same thread, and a per-thread cache of spare segments.

#include "x-stack.h"

#include "x-log.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <exception>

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

// The thread's own stack, measured once: it never moves. Empty when it cannot be measured or is too
// small to keep the reserve free.
struct OwnStack {
    bool measured = false;
    Known range = {0, 0, 0};
};

thread_local OwnStack own_stack;

// Spare segments kept per thread, so that a walk crossing a segment boundary back and forth does
// not map and unmap each time.
constexpr int kCachedSegments = 2;

struct Segment {
    void *base = nullptr;   // lowest address, the guard page
    size_t bytes = 0;
};

struct ThreadSegments {
    Segment spare[kCachedSegments];
    int spare_count = 0;
    size_t held = 0;        // bytes mapped, in use or spare

    ~ThreadSegments()
    {
        for (int i = 0; i < spare_count; ++i)
            munmap(spare[i].base, spare[i].bytes);
    }
};

thread_local ThreadSegments segments;

size_t page_bytes()
{
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? size_t(page) : 4096;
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
    // An overrun faults on the guard page instead of writing over a neighbour.
    mprotect(base, page_bytes(), PROT_NONE);
    out->base = base;
    out->bytes = x_stack_segment_bytes;
    segments.held += x_stack_segment_bytes;
    return true;
}

void give_segment(const Segment &s)
{
    if (segments.spare_count < kCachedSegments) {
        segments.spare[segments.spare_count++] = s;
        return;
    }
    munmap(s.base, s.bytes);
    segments.held -= s.bytes;
}

struct Switch {
    void (*step)(void *);
    void *argument;
    ucontext_t caller;
    ucontext_t callee;
    std::exception_ptr error;
    Known segment;
#ifdef X_STACK_ASAN
    const void *caller_bottom;
    size_t caller_size;
#endif
};

// makecontext passes int arguments only: the record's address in two halves.
void segment_entry(unsigned high, unsigned low)
{
    auto *sw = reinterpret_cast<Switch *>((uintptr_t(high) << 32) | uintptr_t(low));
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
    __sanitizer_start_switch_fiber(nullptr, sw->caller_bottom, sw->caller_size);
#endif
    // Returning resumes uc_link, the caller.
}

Known measure_own_stack()
{
    pthread_attr_t attr;
    void *low = nullptr;
    size_t bytes = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &low, &bytes);
        pthread_attr_destroy(&attr);
    }
    if (low == nullptr || bytes < 2 * x_stack_reserve)
        return Known{0, 0, 0};
    const uintptr_t lo = uintptr_t(low);
    return Known{lo, lo + x_stack_reserve, lo + bytes};
}

} // namespace

bool learn_stack(uintptr_t here)
{
    if (!own_stack.measured) {
        own_stack.range = measure_own_stack();
        own_stack.measured = true;
    }
    const Known &own = own_stack.range;
    if (here - own.low < own.high - own.low) {
        known = own;
        return here > own.floor;
    }
    // A stack of the host's own making, whose size nobody can tell: every step taken from it goes
    // onto a segment, where the room is known again.
    known = Known{0, 0, 0};
    return false;
}

bool run_on_segment(void (*step)(void *), void *argument)
{
    Segment s;
    if (!take_segment(&s))
        return false;
    Switch sw;
    sw.step = step;
    sw.argument = argument;
    const uintptr_t low = uintptr_t(s.base) + page_bytes();
    sw.segment = Known{low, low + x_stack_reserve, uintptr_t(s.base) + s.bytes};
    getcontext(&sw.callee);
    sw.callee.uc_stack.ss_sp = s.base;
    sw.callee.uc_stack.ss_size = s.bytes;
    sw.callee.uc_link = &sw.caller;
    const uintptr_t address = uintptr_t(&sw);
    makecontext(&sw.callee, reinterpret_cast<void (*)()>(segment_entry), 2, unsigned(address >> 32),
                unsigned(address & 0xffffffffu));
    const Known saved = known;
#ifdef X_STACK_ASAN
    void *fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, s.base, s.bytes);
#endif
    swapcontext(&sw.caller, &sw.callee);
#ifdef X_STACK_ASAN
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    known = saved;
    give_segment(s);
    if (sw.error)
        std::rethrow_exception(sw.error);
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
