#pragma once

// What the idle checks count: how often each thread of this process has gone to sleep (each
// sleep ends in a wake-up, however loaded the machine is) and the CPU time it has used, as the
// kernel keeps them; and the message loop run as the application runs it, waiting for events
// without polling.

#include <JuceHeader.h>

#include <atomic>
#include <map>
#include <thread>

namespace juce
{
// The toolkit's own wait for the next event, which its application loop uses (not in its headers).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace FerrovelTest
{
/** One thread's counters: its name, voluntary and involuntary context switches, CPU nanoseconds. */
struct ThreadCounters
{
    String name;
    int64 sleeps = 0, preemptions = 0, cpuNanoseconds = 0;
};

/** The counters of every thread of this process, by thread id. */
inline std::map<String, ThreadCounters> threadCounters()
{
    std::map<String, ThreadCounters> threads;
    for (const auto& entry : RangedDirectoryIterator (File ("/proc/self/task"), false, "*", File::findDirectories))
    {
        const auto task = entry.getFile();
        ThreadCounters counters;
        counters.name = task.getChildFile ("comm").loadFileAsString().trim();
        for (const auto& line : StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
        {
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            if (line.startsWith ("voluntary_ctxt_switches:"))
                counters.sleeps = value;
            else if (line.startsWith ("nonvoluntary_ctxt_switches:"))
                counters.preemptions = value;
        }
        counters.cpuNanoseconds = task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
        threads[task.getFileName()] = counters;
    }
    return threads;
}

/** The id of the calling thread, as /proc/self/task names it. */
inline String currentThreadId()
{
    return File ("/proc/thread-self").getLinkedTarget().getFileName();
}

/** Runs the message loop for the given time as the application's loop runs it: each wait for the
    next event sleeps until one comes, so the loop itself adds one wake-up, the message that ends it. */
inline void runApplicationLoop (int milliseconds)
{
    std::atomic<bool> ended { false };
    std::thread watcher ([&ended, milliseconds]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
        MessageManager::callAsync ([&ended] { ended = true; });
    });
    while (! ended)
        juce::dispatchNextMessageOnSystemQueue (false);
    watcher.join();
}
} // namespace FerrovelTest
