/* A host whose display callback leaves TNXContextFlush by longjmp, 3,000 times on one thread: more
   than the library's stack segments of one thread could be if each such flush kept its segment.
   A callback must return normally (the library's own state is left half-done otherwise); what this
   checks is that nothing is left broken for good: the segment of an abandoned flush is taken back
   by the next flush from the same place, so the address space stays bounded, and trees are still
   drawn afterwards, a deep one too. */
#define _GNU_SOURCE
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "host-check.h"

enum { kLeaves = 3000, kDeepTree = 50000 };

static jmp_buf escape;
static int drawn;

static void leaving_display(TNXLayerRef layer, DRContextRef context)
{
    (void)layer;
    (void)context;
    longjmp(escape, 1);
}

static void display(TNXLayerRef layer, DRContextRef context)
{
    (void)layer;
    (void)context;
    ++drawn;
}

/* A context showing a chain of depth layers below a root; the deepest has the display callback and
   needs display. */
static TNXContextRef scene(int depth, TNXLayerDisplayCallback callback, TNXLayerRef *root)
{
    TNXLayerRef below = TNXLayerCreate(NULL);
    TNXLayerSetBounds(below, DRRectMake(0, 0, 8, 8));
    TNXLayerSetDisplayCallback(below, callback);
    TNXLayerRef deepest = below;
    for (int i = 0; i < depth; ++i) {
        TNXLayerRef level = TNXLayerCreate(NULL);
        TNXLayerSetBounds(level, DRRectMake(0, 0, 8, 8));
        TNXLayerInsertSublayer(level, below, 0);
        OBRelease(below);
        below = level;
    }
    TNXContextRef context = TNXContextCreate(NULL);
    TNXContextSetLayer(context, below);
    TNXLayerSetNeedsDisplay(deepest, NULL);
    *root = below;
    return context;
}

/* One flush left by the callback; true when it was left so. */
__attribute__((noinline)) static int leave_one_flush(void)
{
    TNXLayerRef root;
    TNXContextRef context = scene(0, leaving_display, &root);
    volatile int left = 0;
    if (setjmp(escape) == 0)
        TNXContextFlush(context);
    else
        left = 1;
    OBRelease(context);
    OBRelease(root);
    return left;
}

/* The process's address space in kilobytes (VmSize), or -1. */
static long address_space_kb(void)
{
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "VmSize:", 7) == 0)
            sscanf(line + 7, "%ld", &kb);
    if (status)
        fclose(status);
    return kb;
}

static void check_drawn(int depth)
{
    drawn = 0;
    TNXLayerRef root;
    TNXContextRef context = scene(depth, display, &root);
    TNXContextFlush(context);
    CHECK(drawn == 1);
    if (drawn != 1)
        fprintf(stderr, "a tree of %d levels: the display callback ran %d times\n", depth, drawn);
    OBRelease(context);
    OBRelease(root);
}

#if defined(__SANITIZE_ADDRESS__)
#define HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_ASAN 1
#endif
#endif

int main(void)
{
#ifdef HOST_ASAN
    /* A longjmp across the library's switches leaves the sanitizer's view of the stacks wrong. */
    fprintf(stderr, "skipped under AddressSanitizer\n");
    return 77;
#endif
    check_drawn(0);
    const long before = address_space_kb();
    int left = 0;
    for (int i = 0; i < kLeaves; ++i)
        left += leave_one_flush();
    const long after = address_space_kb();
    CHECK(left == kLeaves);
    /* Each abandoned flush kept an 8 MB segment before: 23 GB for these. */
    CHECK(before > 0 && after - before < 256 * 1024);
    fprintf(stderr, "address space %ld KB before, %ld KB after %d flushes left by longjmp\n", before, after,
            left);
    check_drawn(0);
    check_drawn(kDeepTree);
    return host_check_status();
}
