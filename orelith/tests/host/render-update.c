/* Render updates as a host drives them: public headers, liborelith and libdravia, plain C. This
   program begins the process's first updates, so their seeds are 1, 2, ... */
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderUpdate.h>
#include <Dravia/DRRegion.h>

#include <math.h>
#include <stdbool.h>
#include <stdint.h>

#include "host-check.h"

/* Exact float comparison works because the expected values are small whole numbers, which a float
   holds without rounding. */
static bool rect_is(DRRect r, float x, float y, float w, float h)
{
    return r.origin.x == x && r.origin.y == y && r.size.width == w && r.size.height == h;
}

/* The update shape through CopyRegion: empty, or exactly the rectangle (x, y, w, h). */
static bool shape_is(TNRenderUpdateRef update, float x, float y, float w, float h)
{
    DRSRegionRef region = TNRenderUpdateCopyRegion(update);
    bool result;
    /* An empty shape is tested by asking the region itself, so no region is built from a rectangle
       without area. A null copy counts as a failure in both branches. */
    if (w == 0 || h == 0) {
        result = region && DRSRegionIsEmpty(region);
    } else {
        DRRect r = {{x, y}, {w, h}};
        DRSRegionRef expected = DRSNewRegionWithRect(&r);
        result = region && DRSEqualRegions(region, expected);
        DRSReleaseRegion(expected);
    }
    DRSReleaseRegion(region);
    return result;
}

static void record_and_seeds(void)
{
    int stamp = 0;
    DRRect bounds = {{0.5f, 0.5f}, {10, 10}};
    TNRenderUpdateRef first = TNRenderUpdateBegin(NULL, 0, 2.5, &stamp, 0, &bounds);
    /* The second update begins while the first is still open, so the two records must keep their
       own seed, time and stamp. */
    TNRenderUpdateRef second = TNRenderUpdateBegin(NULL, 0, 3.0, NULL, 0, NULL);
    CHECK(first != NULL && second != NULL);
    CHECK(TNRenderUpdateGetSeed(first) == 1);
    CHECK(TNRenderUpdateGetSeed(second) == 2);
    /* The bounds are rounded outwards to whole pixels: 0.5 to 10.5 on each axis becomes 0 to 11,
       hence a size of 11 and not 10. */
    CHECK(rect_is(TNRenderUpdateGetBounds(first), 0, 0, 11, 11));
    CHECK(TNRenderUpdateGetTime(first) == 2.5);
    /* The stamp comes back as the same address that was passed to Begin, not as a copy elsewhere. */
    CHECK(TNRenderUpdateGetTimeStamp(first) == &stamp);
    CHECK(TNRenderUpdateGetTimeStamp(second) == NULL);
    /* HUGE_VAL stands for no further time wanted: no context has been added that could ask for an
       earlier one. */
    CHECK(TNRenderUpdateGetNextTime(first) == HUGE_VAL);
    CHECK(shape_is(first, 0, 0, 0, 0));
    /* No bounds: the empty rectangle. */
    DRRect none = TNRenderUpdateGetBounds(second);
    CHECK(none.size.width == 0 && none.size.height == 0);
    TNRenderUpdateFinish(second);
    TNRenderUpdateFinish(first);
    TNRenderUpdateFinish(NULL);
}

