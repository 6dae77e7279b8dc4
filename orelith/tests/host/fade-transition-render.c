/* A "fade" transition half-way, rendered by the software renderer: the old contents (red) and the
   new (green) cross-faded by the progress, within one step of quantisation. */
#define _GNU_SOURCE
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

static void render_at(TNXContextRef context, TNRenderOGLRef renderer, double t)
{
    DRRect view = {{0, 0}, {kWidth, kHeight}};
    memset(frame, 0, sizeof frame);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, t, NULL, 0, &view);
    TNRenderUpdateSetRect(update, &view);
    TNRenderContextRef render_context = TNXContextGetRenderContext(context);
    TNRenderContextLock(render_context);
    TNRenderUpdateAddContext(update, render_context);
    TNRenderOGLRender(renderer, update);
    TNRenderContextUnlock(render_context);
    TNRenderUpdateFinish(update);
}

static void set_background(TNXLayerRef layer, float r, float g, float b)
{
    DRColorRef color = DRColorCreateGenericRGB(r, g, b, 1);
    TNXLayerSetBackgroundColor(layer, color);
    DRColorRelease(color);
}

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

int main(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = TNXLayerCreate(NULL);
    TNXLayerSetBounds(root, DRRectMake(0, 0, kWidth, kHeight));
    TNXLayerSetPosition(root, DRPointMake(kWidth / 2, kHeight / 2));
    TNXLayerRef box = TNXLayerCreate(NULL);
    TNXLayerSetBounds(box, DRRectMake(0, 0, 20, 20));
    TNXLayerSetPosition(box, DRPointMake(20, 10));   /* x 10 to 30 */
    set_background(box, 1, 0, 0);
    TNXLayerInsertSublayer(root, box, 0);
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);

    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, kTNRenderFeatureTopDown);
    CHECK(renderer != NULL);
    if (!renderer)
        return host_check_status();
    CHECK(TNRenderSoftwareSetDestination(renderer, frame, kWidth * 4, 32, NULL, 0, 0, 0, kWidth, kHeight));
    render_at(context, renderer, 1);
    CHECK(count_wrong(10, 30, 0xffff0000u, "before") == 0);
    CHECK(count_wrong(0, 10, 0, "left of the box before") == 0);

    /* The new contents with a fade over 1 s from t = 10. */
    set_background(box, 0, 1, 0);
    TNXAnimationRef fade = TNXAnimationCreate(kTNXTransition);
    TNXAnimationSetType(fade, kTNXTransitionFade);
    TNXAnimationSetBeginTime(fade, 10);
    TNXAnimationSetDuration(fade, 1);
    OBStringRef key = OBStringCreateWithCString(NULL, "transition", kOBStringEncodingDefault8Bit);
    TNXLayerAddAnimation(box, key, fade);
    OBRelease(key);
    OBRelease(fade);
    TNXContextFlush(context);

    render_at(context, renderer, 10.5);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = frame[y * kWidth + x];
            const int inside = x >= 10 && x < 30;
            const int red = (int)(p >> 16 & 0xff), green = (int)(p >> 8 & 0xff);
            const int ok = inside ? (p >> 24) == 0xff && red >= 127 && red <= 128 && green >= 127 && green <= 128 &&
                                        (p & 0xff) == 0
                                  : p == 0;
            if (!ok && wrong++ == 0)
                fprintf(stderr, "(%d, %d) is %08x\n", x, y, p);
        }
    CHECK(wrong == 0);

    /* At the end the new contents alone. */
    render_at(context, renderer, 12);
    CHECK(count_wrong(10, 30, 0xff00ff00u, "after") == 0);

    TNRenderOGLDestroy(renderer);
    TNXContextSetLayer(context, NULL);
    OBRelease(box);
    OBRelease(root);
    OBRelease(context);
    return host_check_status();
}
