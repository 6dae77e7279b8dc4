/*
 * Keeps process-wide render statistics and logs them on request. Counters and image byte totals
 * are separate atomics that can be read without a lock, while the areas and bytes of drawn frames
 * add up under a spin lock until TNPrintPerf reports and clears them. Relaxed order suffices
 * because no other data is published through the counters.
 */
#include "render/model/debug-counters.h"
#include "render/model/debug-flags.h"

#include "x-log.h"
#include "x-thread.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int32_t> transaction_counter{0};
std::atomic<int32_t> frame_counter{0};
std::atomic<uint32_t> current_image_bytes{0};
std::atomic<uint32_t> maximum_image_bytes{0};

// The performance totals since the last line, guarded by their own lock word.
struct Performance {
    double area;
    double drawn;
    double uploaded;
    double last_time;
    int32_t last_transactions;
    int32_t last_frames;
};
Performance performance;
x_spin_lock_t performance_lock = 0;

} // namespace

int32_t TNGetTransactionCounter(void)
{
    return transaction_counter.load(std::memory_order_relaxed);
}

int32_t TNGetFrameCounter(void)
{
    return frame_counter.load(std::memory_order_relaxed);
}

uint32_t TNGetCurrentImageBytes(void)
{
    return current_image_bytes.load(std::memory_order_relaxed);
}

uint32_t TNGetMaximumImageBytes(void)
{
    return maximum_image_bytes.load(std::memory_order_relaxed);
}

void TN::image_bytes_add(uint32_t bytes)
{
    // fetch_add returns the value from before the addition, so bytes is added again to get this
    // thread's new total.
    const uint32_t current = current_image_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    uint32_t maximum = maximum_image_bytes.load(std::memory_order_relaxed);
    // A failed exchange reloads maximum, so the loop ends once another thread has stored a peak at
    // least as high.
    while (current > maximum &&
           !maximum_image_bytes.compare_exchange_weak(maximum, current, std::memory_order_relaxed)) {
    }
}

void TN::image_bytes_remove(uint32_t bytes)
{
    current_image_bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

void TN::perf_add_frame(double area_pixels, double drawn_pixels, double uploaded_bytes)
{
    frame_counter.fetch_add(1, std::memory_order_relaxed);
    X::SpinLockGuard guard(&performance_lock);
    performance.area += area_pixels;
    performance.drawn += drawn_pixels;
    performance.uploaded += uploaded_bytes;
}

void TNPrintPerf(double time)
{
    if (!(TNGetDebugFlags() & TN::kDebugPrintPerf))
        return;
    X::SpinLockGuard guard(&performance_lock);
    Performance &p = performance;
    // A last_time of 0 means no interval has begun; the first call with the flag set only starts
    // one.
    if (!(p.last_time > 0)) {
        p.last_time = time;
        return;
    }
    // Lines are more than one second apart, and a time that is not a number prints nothing.
    if (!(time > p.last_time + 1))
        return;
    const int32_t transactions = TNGetTransactionCounter();
    const int32_t frames = TNGetFrameCounter();
    // One x_log call, so that lines from several threads never interleave.
    char line[256];
    int used = std::snprintf(line, sizeof line, "%d transactions", transactions - p.last_transactions);
    auto append = [&](const char *format, auto... values) {
        // snprintf returns the length it wanted, so used can pass the buffer's end; the test then
        // drops further parts and keeps the size from wrapping.
        if (used >= 0 && size_t(used) < sizeof line)
            used += std::snprintf(line + used, sizeof line - size_t(used), format, values...);
    };
    if (frames != p.last_frames)
        append("; %d frames", frames - p.last_frames);
    if (p.area != 0)
        append("; %.3g MP area", p.area * 1e-6);
    // With 2e6 pixels of area and 3e6 drawn this adds "3 MP drawn (1.5 overdraw)".
    if (p.drawn != 0)
        append("; %.3g MP drawn (%.3g overdraw)", p.drawn * 1e-6, p.drawn / p.area);   // "inf" without area
    if (p.uploaded != 0)
        append("; %.3g MB uploaded", p.uploaded * 1e-6);
    x_log("%s\n", line);
    // Totals restart at zero, whereas the counters run on and are remembered so that the next line
    // can show differences.
    p.last_time = time;
    p.area = p.drawn = p.uploaded = 0;
    p.last_transactions = transactions;
    p.last_frames = frames;
}
