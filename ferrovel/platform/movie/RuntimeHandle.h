#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/movie/MovieRuntimeTypes.h"

namespace Movara
{
/** A relocatable block of bytes owned by its creator. Movies opened from a handle share its bytes,
    so disposing the handle while a movie still plays from it is safe. */
struct HandleRecord
{
    std::shared_ptr<std::vector<uint8_t>> bytes = std::make_shared<std::vector<uint8_t>>();
    int lockCount = 0;
};
using Handle = HandleRecord*;

Handle newHandle (int64_t size);
Handle newHandleFromBytes (const void* data, int64_t size);
Status appendBytesToHandle (const void* data, int64_t size, Handle h);
int64_t getHandleSize (Handle h);
/** Locks the handle and gives its bytes (null for an empty or unknown handle). */
uint8_t* lockHandle (Handle h);
void unlockHandle (Handle h);
void disposeHandle (Handle h);

/** True for a handle that this runtime made and has not yet disposed. Data references carry a handle
    as a plain pointer-sized value; it is checked here before it is used. */
bool isLiveHandle (Handle h);
/** The shared bytes of a live handle, or null. */
std::shared_ptr<const std::vector<uint8_t>> shareHandleBytes (Handle h);
} // namespace Movara
