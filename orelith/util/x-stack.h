#ifndef ORELITH_X_STACK_H
#define ORELITH_X_STACK_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define X_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define X_STACK_ASAN 1
#endif
#endif

// Recursion as deep as the data, on any host stack, using little of it, and paying for a stack
// switch only where a call goes deep.
//
// The walks over a layer tree (update, bounds, depth sort, graph building, drawing, hit testing,
// commit, release) recurse once per level, and a tree may be far deeper than any stack a host
// gives: 8 MB on a main thread, 1 MB or less on a worker thread, a few kilobytes in a fiber. Each
// recursive step goes through x_stack_call, which runs it in place or on one of the library's own
// stack segments, taken from the heap and switched to on the same thread (thread-locals, held
// locks and the thread record stay valid; the switch is a nested call, see x-stack-switch.h).
//
// Nobody can tell how much of a host's stack is left (a fiber carved from a thread's frame lies
// within the thread's stack yet owns only a small block of it), so the library takes only a
// bounded part of it:
// - A public entry point whose work recurses from its start (a hit test, a release) runs it
//   through x_stack_enter: in place, recording its frame. Its guarded steps run in place while
//   they stay within x_stack_host_budget bytes below that frame; the first one past it moves onto
//   a segment. A shallow call never switches; a deep one costs one switch, and its use of the
//   host's stack stays bounded. An entry point that does not recurse itself (a flush, a value
//   converted) needs no budget: it runs in place and takes room for the parts that need it.
//   (Under AddressSanitizer, whose frames are many times larger, x_stack_enter takes room too.)
// - Work that keeps large frames or runs the host's code (its callbacks, the 2-D library's
//   rasterising, a renderer's drawing) goes through x_stack_enter_with_room or
//   x_stack_call_with_room, which run it where at least x_stack_reserve bytes are free: in place
//   on a segment with that much left, otherwise on a fresh segment. So the host's callbacks always
//   have that much room, wherever the host called from.
// - On a segment, a guarded step runs in place while the segment has more than x_stack_reserve
//   bytes left, and otherwise on a fresh segment; so a walk's depth is bounded only by memory.
// A step taken outside any entry (a finalizer reached from the base-object library's release)
// moves onto a segment at once.
//
// Segments are returned to a small per-thread cache when their step ends. A call that leaves
// through an exception gives back every segment on its way: an exception thrown by a step reaches
// the caller as if no segment had been used. A call that never returns (a host's callback that
// longjmps out of the library) leaves its segment in use; the next switch made from the same
// place of a host's stack, whose frame then necessarily lies where the abandoned one was, takes it
// back with every segment taken below it. Those stay mapped until the thread ends, spares beyond
// the cache: the abandoned call never put back the stepping position it replaced, which still
// names one of them, so the position never names memory that a host's stack could come to hold.
// When the thread ends, its segments are all unmapped, the spares and those of calls that never
// returned alike, save those that the code running the thread's end stands on (exit called on a
// segment). So a step that a host's context leaves in the middle (a coroutine suspended in a
// callback) must be resumed on the same thread, before that thread ends.
//
// x_stack_call and x_stack_call_with_room return false, without running the step, when it would
// need a segment and none can be had (out of memory, or the segments of this thread would pass
// x_stack_limit bytes); the caller then stops descending at that level and reports it through
// x_stack_report_refused. The entries then run their work in place.

// Room a step may use between two guarded calls on a segment: the red zone kept free there. The
// host's callbacks run with at least this much.
constexpr size_t x_stack_reserve = 256 * 1024;
// What the guarded steps of one entry may use of the host's stack below the entry's frame before
// they move onto a segment. With the entry's own frames and one step's it stays within the 2 KB
// of the caller's stack that a call may use.
constexpr size_t x_stack_host_budget = 512;
// One segment: mapped lazily, so untouched pages cost nothing.
constexpr size_t x_stack_segment_bytes = 8 * 1024 * 1024;
// All segments of one thread together (a tree of several million levels).
constexpr size_t x_stack_limit = size_t(16) * 1024 * 1024 * 1024;

