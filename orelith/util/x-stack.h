#ifndef ORELITH_X_STACK_H
#define ORELITH_X_STACK_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Recursion as deep as the data, on any host stack.
//
// The walks over a layer tree (update, bounds, depth sort, graph building, drawing, commit,
// release) recurse once per level, and a tree may be far deeper than the calling thread's stack
// holds: 8 MB on a main thread, 1 MB or less on a host's worker thread. Each recursive step goes
// through x_stack_call, which runs the step on the current stack while more than x_stack_reserve
// bytes are left, and otherwise on a fresh stack segment taken from the heap. The segment runs on
// the same thread (thread-locals, held locks and the thread record stay valid); it is returned to a
// small per-thread cache when the step ends. So the walk's depth is bounded only by memory.
//
// x_stack_call returns false, without running the step, when no segment can be had (out of
// memory, or the segments of this thread would pass x_stack_limit bytes); the caller then stops
// descending at that level and reports it through x_stack_report_refused. An exception thrown
// by the step reaches the caller as if no segment had been used.

// Room a step may use between two guarded calls: the red zone kept free on every stack.
constexpr size_t x_stack_reserve = 256 * 1024;
// One segment: mapped lazily, so untouched pages cost nothing.
constexpr size_t x_stack_segment_bytes = 8 * 1024 * 1024;
// All segments of one thread together (a tree of several million levels).
constexpr size_t x_stack_limit = size_t(16) * 1024 * 1024 * 1024;

namespace X {
namespace Stack {

// Lowest address the current stack may grow to before a new segment is needed (0 until known).
extern thread_local uintptr_t floor_address;

bool run_on_segment(void (*step)(void *), void *argument);
bool learn_floor();

inline bool has_room()
{
    const uintptr_t here = uintptr_t(__builtin_frame_address(0));
    return (floor_address != 0 || learn_floor()) && here > floor_address;
}

} // namespace Stack
} // namespace X

// Runs step() on a stack with at least x_stack_reserve bytes free; false when none could be had.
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

// The warning for a level a walk could not descend into, naming the walk.
void x_stack_report_refused(const char *walk);

// Bytes of heap segments the calling thread holds now (in use and cached); for tests.
size_t x_stack_segment_bytes_held();

#endif
