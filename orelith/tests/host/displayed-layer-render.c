/* A layer that draws its own contents, rendered by the software renderer: what the display callback
   drew into the layer's backing store reaches the frame, over the layer's background colour. */
#define _GNU_SOURCE
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <stdint.h>
#include <string.h>

#include "host-check.h"

enum { kSide = 20 };

static uint32_t frame[kSide * kSide];

/* Opaque green over the rectangle (4, 4, 6, 6) of the layer; the rest of the store stays clear. */
static void display(TNXLayerRef layer, DRContextRef context)
{
    (void)layer;
    DRContextSetRGBFillColor(context, 0, 1, 0, 1);
    DRContextFillRect(context, DRRectMake(4, 4, 6, 6));
}

static void render(TNXContextRef context, TNRenderOGLRef renderer)
{
    DRRect view = {{0, 0}, {kSide, kSide}};
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &view);
    TNRenderContextRef render_context = TNXContextGetRenderContext(context);
    TNRenderContextLock(render_context);
    TNRenderUpdateAddContext(update, render_context);
    TNRenderOGLRender(renderer, update);
    TNRenderContextUnlock(render_context);
    TNRenderUpdateFinish(update);
}

int main(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, kSide, kSide));
    TNXLayerSetPosition(layer, DRPointMake(kSide / 2, kSide / 2));
    DRColorRef blue = DRColorCreateGenericRGB(0, 0, 1, 1);
    TNXLayerSetBackgroundColor(layer, blue);
    DRColorRelease(blue);
    TNXLayerSetDisplayCallback(layer, display);
    TNXContextSetLayer(context, layer);
    TNXLayerSetNeedsDisplay(layer, NULL);
    TNXContextFlush(context);

    /* Bottom-up rows (the default): row y of the layer is row kSide - 1 - y of the buffer. */
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, 0);
    CHECK(renderer != NULL);
    if (!renderer)
        return host_check_status();
    CHECK(TNRenderSoftwareSetDestination(renderer, frame, kSide * 4, 32, NULL, 0, 0, 0, kSide, kSide));
    render(context, renderer);

    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int inside = x >= 4 && x < 10 && y >= 4 && y < 10;
            const uint32_t expected = inside ? 0xff00ff00u : 0xff0000ffu;
            const uint32_t seen = frame[(kSide - 1 - y) * kSide + x];
            if (seen != expected && wrong++ < 4)
                fprintf(stderr, "(%d, %d) is %08x, not %08x\n", x, y, seen, expected);
        }
    CHECK(wrong == 0);

    TNRenderOGLDestroy(renderer);
    TNXContextSetLayer(context, NULL);
    OBRelease(layer);
    OBRelease(context);
    return host_check_status();
}
