// A one-way gate between two threads of a test: one side waits until the other has reached a step,
// never for a time, so no test depends on the machine's speed.
#pragma once

#include <condition_variable>
#include <mutex>

namespace TestLatch
{

struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Opens the gate for good; any thread may call it, once or more.
    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        open = true;
        changed.notify_all();
    }
    // Returns once the gate is open.
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
};

} // namespace TestLatch
