/* A backtrace taken in a host's callback that the library runs on its own stack segment walks back
   onto the host's stack: the host's call of the flush and main appear, for a display callback at
   the top of a tree and at the bottom of one 100,000 levels deep (whose walk crosses several
   segments). With a depth as argument it does that one case alone (for a debugger's backtrace). */
#define _GNU_SOURCE
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>

#include <execinfo.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "host-check.h"

enum { kMostFrames = 1 << 20, kOutermostFrames = 16 };

static void *frames[kMostFrames];
static uintptr_t main_stack_low, main_stack_high;

struct Seen {
    int called, on_main_stack, call_site, main;
};
static struct Seen seen;

static void display(TNXLayerRef layer, DRContextRef context)
{
    (void)layer;
    (void)context;
    const uintptr_t here = (uintptr_t)__builtin_frame_address(0);
    ++seen.called;
    seen.on_main_stack = here >= main_stack_low && here < main_stack_high;
    const int count = backtrace(frames, kMostFrames);
    const int first = count > kOutermostFrames ? count - kOutermostFrames : 0;
    char **names = backtrace_symbols(frames + first, count - first);
    for (int i = 0; names && i < count - first; ++i) {
        seen.call_site |= strstr(names[i], "(host_flush+") != NULL;
        seen.main |= strstr(names[i], "(main+") != NULL;
    }
    if (!seen.main)
        for (int i = 0; names && i < count - first; ++i)
            fprintf(stderr, "  outermost frame %d of %d: %s\n", first + i, count, names[i]);
    free(names);
}

/* The host's own call site (exported, so that backtrace_symbols names it; not a tail call). */
volatile int flushes;
__attribute__((noinline)) void host_flush(TNXContextRef context)
{
    TNXContextFlush(context);
    ++flushes;
}

/* A chain of depth layers below a root; the deepest draws itself. */
static TNXLayerRef chain(int depth, TNXLayerRef *deepest)
{
    TNXLayerRef below = TNXLayerCreate(NULL);
    TNXLayerSetBounds(below, DRRectMake(0, 0, 8, 8));
    TNXLayerSetDisplayCallback(below, display);
    *deepest = below;
    for (int i = 0; i < depth; ++i) {
        TNXLayerRef level = TNXLayerCreate(NULL);
        TNXLayerSetBounds(level, DRRectMake(0, 0, 8, 8));
        TNXLayerInsertSublayer(level, below, 0);
        OBRelease(below);
        below = level;
    }
    return below;
}

static void check_depth(int depth)
{
    memset(&seen, 0, sizeof seen);
    TNXLayerRef deepest;
    TNXLayerRef root = chain(depth, &deepest);
    TNXContextRef context = TNXContextCreate(NULL);
    TNXContextSetLayer(context, root);
    TNXLayerSetNeedsDisplay(deepest, NULL);
    host_flush(context);
    CHECK(seen.called == 1);
    CHECK(!seen.on_main_stack);
    CHECK(seen.call_site);
    CHECK(seen.main);
    if (!seen.call_site || !seen.main)
        fprintf(stderr, "depth %d: the backtrace did not reach the host's frames\n", depth);
    OBRelease(context);
    OBRelease(root);
}

int main(int argc, char **argv)
{
    pthread_attr_t attr;
    void *low;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    main_stack_low = (uintptr_t)low;
    main_stack_high = (uintptr_t)low + size;

    if (argc > 1) {
        check_depth(atoi(argv[1]));
    } else {
        check_depth(0);
        check_depth(100000);
    }
    return host_check_status();
}
