/* One context drawn by two renderers as the README shows: the second update gets a copy of the
   first update's region, so both frames stay the same while a square moves and a card fades over
   an opaque root; without the copy the second update has nothing to redraw. Plain C against the
   public headers; the drawing is the README's, verbatim. */
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXFilter.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>

#include <stdint.h>
#include <string.h>

#include "host-check.h"
#include "host-scene.h"
#include "readme/draw-with-two-renderers.h"

enum { kWidth = 40, kHeight = 32, kFrames = 8 };

static const double kStart = 20;
static uint32_t first_frame[kWidth * kHeight], second_frame[kWidth * kHeight];

static TNRenderOGLRef software_renderer(uint32_t *pixels)
{
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, 0);
    CHECK(renderer != NULL);
    CHECK(TNRenderSoftwareSetDestination(renderer, pixels, kWidth * 4, 32, NULL, 0, 0, 0, kWidth, kHeight));
    return renderer;
}

int main(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = host_add_layer(NULL, 0, 0, kWidth, kHeight, 0, 0, 1, 1);
    TNXLayerRef card = host_add_layer(root, 2, 2, 16, 12, 1, 1, 0, 1);
    TNXLayerRef square = host_add_layer(root, 28, 20, 8, 8, 1, 0, 0, 1);
    host_animate_opacity(card, 1, 0, kStart);
    host_animate_position(square, 4 + 4, 20 + 4, 28 + 4, 20 + 4, kStart);
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);

    TNRenderOGLRef first = software_renderer(first_frame), second = software_renderer(second_frame);
    TNRenderContextRef render = TNXContextGetRenderContext(context);
    const DRRect view = DRRectMake(0, 0, kWidth, kHeight);
    for (int frame = 0; frame < kFrames; ++frame) {
        draw_with_two_renderers(first, second, render, kStart + frame * 0.25, &view);
        if (memcmp(first_frame, second_frame, sizeof first_frame) != 0) {
            fprintf(stderr, "frame %d differs between the renderers\n", frame);
            CHECK(!"both renderers draw the same frame");
        }
    }

    /* Why the copy: a second update of the same time finds no damage of its own. */
    TNRenderContextLock(render);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, kStart + 0.4, NULL, 0, &view);
    TNRenderUpdateAddContext(update, render);
    TNRenderUpdateFinish(update);
    update = TNRenderUpdateBegin(NULL, 0, kStart + 0.4, NULL, 0, &view);
    TNRenderUpdateAddContext(update, render);
    DRSRegionRef left = TNRenderUpdateCopyRegion(update);
    CHECK(DRSRegionIsEmpty(left));
    DRSReleaseRegion(left);
    TNRenderUpdateFinish(update);
    TNRenderContextUnlock(render);

    TNRenderOGLDestroy(first);
    TNRenderOGLDestroy(second);
    TNXContextInvalidate(context);
    OBRelease(square);
    OBRelease(card);
    OBRelease(root);
    OBRelease(context);
    return host_check_status();
}
