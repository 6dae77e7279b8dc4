/* The per-frame walk as a host sees it: layer trees built through the object interface, flushed,
   evaluated by updates at fixed times; damage, next times and opaque regions read back. Public
   headers, liborelith and libdravia, plain C. */
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Orelith/TNGeometry.h>
#include <Dravia/DRColor.h>
#include <Dravia/DRRegion.h>
#include <Obrion/OBString.h>

#include <math.h>
#include <stdbool.h>
#include <stdint.h>

#include "host-check.h"

/* Bounds of every update below; they match the area of the root layer, so damage is not cut off
   inside the scene. */
static const DRRect kView = {{0, 0}, {400, 400}};

/* The scene owns a reference to context and one to root. The render context is obtained from
   context and is not released separately, so it must not be used after scene_free. */
struct Scene {
    TNXContextRef context;
    TNRenderContextRef render;
    TNXLayerRef root;
};

static struct Scene scene_new(void)
{
    struct Scene s;
    s.context = TNXContextCreate(NULL);
    s.render = TNXContextGetRenderContext(s.context);
    s.root = TNXLayerCreate(NULL);
    TNXLayerSetBounds(s.root, DRRectMake(0, 0, 400, 400));
    /* A position places the middle of the layer: 200 with a size of 400 covers 0 to 400. The root
       gets no background, so it adds no damage of its own. */
    TNXLayerSetPosition(s.root, DRPointMake(200, 200));
    TNXContextSetLayer(s.context, s.root);
    return s;
}

static void scene_free(struct Scene *s)
{
    OBRelease(s->root);
    /* The context is invalidated while the scene still holds its reference, which is given up only
       afterwards. */
    TNXContextInvalidate(s->context);
    OBRelease(s->context);
}

static TNXLayerRef add_box(TNXLayerRef parent, float x, float y, float w, float h, float alpha)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, w, h));
    /* Converts a corner into the middle that a position means: a box at (10, 20) of size 32 x 32
       is positioned at (26, 36). */
    TNXLayerSetPosition(layer, DRPointMake(x + w / 2, y + h / 2));
    DRColorRef color = DRColorCreateGenericRGB(1, 0, 0, alpha);
    TNXLayerSetBackgroundColor(layer, color);
    DRColorRelease(color);
    /* The current number of sublayers serves as the index, so the new box goes after the existing
       ones. The caller also gets a reference of its own and must release it. */
    TNXLayerInsertSublayer(parent, layer, (uint32_t)OBArrayGetCount(TNXLayerGetSublayers(parent)));
    return layer;
}

/* One update of the scene at time t: the damage as a region (the caller releases it) and the next time. */
static DRSRegionRef frame(struct Scene *s, double t, double *next)
{
    /* Changes made through the layer setters reach the render context by the flush; without it the
       update would evaluate the previous tree. */
    TNXContextFlush(s->context);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, t, NULL, 0, &kView);
    TNRenderContextLock(s->render);
    TNRenderUpdateAddContext(update, s->render);
    TNRenderContextUnlock(s->render);
    /* The shape and the next time are read before Finish, which ends the update; the region is a
       copy and outlives it. */
    DRSRegionRef region = TNRenderUpdateCopyRegion(update);
    if (next)
        *next = TNRenderUpdateGetNextTime(update);
    TNRenderUpdateFinish(update);
    return region;
}

static bool region_is_rects(DRSRegionRef region, const DRRect *rects, int count)
{
    /* Builds the union one rectangle at a time. Every step yields a new region, so the previous
       one is released. A count of 0 leaves the region empty, which is why callers may pass NULL
       for rects to mean no damage. */
    DRSRegionRef expected = DRSNewEmptyRegion();
    for (int i = 0; i < count; ++i) {
        DRSRegionRef more = DRSUnionRegionWithRect(expected, &rects[i]);
        DRSReleaseRegion(expected);
        expected = more;
    }
    const bool equal = region && DRSEqualRegions(region, expected);
    /* On a mismatch the bounds of the actual region are printed to help find the cause; a null
       region fails without printing. */
    if (!equal && region) {
        DRRect b;
        DRSGetRegionBounds(region, &b);
        fprintf(stderr, "  region bounds %g %g %g %g\n", b.origin.x, b.origin.y, b.size.width, b.size.height);
    }
    DRSReleaseRegion(expected);
    return equal;
}

static bool frame_damages(struct Scene *s, double t, const DRRect *rects, int count)
{
    DRSRegionRef region = frame(s, t, NULL);
    const bool result = region_is_rects(region, rects, count);
    DRSReleaseRegion(region);
    return result;
}