static void rects_and_regions(void)
{
    DRRect bounds = {{0, 0}, {100, 100}};
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &bounds);
    DRRect small = {{0.2f, 0.2f}, {1.6f, 1.6f}};
    TNRenderUpdateAddRect(update, &small);
    /* Damage rounds outwards as well: 0.2 to 1.8 becomes 0 to 2 on both axes. */
    CHECK(shape_is(update, 0, 0, 2, 2));
    DRRect empty = {{5, 5}, {0, 0}};
    /* Setting replaces the shape, so a rectangle without area clears the 2 x 2 damage added
       before. */
    TNRenderUpdateSetRect(update, &empty);
    CHECK(shape_is(update, 0, 0, 0, 0));

    DRRect r = {{5, 6}, {10, 20}};
    DRSRegionRef region = DRSNewRegionWithRect(&r);
    TNRenderUpdateSetRegion(update, region);
    CHECK(shape_is(update, 5, 6, 10, 20));
    /* The copy belongs to the caller and is released separately; region itself stays alive because
       it is added again further down. */
    DRSRegionRef copy = TNRenderUpdateCopyRegion(update);
    CHECK(DRSEqualRegions(copy, region));
    DRSReleaseRegion(copy);

    /* A null region changes nothing; an empty one empties the shape only when set. */
    TNRenderUpdateAddRegion(update, NULL);
    TNRenderUpdateSetRegion(update, NULL);
    CHECK(shape_is(update, 5, 6, 10, 20));
    DRSRegionRef nothing = DRSNewEmptyRegion();
    TNRenderUpdateAddRegion(update, nothing);
    CHECK(shape_is(update, 5, 6, 10, 20));
    TNRenderUpdateSetRegion(update, nothing);
    CHECK(shape_is(update, 0, 0, 0, 0));
    TNRenderUpdateAddRegion(update, region);
    CHECK(shape_is(update, 5, 6, 10, 20));
    /* Data that is no band list converts to nothing and is ignored. */
    int32_t garbage[3] = {7, 1, 2};
    DRSRegionRef malformed = DRSNewRegionWithData(garbage, sizeof garbage);
    /* The region constructor may refuse such data and return NULL, in which case there is nothing
       to pass on and these checks are skipped. If it does return a region, both calls must leave
       the previous shape standing. */
    if (malformed) {
        TNRenderUpdateSetRegion(update, malformed);
        TNRenderUpdateAddRegion(update, malformed);
        CHECK(shape_is(update, 5, 6, 10, 20));
        DRSReleaseRegion(malformed);
    }
    DRSReleaseRegion(nothing);
    DRSReleaseRegion(region);
    TNRenderUpdateFinish(update);
}

static void context_without_root_gives_its_damage(void)
{
    TNRenderContextRef context = TNRenderContextNew(NULL);
    DRRect rect = {{1.5f, 1.5f}, {2, 2}};
    /* The damage is recorded before any update exists; it waits in the context until an update
       takes the context in. */
    TNRenderContextInvalidateRect(context, &rect);
    DRRect bounds = {{0, 0}, {50, 50}};
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &bounds);
    TNRenderContextLock(context);
    TNRenderUpdateAddContext(update, context);
    TNRenderContextUnlock(context);
    /* 1.5 to 3.5 rounds outwards to 1 to 4, which gives origin 1 and size 3. */
    CHECK(shape_is(update, 1, 1, 3, 3));
    CHECK(TNRenderUpdateGetNextTime(update) == HUGE_VAL);
    TNRenderUpdateFinish(update);

    /* The damage was consumed. */
    update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &bounds);
    TNRenderUpdateAddContext(update, context);
    CHECK(shape_is(update, 0, 0, 0, 0));
    /* With no root there is no layer to hit, even at a point inside the area damaged before. */
    CHECK(TNRenderContextHitTest(context, 1, 1, 0) == NULL);
    TNRenderUpdateFinish(update);
    TNRenderContextDestroy(context);
}

static void caller_buffers(void)
{
    DRRect bounds = {{0, 0}, {10, 10}};
    char tiny[8];
    /* Eight bytes cannot hold the time and bounds an update must give back, so Begin has to find
       storage elsewhere and still return an update that works. */
    TNRenderUpdateRef update = TNRenderUpdateBegin(tiny, sizeof tiny, 0, NULL, 0, &bounds);
    CHECK(update != NULL);
    TNRenderUpdateAddRect(update, &bounds);
    CHECK(shape_is(update, 0, 0, 10, 10));
    TNRenderUpdateFinish(update);

    /* A char array has no alignment of its own, so it is forced to 16 bytes for the records that
       may be placed in it. The update may live in this array and therefore has to be finished
       before the function returns. */
    _Alignas(16) char stack[2048];
    update = TNRenderUpdateBegin(stack, sizeof stack, 0, NULL, 0, &bounds);
    CHECK(update != NULL);
    TNRenderContextRef context = TNRenderContextNew(NULL);
    TNRenderUpdateAddContext(update, context);
    /* The update is finished before the context it took in is destroyed. */
    TNRenderUpdateFinish(update);
    TNRenderContextDestroy(context);
}

int main(void)
{
    /* Has to stay the first call: it expects seeds 1 and 2, and any update begun earlier in the
       process would shift them. */
    record_and_seeds();
    rects_and_regions();
    context_without_root_gives_its_damage();
    caller_buffers();
    return host_check_status();
}
