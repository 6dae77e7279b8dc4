// The three allocators: the default one and the C heap both use malloc; the null allocator gives
// nothing and frees nothing, which lets external bytes stay with their owner.

#include "ob-internal.h"
#include "ob-guard.h"

#include <cstdlib>

struct __OBAllocator
{
    OBRuntimeBase base;
    OB::AllocatorBody body;
};

namespace
{

void* null_allocate(size_t)
{
    return nullptr;
}

void null_deallocate(void*)
{
}

constexpr OBRuntimeBase immortal_allocator_base()
{
    return OBRuntimeBase{nullptr, OB::kAllocatorType, OB::kImmortal};
}

const __OBAllocator gDefault{immortal_allocator_base(), {std::malloc, std::free}};
const __OBAllocator gMallocZone{immortal_allocator_base(), {std::malloc, std::free}};
const __OBAllocator gNull{immortal_allocator_base(), {null_allocate, null_deallocate}};

} // namespace

namespace OB
{

const OBRuntimeClassRecord kAllocatorClass = {0, "OBAllocator", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

OBAllocatorRef resolve_allocator(OBAllocatorRef allocator)
{
    return allocator ? allocator : kOBAllocatorDefault;
}

thread_local uint32_t tRefusals = 0;

void note_refusal() noexcept
{
    ++tRefusals;
}

// The null allocator gives nothing by design: only the others refuse.
void* allocate(OBAllocatorRef allocator, size_t size)
{
    allocator = resolve_allocator(allocator);
    void* block = allocator->body.allocate(size);
    if (!block && allocator != &gNull)
        note_refusal();
    return block;
}

void deallocate(OBAllocatorRef allocator, void* block)
{
    if (block)
        resolve_allocator(allocator)->body.deallocate(block);
}

} // namespace OB

const OBAllocatorRef kOBAllocatorDefault = &gDefault;
const OBAllocatorRef kOBAllocatorNull = &gNull;
const OBAllocatorRef kOBAllocatorMallocZone = &gMallocZone;

uint32_t _OBRuntimeGetRefusals(void)
{
    return OB::tRefusals;
}

void _OBRuntimeNoteRefusal(void)
{
    OB::note_refusal();
}
