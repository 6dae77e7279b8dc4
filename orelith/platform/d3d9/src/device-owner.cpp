// Turning away a thread that calls a device another thread holds.

#include "device-owner.h"

#include <chrono>
#include <cstdio>

namespace TN {
namespace D3D9 {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t steady_nanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void DeviceOwner::defer(DeferredRelease *object)
{
    DeferredRelease *head = _deferred.load(std::memory_order_relaxed);
    do
        object->_next_deferred = head;
    while (!_deferred.compare_exchange_weak(head, object, std::memory_order_release, std::memory_order_relaxed));
}

// The deletions nest in the calling thread's hold, and may defer nothing more: this thread holds
// the device. What another thread defers meanwhile is taken in the next round.
void DeviceOwner::release_deferred()
{
    while (DeferredRelease *object = _deferred.exchange(nullptr, std::memory_order_acquire)) {
        while (object) {
            DeferredRelease *next = object->_next_deferred;
            delete object;
            object = next;
        }
    }
}

// A host calling from two threads without taking turns may be refused thousands of times a second:
// one line a second says so, and how often it happened since the line before.
void DeviceOwner::refused()
{
    const int64_t now = steady_nanoseconds();
    int64_t last = _line_time.load(std::memory_order_relaxed);
    if ((last != 0 && now - last < kNanosecondsPerSecond) ||
        !_line_time.compare_exchange_strong(last, now, std::memory_order_relaxed)) {
        _unsaid.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    static const char kLine[] =
        "orelith-d3d9: the device is in use on another thread (a device is used by one thread at a time): "
        "the call does nothing";
    const unsigned long long unsaid = _unsaid.exchange(0, std::memory_order_relaxed);
    if (unsaid == 0) {
        std::fprintf(stderr, "%s\n", kLine);
        return;
    }
    // The refusals not written all came in the second after the line before, which is up to two
    // seconds back: the count is told as since that line, and the time it covers when longer.
    const char *plural = unsaid == 1 ? "" : "s";
    if (now - last < 2 * kNanosecondsPerSecond) {
        std::fprintf(stderr, "%s (repeated %llu time%s since the line before)\n", kLine, unsaid, plural);
        return;
    }
    const long long seconds = (now - last + kNanosecondsPerSecond - 1) / kNanosecondsPerSecond;
    std::fprintf(stderr, "%s (repeated %llu time%s in the last %lld seconds)\n", kLine, unsaid, plural, seconds);
}

} // namespace D3D9
} // namespace TN
