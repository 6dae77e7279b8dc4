// The barrier between the library's C++ and its C callers. A C caller can neither catch an exception
// nor survive one passing through it, so every exported function whose work may throw (a std::string,
// container or new that cannot get memory, a size beyond a container's reach) runs that work through
// `guard`, which answers the function's failure value instead. The work must leave nothing half made
// when it throws: allocate before changing anything, and make new objects last.
#pragma once

#include <Obrion/OBBase.h>

#include <new>
#include <utility>

namespace dr {

// Counts a request for memory refused on the calling thread, with the base-object library's own
// (_OBRuntimeGetRefusals): a caller then tells a result left null or unchanged for want of memory.
inline void note_refusal() noexcept
{
    _OBRuntimeNoteRefusal();
}

// The work's result, or `failure` when the work throws.
template <class Work>
auto guard(decltype(std::declval<Work &>()()) failure, Work &&work) noexcept -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        note_refusal();
        return failure;
    } catch (...) {
        return failure;
    }
}

// The same for work without a result: an exception leaves what the work had not yet changed.
template <class Work> void guard(Work &&work) noexcept
{
    try {
        work();
    } catch (const std::bad_alloc &) {
        note_refusal();
    } catch (...) {
    }
}

} // namespace dr
