// The replaceable global allocation functions of a test program, over malloc and free, with the
// failures that failing-new.h switches on. The sized and nothrow forms are replaced as well, so that
// no block is allocated by one allocator and freed by another (AddressSanitizer checks that).
#include "failing-new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

std::atomic<long> countdown{0};   // allocations left before failing; 0: none fail
std::atomic<bool> failing{false};  // the countdown has run out
std::atomic<bool> failed{false};   // an allocation was made to fail
std::atomic<bool> once{false};     // only the allocation the countdown reaches fails
std::atomic<long> seen{0};         // allocations counted since the countdown was set

void* allocate(size_t size)
{
    if (FailingNew::allocation_fails(size))
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* allocate_or_null(size_t size) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

} // namespace

namespace FailingNew
{

bool allocation_fails(size_t size)
{
    seen.fetch_add(1, std::memory_order_relaxed);
    bool fail = size > kLargestRequest || failing.load(std::memory_order_relaxed);
    if (!fail && countdown.load(std::memory_order_relaxed) > 0 && countdown.fetch_sub(1) == 1)
    {
        failing.store(!once.load());
        fail = true;
    }
    if (fail)
        failed.store(true);
    return fail;
}

void fail_from(long n)
{
    failed.store(false);
    failing.store(false);
    once.store(false);
    seen.store(0);
    countdown.store(n > 0 ? n : 1);
}

void fail_once(long n)
{
    fail_from(n);
    once.store(true);
}

long counted()
{
    return seen.load();
}

bool stop()
{
    countdown.store(0);
    failing.store(false);
    return failed.exchange(false);
}

} // namespace FailingNew

void* operator new(size_t size)
{
    return allocate(size);
}

void* operator new[](size_t size)
{
    return allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return allocate_or_null(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return allocate_or_null(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
