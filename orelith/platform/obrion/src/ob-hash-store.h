// Hashing and comparing pointer values through optional callbacks, as dictionaries and sets need.
#pragma once

#include "ob-internal.h"

namespace OB
{

// Lets a standard hash container choose its key behaviour at run time. KeyHash and KeyEqual point
// to a shared KeyCallBacks, which must outlive the container, and fall back to the address without
// callbacks. Keys that compare equal must hash alike.
struct KeyCallBacks
{
    const void* (*retain)(OBAllocatorRef, const void*) = nullptr;
    void (*release)(OBAllocatorRef, const void*) = nullptr;
    OBStringRef (*copyDescription)(const void*) = nullptr;
    bool (*equal)(const void*, const void*) = nullptr;
    OBHashCode (*hash)(const void*) = nullptr;
};

struct KeyHash
{
    const KeyCallBacks* callBacks;
    size_t operator()(const void* key) const
    {
        return callBacks->hash ? callBacks->hash(key) : hash_pointer(key);
    }
};

struct KeyEqual
{
    const KeyCallBacks* callBacks;
    bool operator()(const void* a, const void* b) const
    {
        return a == b || (callBacks->equal && callBacks->equal(a, b));
    }
};

} // namespace OB
