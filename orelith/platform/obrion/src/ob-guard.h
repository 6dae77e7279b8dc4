// The barrier between the library's C++ and its C callers. A C caller can neither catch an exception
// nor survive one passing through it, so every exported function whose work may throw (a std::string,
// container or new that cannot get memory, a size beyond a container's reach) runs that work through
// `guard`, which answers the function's failure value instead. The work must leave nothing half made
// when it throws: allocate before changing anything, and hold new objects in OB::Owned until they are
// complete.
#pragma once

#include <Obrion/OBBase.h>

#include <memory>
#include <new>
#include <utility>

namespace OB
{

// Counts one request for memory refused on the calling thread (_OBRuntimeGetRefusals).
void note_refusal() noexcept;

// In a handler that swallows what it caught: counts the exception when it is a refusal of memory.
inline void note_if_refusal() noexcept
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        note_refusal();
    }
    catch (...)
    {
    }
}

// The work's result, or `failure` when the work throws.
template <class Work>
auto guard(decltype(std::declval<Work&>()()) failure, Work&& work) noexcept -> decltype(work())
{
    try
    {
        return work();
    }
    catch (const std::bad_alloc&)
    {
        note_refusal();
        return failure;
    }
    catch (...)
    {
        return failure;
    }
}

// The same for work without a result: an exception leaves what the work had not yet changed.
template <class Work>
void guard(Work&& work) noexcept
{
    try
    {
        work();
    }
    catch (const std::bad_alloc&)
    {
        note_refusal();
    }
    catch (...)
    {
    }
}

struct Releaser
{
    void operator()(const void* object) const { OBRelease(object); }
};

// One reference, released when it goes out of scope unless it is handed on with release().
using Owned = std::unique_ptr<const void, Releaser>;

} // namespace OB
