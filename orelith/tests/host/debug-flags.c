/* The debug flag word and counters as a host sees them, through the public header alone. */
#include <Orelith/TNDebug.h>

#include <stdio.h>
#include <stdlib.h>

static int failures;

static void expect(int condition, const char *what)
{
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    static const char *const switches[] = {
        "TN_COLOR_FLUSH", "TN_COLOR_COPY", "TN_COLOR_OPAQUE", "TN_COLOR_NO_WAIT", "TN_AUTO_FLUSH",
        "TN_PRINT_TREE", "TN_PRINT_OBJECTS", "TN_LOG_IMPLICIT_TRANSACTIONS", "TN_LOG_MEMORY_USAGE",
        "TN_LOG_IMAGE_COPIES", "TN_PRINT_PERF", "TN_DISABLE_OCCLUSION_CULLING", "TN_DISABLE_DIRTY_REGIONS",
        "TN_LOG_TRIPLE_BUFFERING", "TN_COLOR_SUBPIXEL", "TN_DISABLE_RENDER", "TN_ALWAYS_RENDER",
        "TN_COLOR_OFFSCREEN", "TN_COLOR_DETACHED"};
    size_t i;
    /* Start from a clean environment whatever the caller's shell holds. */
    for (i = 0; i < sizeof switches / sizeof switches[0]; ++i)
        unsetenv(switches[i]);

    TNSetDebugFlags(0, 0xffffffffu);
    /* A zero mask does not even read the environment: a switch set afterwards is still seen at the
       first real reading, and only then. */
    setenv("TN_COLOR_COPY", "1", 1);
    expect(TNGetDebugFlags() == 0x2, "a zero mask changes nothing, not even the first reading");
    unsetenv("TN_COLOR_COPY");
    setenv("TN_PRINT_PERF", "1", 1);
    expect(TNGetDebugFlags() == 0x2, "the environment is read once");
    TNSetDebugFlags(0x402, 0xffffffffu);
    expect(TNGetDebugFlags() == 0x402, "set under a mask");
    TNSetDebugFlags(0x400, 0);
    expect(TNGetDebugFlags() == 0x2, "clearing the performance bit leaves the others");
    TNSetDebugFlags(0xffffffffu, 0x12345);
    expect(TNGetDebugFlags() == 0x12345, "a full mask replaces the word");
    TNSetDebugFlags(0xffffffffu, 0);

    expect(TNGetTransactionCounter() == 0, "no transactions are counted");
    expect(TNGetFrameCounter() == 0, "no frames drawn");
    expect(TNGetCurrentImageBytes() == 0, "no image memory");
    expect(TNGetMaximumImageBytes() == 0, "no image memory peak");
    return failures ? 1 : 0;
}
