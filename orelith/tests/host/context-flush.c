/* Contexts, frames and times as a host sees them: public headers, liborelith, plain C. */
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerFrame.h>
#include <Orelith/TNGeometry.h>
#include <Obrion/OBString.h>

#include <math.h>

#include "host-check.h"

/* The tolerance absorbs single-precision rounding in coordinates and in the rotation by a quarter
   turn. */
static int near(double a, double b)
{
    return fabs(a - b) < 1e-4;
}

static int rect_is(DRRect r, float x, float y, float w, float h)
{
    return near(r.origin.x, x) && near(r.origin.y, y) && near(r.size.width, w) && near(r.size.height, h);
}

/* The context argument is the address of the caller's int, so that variable must outlive the
   registration. */
static void count_commits(void *object, void *context, void *value)
{
    (void)object;
    (void)value;
    ++*(int *)context;
}

static void flush_without_changes(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNRenderContextRef render = TNXContextGetRenderContext(context);
    CHECK(render != NULL);
    TNXLayerRef root = TNXLayerCreate(NULL);
    TNXLayerSetBounds(root, DRRectMake(0, 0, 64, 64));
    TNXContextSetLayer(context, root);
    CHECK(TNXContextGetLayer(context) == root);
    CHECK(TNXLayerGetContext(root) == context);
    TNXContextFlush(context);
    /* The first flush commits the new root, so the flush observed below has no pending layer
       changes. */
    CHECK(TNXLayerHasBeenCommitted(root));

    int commits = 0;
    TNRenderNotificationAddObserver(0, render, count_commits, &commits);
    const uint32_t seed = TNRenderContextGetCommitSeed(render);
    TNXContextFlush(context);
    /* A flush with nothing changed still commits once: the observer runs one time and the seed
       goes up by exactly one. */
    CHECK(commits == 1);
    CHECK(TNRenderContextGetCommitSeed(render) == seed + 1);
    /* Removal repeats the four arguments of the registration, and comes before commits goes out of
       scope. */
    TNRenderNotificationRemoveObserver(0, render, count_commits, &commits);
    CHECK(TNXContextGetLastCommitTime(context) == 0);

    OBRelease(root);
    OBRelease(context);
}

/* Invalidating cuts the link in both directions and drops the render context. Setting a layer
   afterwards has no effect on either side, and a flush or a second invalidation must simply
   return. */
static void invalidated_context_ignores_its_root(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = TNXLayerCreate(NULL);
    TNXContextSetLayer(context, root);
    TNXContextInvalidate(context);
    CHECK(TNXContextGetLayer(context) == NULL);
    CHECK(TNXLayerGetContext(root) == NULL);
    CHECK(TNXContextGetRenderContext(context) == NULL);
    TNXContextSetLayer(context, root);
    CHECK(TNXContextGetLayer(context) == NULL);
    CHECK(TNXLayerGetContext(root) == NULL);
    TNXContextFlush(context);
    TNXContextInvalidate(context);
    OBRelease(root);
    OBRelease(context);
}

static void frames(void)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, 100, 50));
    TNXLayerSetPosition(layer, DRPointMake(10, 20));
    /* The position is the centre of the bounds here: 10 - 100 / 2 = -40 and 20 - 50 / 2 = -5. */
    CHECK(rect_is(TNXLayerGetFrame(layer), -40, -5, 100, 50));

    /* The negative width is normalised first: x = 10 with width -20 spans -10 to 10, so the width
       is 20 and the centre x is 0. The centre y is 10 + 30 / 2 = 25. */
    TNXLayerSetFrame(layer, DRRectMake(10, 10, -20, 30));
    CHECK(rect_is(TNXLayerGetBounds(layer), 0, 0, 20, 30));
    CHECK(near(TNXLayerGetPosition(layer).x, 0) && near(TNXLayerGetPosition(layer).y, 25));

    /* A rotated layer keeps non-negative bounds sizes. */
    TNXLayerSetTransform(layer, TNTransform3DMakeRotation((float)M_PI / 2, 0, 0, 1));
    TNXLayerSetFrame(layer, DRRectMake(0, 0, 40, 10));
    CHECK(TNXLayerGetBounds(layer).size.width >= 0 && TNXLayerGetBounds(layer).size.height >= 0);
    /* A quarter turn swaps the axes, so a frame 40 wide and 10 high needs bounds 10 wide and 40
       high. */
    CHECK(near(TNXLayerGetBounds(layer).size.width, 10) && near(TNXLayerGetBounds(layer).size.height, 40));
    OBRelease(layer);
}

