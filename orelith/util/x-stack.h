#ifndef ORELITH_X_STACK_H
#define ORELITH_X_STACK_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Recursion as deep as the data, on any host stack, using little of it.
//
// The walks over a layer tree (update, bounds, depth sort, graph building, drawing, hit testing,
// commit, release) recurse once per level, and a tree may be far deeper than any stack a host
// gives: 8 MB on a main thread, 1 MB or less on a worker thread, a few kilobytes in a fiber. Each
// recursive step goes through x_stack_call, which runs the step on the library's own stack
// segments, taken from the heap: in place while the segment the frame lies on has more than
// x_stack_reserve bytes left, and otherwise on a fresh segment. A step taken from any other stack
// (the host's: a thread's own, a fiber's in a mapping of its own or an array in some thread's
// frame) goes onto a segment at once, since nobody can tell how much of such a stack is left: a
// fiber carved from a thread's frame lies within the thread's stack yet owns only a small block of
// it. The segment runs on the same thread (thread-locals, held locks and the thread record stay
// valid); it is returned to a small per-thread cache when the step ends. So the walk's depth is
// bounded only by memory.
//
// The public entry points whose work recurses or keeps large frames run that work through
// x_stack_enter, so that a call uses of the host's stack only its own small frame and the switch
// (a few hundred bytes) before it stands on a segment.
//
// x_stack_call returns false, without running the step, when no segment can be had (out of
// memory, or the segments of this thread would pass x_stack_limit bytes); the caller then stops
// descending at that level and reports it through x_stack_report_refused. An exception thrown
// by the step reaches the caller as if no segment had been used.

// Room a step may use between two guarded calls: the red zone kept free on every segment. Host
// callbacks made from within a walk run there too, with about this much room.
constexpr size_t x_stack_reserve = 256 * 1024;
// One segment: mapped lazily, so untouched pages cost nothing.
constexpr size_t x_stack_segment_bytes = 8 * 1024 * 1024;
// All segments of one thread together (a tree of several million levels).
constexpr size_t x_stack_limit = size_t(16) * 1024 * 1024 * 1024;

namespace X {
namespace Stack {

// The segment the thread last stepped onto: [low, high), with room while the frame is above floor.
// It describes the frame's stack only while the frame lies within [low, high); all zero off any
// segment.
struct Known {
    uintptr_t low;
    uintptr_t floor;
    uintptr_t high;
};

extern thread_local Known known;

bool run_on_segment(void (*step)(void *), void *argument);

// True when the frame lies on a library segment with room left.
inline bool has_room()
{
    const uintptr_t here = uintptr_t(__builtin_frame_address(0));
    const Known &k = known;
    return here - k.low < k.high - k.low && here > k.floor;
}

} // namespace Stack
} // namespace X

// Runs step() on a library segment with at least x_stack_reserve bytes free; false when none
// could be had.
template <class Step>
bool x_stack_call(Step &&step)
{
    if (X::Stack::has_room()) {
        step();
        return true;
    }
    using Callable = typename std::remove_reference<Step>::type;
    return X::Stack::run_on_segment([](void *s) { (*static_cast<Callable *>(s))(); }, &step);
}

// The work of a public entry point, run on a library segment wherever the host calls from. When
// no segment can be had the work runs on the caller's stack, where its own recursive steps are
// refused (and reported) in turn.
template <class Work>
void x_stack_enter(Work &&work)
{
    if (!x_stack_call(work))
        work();
}

// The same for work with a result.
template <class Work>
auto x_stack_enter_result(Work &&work) -> decltype(work())
{
    decltype(work()) result{};
    x_stack_enter([&] { result = work(); });
    return result;
}

// The warning for a level a walk could not descend into, naming the walk.
void x_stack_report_refused(const char *walk);

// Bytes of heap segments the calling thread holds now (in use and cached); for tests.
size_t x_stack_segment_bytes_held();

#endif