static void moved_layer_damages_its_old_and_new_area(void)
{
    struct Scene s = scene_new();
    TNXLayerRef box = add_box(s.root, 10, 20, 32, 32, 1);
    const DRRect first[] = {{{10, 20}, {32, 32}}};
    CHECK(frame_damages(&s, 0, first, 1));
    CHECK(frame_damages(&s, 1, NULL, 0)); /* idle */
    /* The position is the middle, so (216, 116) puts the corner of the 32 x 32 box at (200, 100). */
    TNXLayerSetPosition(box, DRPointMake(200 + 16, 100 + 16));
    const DRRect moved[] = {{{10, 20}, {32, 32}}, {{200, 100}, {32, 32}}};
    /* The old area must be redrawn to uncover what lies beneath, the new one to show the box. The
       two are compared as a region, so the space between them must not be included. */
    CHECK(frame_damages(&s, 2, moved, 2));
    CHECK(frame_damages(&s, 3, NULL, 0));
    OBRelease(box);
    scene_free(&s);
}

static void layer_beginning_later(void)
{
    struct Scene s = scene_new();
    TNXLayerRef box = add_box(s.root, 50, 50, 20, 20, 1);
    TNXLayerSetBeginTime(box, 5);
    double next = 0;
    /* At time 4 the box has not begun: no damage, but the next time must be 5 so that a host knows
       when to come back. */
    DRSRegionRef region = frame(&s, 4, &next);
    CHECK(region_is_rects(region, NULL, 0));
    CHECK(fabs(next - 5) < 1e-9);
    DRSReleaseRegion(region);
    const DRRect area[] = {{{50, 50}, {20, 20}}};
    region = frame(&s, 6, &next);
    CHECK(region_is_rects(region, area, 1));
    /* Once the box has begun nothing else is scheduled, so the next time falls back to HUGE_VAL. */
    CHECK(next == HUGE_VAL);
    DRSReleaseRegion(region);
    OBRelease(box);
    scene_free(&s);
}

static DRSRegionRef opaque_region_of(struct Scene *s)
{
    TNRenderContextLock(s->render);
    /* The copy is taken under the context's lock. It may be NULL, which means that no opaque area
       was found, and a caller must test for that before releasing it. */
    DRSRegionRef region = TNRenderContextCopyOpaqueRegion(s->render);
    TNRenderContextUnlock(s->render);
    return region;
}

static void opaque_areas(void)
{
    struct {
        const char *name;
        float angle, opacity, radius;
        bool opaque;
        DRRect expected;
    } cases[] = {
        {"square", 0, 1, 0, true, {{100, 100}, {40, 20}}},
        {"a quarter turn keeps it", (float)M_PI / 2, 1, 0, true, {{110, 90}, {20, 40}}},
        {"45 degrees has none", (float)M_PI / 4, 1, 0, false, {{0, 0}, {0, 0}}},
        {"opacity 0.999 has none", 0, 0.999f, 0, false, {{0, 0}, {0, 0}}},
        {"a corner radius insets it", 0, 1, 4, true, {{104, 104}, {32, 12}}},
    };
    /* The box spans 100 to 140 by 100 to 120 and turns about its middle (120, 110). A quarter turn
       swaps the sides to 20 x 40 around that point, so the corner becomes (110, 90). A radius of 4
       takes 4 off every side, leaving (104, 104) and 32 x 12. */
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        struct Scene s = scene_new();
        TNXLayerRef box = add_box(s.root, 100, 100, 40, 20, 1);
        TNXLayerSetTransform(box, TNTransform3DMakeRotation(cases[i].angle, 0, 0, 1));
        TNXLayerSetOpacity(box, cases[i].opacity);
        TNXLayerSetCornerRadius(box, cases[i].radius);
        /* Run for its effect on the context: the opaque region is read back after an update has
           walked the tree. The damage is not needed and is released at once. */
        DRSReleaseRegion(frame(&s, 0, NULL));
        DRSRegionRef opaque = opaque_region_of(&s);
        if (cases[i].opaque) {
            /* The comparison is made once to name the failing case and again inside CHECK, so a
               failure prints the region bounds twice. */
            if (!region_is_rects(opaque, &cases[i].expected, 1))
                fprintf(stderr, "case: %s\n", cases[i].name);
            CHECK(region_is_rects(opaque, &cases[i].expected, 1));
        } else {
            if (opaque)
                fprintf(stderr, "case: %s\n", cases[i].name);
            CHECK(opaque == NULL);
        }
        if (opaque)
            DRSReleaseRegion(opaque);
        OBRelease(box);
        scene_free(&s);
    }
}

