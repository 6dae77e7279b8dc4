#ifndef ORELITH_D3D9_DEVICE_OWNER_H
#define ORELITH_D3D9_DEVICE_OWNER_H

// Which thread may use a device now. A device is used by one thread at a time, and a second thread
// must be turned away before it asks EGL or the driver anything: with Mesa, asking EGL to make
// current a context that another thread is drawing with is itself unsafe (the driver can crash or
// hang), so the refusal cannot be left to EGL. Every call of the device and of its objects takes
// the owner first (enter), for the span of the call, or from BeginScene to EndScene; while one
// thread holds it, every other thread's call is refused at once: it does nothing, touches neither
// EGL nor the device's state, and fails. The refusal writes a line to the standard error stream,
// at most one a second, with the number of refusals since the line before. A refused thread is not
// queued: a thread that keeps calling may keep another out for as long as it calls.
//
// A scene is the one hold that outlives a call; its thread's end gives it back if the thread ends
// holding it (thread-end-release.h), so that a host thread ending inside a scene frees the device.
//
// Holds nest on the holding thread (a texture released inside a draw, calls inside a scene). An
// object's last Release on a thread turned away is not refused: the object is deleted by the holding
// thread when it gives the device back (DeferredRelease), so a renderer dropping textures while another
// thread draws loses nothing and leaks nothing.
//
// Cost: taking a free owner is one compare-and-swap and giving it back one store; a call on the
// thread holding it (inside a scene) compares the owner word with a thread-local token and counts.
//
// Threads: the owner word is atomic, and taking and giving it back order the device's state between
// the threads that take turns; the depth is touched only by the thread holding the owner.

#include "scoped-use.h"

#include <atomic>
#include <cstdint>

namespace TN {
namespace D3D9 {

// An object of the device's whose last reference was dropped while another thread held the device:
// it cannot be deleted then (its deletion touches the device's state), so the owner keeps it and
// deletes it on the thread that next gives the device back, before it does.
class DeferredRelease {
public:
    virtual ~DeferredRelease() = default;

private:
    friend class DeviceOwner;
    DeferredRelease *_next_deferred = nullptr;
};

class DeviceOwner {
public:
    // Takes the device for the calling thread, or nests in its hold there; false (and the line)
    // when another thread holds it.
    bool enter()
    {
        if (try_enter())
            return true;
        refused();
        return false;
    }
    // The same, without the line.
    bool try_enter()
    {
        const uint64_t me = thread_token();
        if (_holder.load(std::memory_order_relaxed) == me) {
            ++_depth;
            return true;
        }
        uint64_t none = 0;
        if (_holder.compare_exchange_strong(none, me, std::memory_order_acquire, std::memory_order_relaxed)) {
            _depth = 1;
            return true;
        }
        return false;
    }
    // Ends a hold that enter gave on the calling thread; the last one deletes what was deferred,
    // then frees the device.
    void leave()
    {
        if (_depth == 1 && __builtin_expect(_deferred.load(std::memory_order_relaxed) != nullptr, 0))
            release_deferred();
        if (--_depth == 0)
            _holder.store(0, std::memory_order_release);
    }
    // Keeps an object whose last reference went while another thread held the device, for that
    // thread (or the next holder) to delete. Any thread; the object is no one's any more.
    void defer(DeferredRelease *object);
    // Deletes what was deferred; the calling thread holds the device. The device's own end calls it
    // too, so that nothing deferred outlives the device.
    void release_deferred();
    // Whether the calling thread holds the device (asks nothing, reports nothing).
    bool held_here() const { return _holder.load(std::memory_order_relaxed) == thread_token(); }

    using Hold = ScopedUse<DeviceOwner>;

private:
    // Never 0; a thread's token is not reused by a later thread.
    static uint64_t thread_token()
    {
        if (__builtin_expect(t_token == 0, 0))
            t_token = next_token.fetch_add(1, std::memory_order_relaxed);
        return t_token;
    }
    void refused();

    std::atomic<uint64_t> _holder{0};    // token of the holding thread, 0 when free
    std::atomic<DeferredRelease *> _deferred{nullptr};  // a stack of objects to delete, linked through them
    uint32_t _depth = 0;                 // holds open on the holding thread
    std::atomic<int64_t> _line_time{0};  // steady-clock nanoseconds of the last refusal line, 0: none
    std::atomic<uint64_t> _unsaid{0};    // refusals since that line, not written

    static inline std::atomic<uint64_t> next_token{1};
    // Initial-exec: one load at every call, rather than a call into the dynamic linker.
    static inline thread_local uint64_t t_token __attribute__((tls_model("initial-exec"))) = 0;
};

} // namespace D3D9
} // namespace TN

#endif
