/*
 * Keeps the process's debug switches as bits of one atomic word. The first read, or the first
 * write with a nonzero mask, runs a one-time pass over the environment that sets a bit for each
 * variable holding a nonzero number. Later changes replace only the masked bits by
 * compare-and-swap, so the host's settings land on top of the environment's.
 */
#include "render/model/debug-flags.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>

namespace {

struct Switch {
    uint32_t bit;
    const char *variable;
};

const Switch switches[] = {
    {TN::kDebugColorFlush, "TN_COLOR_FLUSH"},
    {TN::kDebugColorCopy, "TN_COLOR_COPY"},
    {TN::kDebugColorOpaque, "TN_COLOR_OPAQUE"},
    {TN::kDebugColorNoWait, "TN_COLOR_NO_WAIT"},
    {TN::kDebugAutoFlush, "TN_AUTO_FLUSH"},
    {TN::kDebugPrintTree, "TN_PRINT_TREE"},
    {TN::kDebugPrintObjects, "TN_PRINT_OBJECTS"},
    {TN::kDebugLogImplicitTransactions, "TN_LOG_IMPLICIT_TRANSACTIONS"},
    {TN::kDebugLogMemoryUsage, "TN_LOG_MEMORY_USAGE"},
    {TN::kDebugLogImageCopies, "TN_LOG_IMAGE_COPIES"},
    {TN::kDebugPrintPerf, "TN_PRINT_PERF"},
    {TN::kDebugDisableOcclusionCulling, "TN_DISABLE_OCCLUSION_CULLING"},
    {TN::kDebugDisableDirtyRegions, "TN_DISABLE_DIRTY_REGIONS"},
    {TN::kDebugLogTripleBuffering, "TN_LOG_TRIPLE_BUFFERING"},
    {TN::kDebugColorSubpixel, "TN_COLOR_SUBPIXEL"},
    {TN::kDebugDisableRender, "TN_DISABLE_RENDER"},
    {TN::kDebugAlwaysRender, "TN_ALWAYS_RENDER"},
    {TN::kDebugColorOffscreen, "TN_COLOR_OFFSCREEN"},
    {TN::kDebugColorDetached, "TN_COLOR_DETACHED"},
};
static_assert(sizeof switches / sizeof switches[0] == 19, "nineteen switches");

std::atomic<uint32_t> debug_flags{0};
pthread_once_t debug_flags_read = PTHREAD_ONCE_INIT;

void read_environment()
{
    uint32_t flags = 0;
    for (const Switch &entry : switches) {
        const char *text = std::getenv(entry.variable);
        // Text that atoi reads as 0 leaves the switch off: "0", "" and "yes" do nothing, while "1"
        // and "-1" turn it on.
        if (text && std::atoi(text) != 0)
            flags |= entry.bit;
    }
    debug_flags.fetch_or(flags, std::memory_order_release);
}

} // namespace

// Once only (pthread_once rather than std::call_once, whose helper symbols would leak out of the
// library's export list), so that a host's TNSetDebugFlags is never undone by a late second reading.
void TNInitDebugFlags()
{
    pthread_once(&debug_flags_read, read_environment);
}

uint32_t TNGetDebugFlags(void)
{
    TNInitDebugFlags();
    return debug_flags.load(std::memory_order_acquire);
}

void TNSetDebugFlags(uint32_t mask, uint32_t value)
{
    // An empty mask changes nothing, so it returns before the environment is even read.
    if (mask == 0)
        return;
    TNInitDebugFlags();
    uint32_t flags = debug_flags.load(std::memory_order_relaxed);
    // A failed exchange reloads flags, so bits another thread has just changed outside the mask
    // survive the retry. With flags 0x5, mask 0x6 and value 0x2 the new word is 0x2 | 0x1 = 0x3.
    while (!debug_flags.compare_exchange_weak(flags, (value & mask) | (flags & ~mask),
                                              std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}