/* An opaque context in front hides the one behind: the back one's root is not drawn. */
static void front_context_hides_the_back_one(void)
{
    struct Scene front = scene_new(), back = scene_new();
    TNXLayerRef cover = add_box(front.root, 0, 0, 400, 400, 1);
    TNXLayerRef behind = add_box(back.root, 10, 10, 20, 20, 1);
    TNXContextFlush(front.context);
    TNXContextFlush(back.context);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &kView);
    /* Contexts are added from front to back within one update. The cover has to be walked first so
       that its opaque area is known when the back context is added. */
    TNRenderUpdateAddContext(update, front.render);
    TNRenderUpdateAddContext(update, back.render);
    DRSRegionRef opaque = opaque_region_of(&front);
    const DRRect all[] = {{{0, 0}, {400, 400}}};
    CHECK(region_is_rects(opaque, all, 1));
    DRSReleaseRegion(opaque);
    TNRenderUpdateFinish(update);
    /* The point (15, 15) lies inside the box, which spans 10 to 30, so a miss shows that the back
       tree was left out of the update. */
    CHECK(TNRenderContextHitTest(back.render, 15, 15, 1) == NULL);
    /* Seen alone, the back context draws its box. */
    update = TNRenderUpdateBegin(NULL, 0, 1, NULL, 0, &kView);
    TNRenderUpdateAddContext(update, back.render);
    TNRenderUpdateFinish(update);
    CHECK(TNRenderContextHitTest(back.render, 15, 15, 1) != NULL);
    OBRelease(cover);
    OBRelease(behind);
    scene_free(&front);
    scene_free(&back);
}

static void shadow_grows_the_damage(void)
{
    struct Scene s = scene_new();
    TNXLayerRef box = add_box(s.root, 100, 100, 20, 20, 1);
    TNXLayerSetShadowOpacity(box, 1);
    TNXLayerSetShadowRadius(box, 4);
    TNXLayerSetShadowOffset(box, DRSizeMake(0, -3));
    /* The rectangle united with a copy grown by 10 on every side and moved by (0, -3). */
    const DRRect grown[] = {{{90, 87}, {40, 40}}, {{100, 100}, {20, 20}}};
    /* Growing 100 to 120 by 10 gives 90 to 130, and the offset moves the vertical range to 87 to
       127. The box lies wholly within that, so the union equals the grown rectangle. */
    CHECK(frame_damages(&s, 0, grown, 2));
    OBRelease(box);
    scene_free(&s);
}

static void back_facing_layer_is_culled(void)
{
    struct Scene s = scene_new();
    TNXLayerRef box = add_box(s.root, 100, 100, 20, 20, 1);
    /* A half turn about the vertical axis shows the back of the box. It turns about its own
       middle, so it still covers the same square, and what decides whether it is drawn is the
       double-sided flag. */
    TNXLayerSetTransform(box, TNTransform3DMakeRotation((float)M_PI, 0, 1, 0));
    TNXLayerSetDoubleSided(box, false);
    CHECK(frame_damages(&s, 0, NULL, 0));
    CHECK(TNRenderContextHitTest(s.render, 110, 110, 1) == NULL);
    TNXLayerSetDoubleSided(box, true);
    const DRRect area[] = {{{100, 100}, {20, 20}}};
    /* Making the layer double-sided brings it back without any move, so its whole area counts as
       damage. */
    CHECK(frame_damages(&s, 1, area, 1));
    OBRelease(box);
    scene_free(&s);
}

static void geometry_seed_names_the_last_stale_update(void)
{
    struct Scene s = scene_new();
    TNXLayerRef box = add_box(s.root, 0, 0, 10, 10, 1);
    TNXContextFlush(s.context);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &kView);
    TNRenderUpdateAddContext(update, s.render);
    /* The seed is read before Finish, while the update still exists, and is kept for both
       comparisons. */
    const uint32_t seed = TNRenderUpdateGetSeed(update);
    TNRenderUpdateFinish(update);
    CHECK(TNRenderContextGetGeometrySeed(s.render) == seed);
    update = TNRenderUpdateBegin(NULL, 0, 1, NULL, 0, &kView);
    TNRenderUpdateAddContext(update, s.render);
    TNRenderUpdateFinish(update);
    /* The second update has a seed of its own, so finding the first one here shows that a walk
       over unchanged layers leaves the stored seed alone. */
    CHECK(TNRenderContextGetGeometrySeed(s.render) == seed); /* nothing was stale */
    OBRelease(box);
    scene_free(&s);
}

int main(void)
{
    moved_layer_damages_its_old_and_new_area();
    layer_beginning_later();
    opaque_areas();
    front_context_hides_the_back_one();
    shadow_grows_the_damage();
    back_facing_layer_is_culled();
    geometry_seed_names_the_last_stale_update();
    return host_check_status();
}
