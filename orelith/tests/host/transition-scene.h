/* The scene the transition host programs share: a 40 x 20 root holding a 20 x 20 box at x 10 to 30,
   red before the transition and green after it, rendered by the software renderer into `frame`.
   Plain C, as a host would write it. */
#pragma once

#include <Orelith/TNRender.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <stdint.h>
#include <string.h>

#include "host-check.h"

enum { kWidth = 40, kHeight = 20 };

static uint32_t frame[kWidth * kHeight];

struct transition_scene {
    TNXContextRef context;
    TNXLayerRef root;
    TNXLayerRef box;
    TNRenderOGLRef renderer;
};

/* Renders the scene at time `t` into a cleared `frame`. */
static void render_at(const struct transition_scene *scene, double t)
{
    DRRect view = {{0, 0}, {kWidth, kHeight}};
    memset(frame, 0, sizeof frame);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, t, NULL, 0, &view);
    TNRenderUpdateSetRect(update, &view);
    TNRenderContextRef render_context = TNXContextGetRenderContext(scene->context);
    TNRenderContextLock(render_context);
    TNRenderUpdateAddContext(update, render_context);
    TNRenderOGLRender(scene->renderer, update);
    TNRenderContextUnlock(render_context);
    TNRenderUpdateFinish(update);
}

static void set_background(TNXLayerRef layer, float r, float g, float b)
{
    DRColorRef color = DRColorCreateGenericRGB(r, g, b, 1);
    TNXLayerSetBackgroundColor(layer, color);
    DRColorRelease(color);
}

/* The pixels of columns x0 to x1 (excluded) that are not `expected`; the first is reported. */
static int count_wrong(int x0, int x1, uint32_t expected, const char *what)
{
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t seen = frame[y * kWidth + x];
            if (seen != expected && wrong++ == 0)
                fprintf(stderr, "%s: (%d, %d) is %08x, not %08x\n", what, x, y, seen, expected);
        }
    return wrong;
}

/* Builds the scene with the box red and checks its first frame at t = 1. Returns 0, with a failed
   check counted and nothing to close, when no software renderer could be made. */
static int transition_scene_open(struct transition_scene *scene)
{
    scene->context = TNXContextCreate(NULL);
    scene->root = TNXLayerCreate(NULL);
    TNXLayerSetBounds(scene->root, DRRectMake(0, 0, kWidth, kHeight));
    TNXLayerSetPosition(scene->root, DRPointMake(kWidth / 2, kHeight / 2));
    scene->box = TNXLayerCreate(NULL);
    TNXLayerSetBounds(scene->box, DRRectMake(0, 0, 20, 20));
    TNXLayerSetPosition(scene->box, DRPointMake(20, 10));   /* x 10 to 30 */
    set_background(scene->box, 1, 0, 0);
    TNXLayerInsertSublayer(scene->root, scene->box, 0);
    TNXContextSetLayer(scene->context, scene->root);
    TNXContextFlush(scene->context);

    scene->renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, kTNRenderFeatureTopDown);
    CHECK(scene->renderer != NULL);
    if (!scene->renderer)
        return 0;
    CHECK(TNRenderSoftwareSetDestination(scene->renderer, frame, kWidth * 4, 32, NULL, 0, 0, 0, kWidth,
                                         kHeight));
    render_at(scene, 1);
    CHECK(count_wrong(10, 30, 0xffff0000u, "before") == 0);
    CHECK(count_wrong(0, 10, 0, "left of the box before") == 0);
    return 1;
}

/* Turns the box green under `transition`, which it adds as "transition" and releases, then flushes. */
static void transition_scene_change(struct transition_scene *scene, TNXAnimationRef transition)
{
    set_background(scene->box, 0, 1, 0);
    OBStringRef key = OBStringCreateWithCString(NULL, "transition", kOBStringEncodingDefault8Bit);
    TNXLayerAddAnimation(scene->box, key, transition);
    OBRelease(key);
    OBRelease(transition);
    TNXContextFlush(scene->context);
}

static void transition_scene_close(struct transition_scene *scene)
{
    TNRenderOGLDestroy(scene->renderer);
    TNXContextSetLayer(scene->context, NULL);
    OBRelease(scene->box);
    OBRelease(scene->root);
    OBRelease(scene->context);
}