namespace X {
namespace Stack {

// The thread's stepping state, read by every guarded step. Plain __thread data (no initialisation
// to call for) of the initial-exec model: a fixed offset from the thread pointer, with no call to
// the dynamic linker's lookup even in the shared library. All zero on a thread that has not called.
struct Position {
    // The segment the thread stepped onto last: a frame in (floor, high) has more than
    // x_stack_reserve bytes below it there.
    uintptr_t floor;
    uintptr_t high;
    // A guarded step runs in place when its frame lies less than limit bytes below top: on a
    // segment, top is its high end and limit reaches down to its floor; in an entry's budget on a
    // host's stack, top is the entry's frame and limit the budget. With top 0 nothing fits.
    uintptr_t top;
    uintptr_t limit;
};

extern __thread Position position __attribute__((tls_model("initial-exec")));

// Where the running function's frame is: its stack pointer, read without making the function
// keep a frame pointer.
inline uintptr_t frame_here()
{
#if defined(__x86_64__)
    uintptr_t sp;
    asm("movq %%rsp, %0" : "=r"(sp));
    return sp;
#else
    return uintptr_t(__builtin_frame_address(0));
#endif
}

// True when the frame lies on a segment with more than x_stack_reserve bytes left.
inline bool has_room(uintptr_t frame)
{
    const Position &p = position;
    return frame - p.floor < p.high - p.floor;
}

// True when a guarded step may run in place: on a segment with room, or on a host's stack within
// the budget of the entry running there.
inline bool step_fits(uintptr_t frame)
{
    const Position &p = position;
    return p.top - frame < p.limit;
}

// Runs step(argument) on a fresh segment; false when none can be had.
bool run_on_segment(void (*step)(void *), void *argument);

template <class Step>
bool run_step_on_segment(Step &step)
{
    using Callable = typename std::remove_reference<Step>::type;
    return run_on_segment([](void *s) { (*static_cast<Callable *>(s))(); }, &step);
}

// Opens an entry's budget at a frame and closes it when the entry ends, by return or exception.
class EntryWindow {
public:
    explicit EntryWindow(uintptr_t frame) : _top(position.top), _limit(position.limit)
    {
        position.top = frame;
        position.limit = x_stack_host_budget;
    }
    ~EntryWindow()
    {
        position.top = _top;
        position.limit = _limit;
    }
    EntryWindow(const EntryWindow &) = delete;
    EntryWindow &operator=(const EntryWindow &) = delete;

private:
    uintptr_t _top;
    uintptr_t _limit;
};

// Runs work() to get its result, whether or not it has one, through run(thunk) where thunk stores
// it: run is given a callable without arguments or result.
template <class Work, class Run>
decltype(auto) run_keeping_result(Work &work, Run run)
{
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        run(work);
    } else {
        Result result{};
        auto keep = [&] { result = work(); };
        run(keep);
        return result;
    }
}

} // namespace Stack
} // namespace X

// Runs a recursive step in place when it fits there (see above), otherwise on a fresh segment;
// false, without running it, when a segment was needed and none could be had.
template <class Step>
bool x_stack_call(Step &&step)
{
    if (X::Stack::step_fits(X::Stack::frame_here())) {
        step();
        return true;
    }
    return X::Stack::run_step_on_segment(step);
}

// Runs step() where at least x_stack_reserve bytes are free: in place on a segment with room,
// otherwise on a fresh one; false, without running it, when none could be had.
template <class Step>
bool x_stack_call_with_room(Step &&step)
{
    if (X::Stack::has_room(X::Stack::frame_here())) {
        step();
        return true;
    }
    return X::Stack::run_step_on_segment(step);
}

// The work of a public entry point that keeps large frames or runs the host's code before any
// guarded step: where at least x_stack_reserve bytes are free. When no segment can be had it runs
// in place, where its own recursive steps are refused (and reported) in turn. Returns what work
// returns.
template <class Work>
decltype(auto) x_stack_enter_with_room(Work &&work)
{
    return X::Stack::run_keeping_result(work, [](auto &thunk) {
        if (!x_stack_call_with_room(thunk))
            thunk();
    });
}

// The work of a public entry point whose own frames before its first guarded step are small: in
// place, its guarded steps within x_stack_host_budget of its frame. Returns what work returns.
template <class Work>
decltype(auto) x_stack_enter(Work &&work)
{
#ifdef X_STACK_ASAN
    // The sanitizer's builds are unoptimised and pad every local: frames many times larger than
    // the budget reckons with. The work takes room up front there.
    return x_stack_enter_with_room(work);
#else
    // On a segment with room, or within an enclosing entry's budget on the same stack: the steps
    // are bounded as they are.
    const uintptr_t frame = X::Stack::frame_here();
    if (X::Stack::step_fits(frame))
        return work();
    X::Stack::EntryWindow window(frame);
    return work();
#endif
}

// The warning for a level a walk could not descend into, naming the walk.
void x_stack_report_refused(const char *walk);

// Bytes of heap segments the calling thread holds now (in use and cached); for tests.
size_t x_stack_segment_bytes_held();

#endif
