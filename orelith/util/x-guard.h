#ifndef ORELITH_X_GUARD_H
#define ORELITH_X_GUARD_H

#include <utility>

// The barrier between the library's C++ and the hosts that call its C interface. A C caller can
// neither catch an exception nor survive one passing through it, so an exported function whose
// work may throw (new, a std::string or container that cannot get memory, a size beyond a
// container's reach) runs that work through X::guard, which answers the function's failure value
// (null, false, 0: what its header says) instead:
//
//     TNRenderFooRef TNRenderFooCreate(...)
//     {
//         return X::guard(nullptr, [&] { return TN::Render::Foo::create(...); });
//     }
//
// The work must leave nothing half made when it throws: allocate before changing anything, and
// hold new objects so that the unwinding releases them. Functions that only reach the
// small-object allocator, the C libraries and other exports need no guard: none of them throws.

namespace X {

// The work's result, or `failure` when the work throws.
template <class Work>
auto guard(decltype(std::declval<Work &>()()) failure, Work &&work) noexcept -> decltype(work())
{
    try {
        return work();
    } catch (...) {
        return failure;
    }
}

// The same for work without a result: an exception leaves what the work had not yet changed.
template <class Work> void guard(Work &&work) noexcept
{
    try {
        work();
    } catch (...) {
    }
}

} // namespace X

#endif