static void flipped_and_sublayer_transform(void)
{
    TNXLayerRef parent = TNXLayerCreate(NULL);
    TNXLayerRef child = TNXLayerCreate(NULL);
    TNXLayerSetBounds(parent, DRRectMake(0, 0, 200, 200));
    TNXLayerSetBounds(child, DRRectMake(0, 0, 40, 20));
    TNXLayerSetPosition(child, DRPointMake(20, 10));
    TNXLayerInsertSublayer(parent, child, 0);

    /* The child, 40 x 20 and centred at (20, 10), has its corner on the parent's origin, so
       unflipped points convert unchanged. Flipping mirrors y within the height: 20 - 0 = 20. */
    DRPoint p = DRPointMake(0, 0);
    TNXLayerConvertPoint(child, parent, &p);
    CHECK(near(p.x, 0) && near(p.y, 0));
    TNXLayerSetGeometryFlipped(child, true);
    p = DRPointMake(0, 0);
    TNXLayerConvertPoint(child, parent, &p);
    CHECK(near(p.x, 0) && near(p.y, 20)) /* where the unflipped layer maps (0, 20) */;
    TNXLayerSetGeometryFlipped(child, false);

    TNXLayerSetSublayerTransform(parent, TNTransform3DMakeScale(2, 2, 1));
    TNTransform3D m;
    TNXLayerGetFrameTransform(&m, child);
    /* Scaled about the parent's centre (100, 100): (0, 0) of the child goes to (-100, -100). */
    DRPoint q = TN_DRPointApplyTransform(DRPointMake(0, 0), m);
    CHECK(near(q.x, -100) && near(q.y, -100));
    /* The frame leaves out the parent's sublayer transform, unlike the frame transform above, so
       it still follows from position and bounds alone. */
    CHECK(rect_is(TNXLayerGetFrame(child), 0, 0, 40, 20));
    OBRelease(parent);
    OBRelease(child);
}

static void points_between_trees(void)
{
    TNXLayerRef a = TNXLayerCreate(NULL);
    TNXLayerRef b = TNXLayerCreate(NULL);
    TNXLayerSetBounds(a, DRRectMake(0, 0, 10, 10));
    TNXLayerSetPosition(a, DRPointMake(100, 0));
    TNXLayerSetBounds(b, DRRectMake(0, 0, 10, 10));
    TNXLayerSetPosition(b, DRPointMake(0, 50));
    DRPoint p = DRPointMake(1, 2);
    /* The layers share no parent, so the point goes through the space above both roots. The corner
       of a is at (95, -5), giving (96, -3); the corner of b is at (-5, 45), giving (101, -48). */
    TNXLayerConvertPoint(a, b, &p);
    CHECK(near(p.x, 101) && near(p.y, -48));
    p = DRPointMake(1, 2);
    /* NULL stands for the space above the root, as source or as target. Here (1, 2) less the
       corner (95, -5) gives (-94, 7). */
    TNXLayerConvertPoint(NULL, a, &p);
    CHECK(near(p.x, -94) && near(p.y, 7));
    DRRect r = DRRectMake(0, 0, 2, 2);
    TNXLayerConvertRect(a, NULL, &r);
    CHECK(rect_is(r, 95, -5, 2, 2));
    OBRelease(a);
    OBRelease(b);
}

static void times(void)
{
    TNXLayerRef parent = TNXLayerCreate(NULL);
    TNXLayerRef child = TNXLayerCreate(NULL);
    TNXLayerInsertSublayer(parent, child, 0);

    TNXLayerSetDuration(child, 2);
    TNXLayerSetRepeatCount(child, 3);
    TNXLayerSetAutoreverses(child, true);
    /* Autoreversing makes one cycle 2 + 2 = 4 long, and three of them last 12. Time 5 is 1 into
       the second cycle, on its forward half, hence 1. */
    CHECK(near(TNXLayerConvertTime(parent, child, 5), 1));

    TNXLayerRef other = TNXLayerCreate(NULL);
    TNXLayerInsertSublayer(parent, other, 1);
    TNXLayerSetBeginTime(other, 1);
    TNXLayerSetSpeed(other, 2);
    TNXLayerSetTimeOffset(other, 0.5);
    /* Local time is (parent time - begin) * speed + offset: (2 - 1) * 2 + 0.5 = 2.5. The reverse
       conversion below undoes it: (2.5 - 0.5) / 2 + 1 = 2. */
    CHECK(near(TNXLayerConvertTime(parent, other, 2), 2.5));
    /* Before its begin time a layer without a backwards fill is not active, which is reported as
       exactly -1. */
    CHECK(TNXLayerConvertTime(parent, other, 0.5) == -1);
    CHECK(near(TNXLayerConvertTime(other, parent, 2.5), 2));
    CHECK(near(TNXLayerConvertTime(NULL, other, 2), 2.5)) /* from above the root */;
    TNXLayerSetFillMode(other, kTNXFillModeBackwards);
    /* Filling backwards holds the time at the begin: (1 - 1) * 2 + 0.5 = 0.5, where the same call
       gave -1 before. */
    CHECK(near(TNXLayerConvertTime(parent, other, 0.5), 0.5));

    OBRelease(parent);
    OBRelease(child);
    OBRelease(other);
}

/* Each case creates and releases its own objects, so none depends on what an earlier one left. */
int main(void)
{
    flush_without_changes();
    invalidated_context_ignores_its_root();
    frames();
    flipped_and_sublayer_transform();
    points_between_trees();
    times();
    return host_check_status();
}
