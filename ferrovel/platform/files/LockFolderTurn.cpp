#include "platform/files/LockFolderTurn.h"

#include <cerrno>
#include <chrono>
#include <sys/file.h>
#include <thread>

namespace
{
/** How often a waiting start tries again. The lock is tried without blocking: a blocking try could
    not be given up at the limit. */
constexpr auto retryInterval = std::chrono::milliseconds (10);

LockFolderTurn::State tryOnce (int descriptor)
{
    int result;

    do
        result = ::flock (descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    if (result == 0)
        return LockFolderTurn::State::held;

    return errno == EWOULDBLOCK ? LockFolderTurn::State::keptWaiting : LockFolderTurn::State::unsupported;
}
} // namespace

LockFolderTurn::LockFolderTurn (int folderDescriptor) : descriptor (folderDescriptor)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitLimitMs);

    while ((state = tryOnce (descriptor)) == State::keptWaiting && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (retryInterval);
}

LockFolderTurn::~LockFolderTurn()
{
    if (state == State::held)
        ::flock (descriptor, LOCK_UN);
}
