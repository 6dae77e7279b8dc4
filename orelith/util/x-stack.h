#ifndef ORELITH_X_STACK_H
#define ORELITH_X_STACK_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Recursion as deep as the data, on any host stack.
//
// The walks over a layer tree (update, bounds, depth sort, graph building, drawing, commit,
// release) recurse once per level, and a tree may be far deeper than the calling thread's stack
// holds: 8 MB on a main thread, 1 MB or less on a host's worker thread or fiber. Each recursive
// step goes through x_stack_call, which runs the step on the current stack while more than
// x_stack_reserve bytes are left, and otherwise on a fresh stack segment taken from the heap. The
// segment runs on the same thread (thread-locals, held locks and the thread record stay valid); it
// is returned to a small per-thread cache when the step ends. So the walk's depth is bounded only
// by memory.
//
// Room is judged on the stack the frame actually lies in: the thread's own stack, or the segment
// the step runs on. A frame outside both lies on a stack the thread cannot measure (a host's fiber
// or coroutine made with makecontext or the like): its room counts as unknown and the step takes a
// segment, so a walk entered there costs one switch at its top and never overruns the host's stack.
// What runs before the first guarded step (the call into the library and the walk's top level)
// stays on the host's stack, which must hold that much.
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

// The stack the thread last measured: [low, high), with room while the frame is above floor. It
// describes the frame's stack only while the frame lies within [low, high); all zero when unknown.
struct Known {
    uintptr_t low;
    uintptr_t floor;
    uintptr_t high;
};

extern thread_local Known known;

bool run_on_segment(void (*step)(void *), void *argument);
// Measures the stack that the frame at here lies in again (into known); true when it has room.
bool learn_stack(uintptr_t here);

inline bool has_room()
{
    const uintptr_t here = uintptr_t(__builtin_frame_address(0));
    const Known &k = known;
    if (here - k.low < k.high - k.low)
        return here > k.floor;
    return learn_stack(here);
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
