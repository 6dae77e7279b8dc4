/*
 * Makes, changes and disposes blocks of bytes that callers hold as plain pointers. Each new handle
 * enters a registry, and the functions look a pointer up there before following it, so null or an
 * unregistered pointer is answered with an error, null or zero. The registry has its own lock,
 * held for the lookup or change of the set.
 */
#include "platform/movie/RuntimeHandle.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

namespace Movara
{
namespace
{
// Sanity bound: the runtime never holds a single block above 4 GB.
constexpr int64_t maximumHandleSize = int64_t (1) << 32;

std::mutex& registryLock()
{
    static std::mutex m;
    return m;
}

std::unordered_set<Handle>& registry()
{
    static std::unordered_set<Handle> live;
    return live;
}

Handle registerHandle (Handle h)
{
    std::lock_guard<std::mutex> lock (registryLock());
    registry().insert (h);
    return h;
}
} // namespace

bool isLiveHandle (Handle h)
{
    if (h == nullptr)
        return false;
    std::lock_guard<std::mutex> lock (registryLock());
    return registry().count (h) != 0;
}

// The record stays in the unique_ptr until it is registered, so it is freed if either the bytes or
// the registry entry cannot be allocated.
Handle newHandle (int64_t size)
{
    if (size < 0 || size > maximumHandleSize)
        return nullptr;
    try
    {
        auto h = std::make_unique<HandleRecord>();
        h->bytes->resize (size_t (size));
        registerHandle (h.get());
        return h.release();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

Handle newHandleFromBytes (const void* data, int64_t size)
{
    Handle h = newHandle (size);
    if (h != nullptr && size > 0)
        std::memcpy (h->bytes->data(), data, size_t (size));
    return h;
}

Status appendBytesToHandle (const void* data, int64_t size, Handle h)
{
    if (! isLiveHandle (h) || size < 0)
        return nilHandleErr;
    if (int64_t (h->bytes->size()) + size > maximumHandleSize)
        return memFullErr;
    try
    {
        auto* p = static_cast<const uint8_t*> (data);
        h->bytes->insert (h->bytes->end(), p, p + size);
        return noErr;
    }
    catch (const std::bad_alloc&)
    {
        return memFullErr;
    }
}

int64_t getHandleSize (Handle h)
{
    return isLiveHandle (h) ? int64_t (h->bytes->size()) : 0;
}

uint8_t* lockHandle (Handle h)
{
    if (! isLiveHandle (h))
        return nullptr;
    ++h->lockCount;
    return h->bytes->empty() ? nullptr : h->bytes->data();
}

void unlockHandle (Handle h)
{
    if (isLiveHandle (h) && h->lockCount > 0)
        --h->lockCount;
}

// Erasing under the lock decides who deletes: of two calls with the same handle only one finds it.
// Null is not in the registry and does nothing. Bytes shared with a movie live on through its own
// shared pointer.
void disposeHandle (Handle h)
{
    {
        std::lock_guard<std::mutex> lock (registryLock());
        if (registry().erase (h) == 0)
            return;
    }
    delete h;
}

// Copies the shared pointer while the registry is locked, so a disposal on another thread cannot
// delete the record between the check and the copy.
std::shared_ptr<const std::vector<uint8_t>> shareHandleBytes (Handle h)
{
    std::lock_guard<std::mutex> lock (registryLock());
    if (registry().count (h) == 0)
        return nullptr;
    return h->bytes;
}
} // namespace Movara
