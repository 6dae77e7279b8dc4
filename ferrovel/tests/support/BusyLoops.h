#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace FerrovelTest
{
/** Loops that keep cores busy while this object lives: threads of this process, so they run on the
    cores it may use, which a program it starts inherits. */
class BusyLoops
{
public:
    explicit BusyLoops (int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back ([this]
            {
                while (! stop.load (std::memory_order_relaxed))
                {
                }
            });
    }

    ~BusyLoops()
    {
        stop = true;
        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};
} // namespace FerrovelTest
