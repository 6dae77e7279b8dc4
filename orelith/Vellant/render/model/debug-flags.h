#ifndef ORELITH_RENDER_MODEL_DEBUG_FLAGS_H
#define ORELITH_RENDER_MODEL_DEBUG_FLAGS_H

#include <Orelith/TNDebug.h>

#include <cstdint>

// The bits of the debug flag word, one per environment switch.
namespace TN {
enum DebugFlag : uint32_t {
    kDebugColorFlush = 0x1,
    kDebugColorCopy = 0x2,
    kDebugColorOpaque = 0x4,
    kDebugColorNoWait = 0x8,
    kDebugAutoFlush = 0x10,
    kDebugPrintTree = 0x20,
    kDebugPrintObjects = 0x40,
    kDebugLogImplicitTransactions = 0x80,
    kDebugLogMemoryUsage = 0x100,
    kDebugLogImageCopies = 0x200,
    kDebugPrintPerf = 0x400,
    kDebugDisableOcclusionCulling = 0x800,
    kDebugDisableDirtyRegions = 0x1000,
    kDebugLogTripleBuffering = 0x2000,
    kDebugColorSubpixel = 0x4000,
    kDebugDisableRender = 0x8000,
    kDebugAlwaysRender = 0x10000,
    kDebugColorOffscreen = 0x20000,
    kDebugColorDetached = 0x40000,
};
} // namespace TN

// Reads the environment switches into the flag word, exactly once per process. Readers inside
// the library call TNGetDebugFlags, which does this first.
void TNInitDebugFlags();

#endif
