// Stacks a host lays out for itself. A fiber runs on any block (run_in_fiber): a small mapping
// with a guard page (GuardedBlock), or an array in the thread's own frame. And Stacks: one mapping
// holding a thread's stack and, above or below it, the stack of a fiber that the thread switches to
// with makecontext and swapcontext, as a host's coroutines do. Each stack there has a guard below
// it wider than any frame, so that running over either one faults at once instead of writing over
// the other. A fiber above the thread's stack lies where a measure of the thread's stack alone
// would take it for room to spare.
#ifndef ORELITH_TESTS_HOST_FIBER_H
#define ORELITH_TESTS_HOST_FIBER_H

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define HOST_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_FIBER_ASAN 1
#endif
#endif

#ifdef HOST_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace HostFiber {

enum class Placement { FiberAbove, FiberBelow };

namespace Detail {

struct Switch {
    const std::function<void()> *body;
    ucontext_t caller, fiber;
    const void *caller_bottom;
    size_t caller_size;
};

// makecontext passes int arguments only: the record's address in two halves.
inline void entry(unsigned high, unsigned low)
{
    auto *sw = reinterpret_cast<Switch *>((uintptr_t(high) << 32) | uintptr_t(low));
#ifdef HOST_FIBER_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &sw->caller_bottom, &sw->caller_size);
#endif
    (*sw->body)();
#ifdef HOST_FIBER_ASAN
    __sanitizer_start_switch_fiber(nullptr, sw->caller_bottom, sw->caller_size);
#endif
}

} // namespace Detail

// Runs body to its end on a fiber whose stack is the block [low, low + bytes), wherever the block
// lies (a mapping of its own, or an array in the calling thread's frame as small coroutine
// libraries make), switched to from the calling thread with makecontext and swapcontext.
inline void run_in_fiber(char *low, size_t bytes, const std::function<void()> &body)
{
    Detail::Switch sw{&body, {}, {}, nullptr, 0};
    getcontext(&sw.fiber);
    sw.fiber.uc_stack.ss_sp = low;
    sw.fiber.uc_stack.ss_size = bytes;
    sw.fiber.uc_link = &sw.caller;
    const uintptr_t address = uintptr_t(&sw);
    makecontext(&sw.fiber, reinterpret_cast<void (*)()>(Detail::entry), 2, unsigned(address >> 32),
                unsigned(address & 0xffffffffu));
#ifdef HOST_FIBER_ASAN
    void *fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, low, bytes);
#endif
    swapcontext(&sw.caller, &sw.fiber);
#ifdef HOST_FIBER_ASAN
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
}

// A small fiber stack in a mapping of its own whose lowest page is a guard: running over the
// stack faults at once. The stack is `bytes` less that page. The mapping starts at `near` when
// that address is free, as a host's pool may place it, and wherever the system puts it otherwise.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t bytes, void *near = nullptr)
    {
        _page = size_t(sysconf(_SC_PAGESIZE));
        _bytes = (bytes + _page - 1) / _page * _page;
        void *map = mmap(near, _bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (map == MAP_FAILED)
            return;
        _mapping = static_cast<char *>(map);
        mprotect(_mapping, _page, PROT_NONE);
    }
    ~GuardedBlock()
    {
        if (_mapping)
            munmap(_mapping, _bytes);
    }
    GuardedBlock(const GuardedBlock &) = delete;
    GuardedBlock &operator=(const GuardedBlock &) = delete;

    bool made() const { return _mapping != nullptr; }
    char *low() const { return _mapping + _page; }
    size_t bytes() const { return _bytes - _page; }
    void run_in_fiber(const std::function<void()> &body) { HostFiber::run_in_fiber(low(), bytes(), body); }

private:
    size_t _page = 4096, _bytes = 0;
    char *_mapping = nullptr;
};

class Stacks {
public:
    static constexpr size_t kGuardBytes = 64 * 1024;

    // Both sizes are rounded up to whole pages.
    Stacks(size_t thread_bytes, size_t fiber_bytes, Placement placement)
    {
        _page = size_t(sysconf(_SC_PAGESIZE));
        const size_t thread = round(thread_bytes), fiber = round(fiber_bytes), guard = round(kGuardBytes);
        _bytes = 2 * guard + thread + fiber;
        void *map = mmap(nullptr, _bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (map == MAP_FAILED)
            return;
        _mapping = static_cast<char *>(map);
        char *lower = _mapping + guard;
        const size_t lower_bytes = placement == Placement::FiberAbove ? thread : fiber;
        char *upper = lower + lower_bytes + guard;
        mprotect(_mapping, guard, PROT_NONE);
        mprotect(lower + lower_bytes, guard, PROT_NONE);
        _thread = placement == Placement::FiberAbove ? lower : upper;
        _fiber = placement == Placement::FiberAbove ? upper : lower;
        _thread_bytes = thread;
        _fiber_bytes = fiber;
    }
    ~Stacks()
    {
        if (_mapping)
            munmap(_mapping, _bytes);
    }
    Stacks(const Stacks &) = delete;
    Stacks &operator=(const Stacks &) = delete;

    bool made() const { return _mapping != nullptr; }
    const char *fiber_low() const { return _fiber; }
    const char *fiber_high() const { return _fiber + _fiber_bytes; }
    const char *thread_low() const { return _thread; }
    const char *thread_high() const { return _thread + _thread_bytes; }

    // Runs body on a new thread whose stack is the thread part, and waits for it; false when the
    // thread cannot be made.
    bool run_on_thread(const std::function<void()> &body)
    {
        if (!_mapping)
            return false;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstack(&attr, _thread, _thread_bytes);
        pthread_t thread;
        auto entry = [](void *b) -> void * {
            (*static_cast<const std::function<void()> *>(b))();
            return nullptr;
        };
        const bool started =
            pthread_create(&thread, &attr, entry, const_cast<std::function<void()> *>(&body)) == 0;
        pthread_attr_destroy(&attr);
        if (started)
            pthread_join(thread, nullptr);
        return started;
    }

    // Runs body to its end on the fiber part, switched to from the calling thread.
    void run_in_fiber(const std::function<void()> &body) { HostFiber::run_in_fiber(_fiber, _fiber_bytes, body); }

private:
    size_t round(size_t bytes) const { return (bytes + _page - 1) / _page * _page; }

    size_t _page = 4096;
    char *_mapping = nullptr;
    size_t _bytes = 0;
    char *_thread = nullptr, *_fiber = nullptr;
    size_t _thread_bytes = 0, _fiber_bytes = 0;
};

} // namespace HostFiber

#endif
