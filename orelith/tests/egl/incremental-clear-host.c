/* A host that draws only what changed, as the README shows: before each frame it clears the
   update's region, then renders the update. A translucent root with a fading card and a moving
   square, drawn frame by frame this way, equals the same frames drawn whole into a cleared target,
   on the Direct3D 9 back end (x_d3d9_gl_device_clear) and on the software back end (the host zeroes
   its own pixels). Without the clear, the card would stay opaque and the square would smear. Plain
   C against the public headers; the clearing is the README's, verbatim. */
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXFilter.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>
#include <d3d9/gl-device-c.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "host-check.h"
#include "host-scene.h"
#include "readme/clear-update-region.h"

enum { kWidth = 48, kHeight = 40, kFrames = 12 };

static const double kStart = 50;

/* The translucent root, a card fading out over it, and a square moving across both. */
static TNXContextRef make_scene(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = host_add_layer(NULL, 0, 0, kWidth, kHeight, 0.1f, 0.2f, 0.4f, 0.25f);
    TNXLayerRef card = host_add_layer(root, 4, 4, 24, 18, 1, 0.5f, 0, 0.75f);
    TNXLayerRef square = host_add_layer(root, 30, 20, 10, 10, 0, 0.6f, 1, 0.5f);
    host_animate_opacity(card, 1, 0, kStart);
    host_animate_position(square, 6 + 5, 12 + 5, 36 + 5, 26 + 5, kStart);
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);
    OBRelease(square);
    OBRelease(card);
    OBRelease(root);
    return context;
}

/* One back end's target: a renderer, and a device or the host's own pixels. */
typedef struct Target {
    TNRenderOGLRef renderer;
    IDirect3DDevice9 *device;   /* null: software */
    uint32_t pixels[kWidth * kHeight];
} Target;

static bool open_target(Target *target, bool d3d9)
{
    memset(target, 0, sizeof *target);
    if (!d3d9) {
        target->renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, 0);
        return target->renderer && TNRenderSoftwareSetDestination(target->renderer, target->pixels, kWidth * 4, 32,
                                                                   NULL, 0, 0, 0, kWidth, kHeight);
    }
    target->device = x_d3d9_gl_device_new(kWidth, kHeight);
    if (!target->device)
        return false;
    x_d3d9_gl_device_set_pixel_projection(target->device, kWidth, kHeight, false);
    target->renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, target->device, 0);
    return target->renderer != NULL;
}

static void close_target(Target *target)
{
    if (target->renderer)
        TNRenderOGLDestroy(target->renderer);
    x_d3d9_gl_device_release(target->device);
}

/* The number of pixels of region. */
static long region_area(DRSRegionRef region)
{
    long area = 0;
    DRSRegionEnumeratorRef rects = DRSRegionEnumerator(region);
    for (const DRRect *r; (r = DRSNextRect(rects)) != NULL;)
        area += (long)(r->size.width * r->size.height);
    DRSReleaseRegionEnumerator(rects);
    return area;
}

/* Draws the context at time into target, only its damage (cleared first) or everything into a
   cleared target; the frame ends up in target->pixels. Returns the area drawn. */
static long draw(Target *target, TNXContextRef context, double time, bool whole)
{
    const DRRect view = DRRectMake(0, 0, kWidth, kHeight);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, time, NULL, 0, &view);
    TNRenderContextRef render = TNXContextGetRenderContext(context);
    TNRenderContextLock(render);
    TNRenderUpdateAddContext(update, render);
    if (whole)
        TNRenderUpdateSetRect(update, &view);
    TNRenderOGLPrepareUpdateShape(target->renderer, update);
    clear_update_region(update, target->device, target->pixels, kWidth, kHeight);
    DRSRegionRef region = TNRenderUpdateCopyRegion(update);
    TNRenderOGLRender(target->renderer, update);
    TNRenderContextUnlock(render);
    TNRenderUpdateFinish(update);
    const long area = region_area(region);
    DRSReleaseRegion(region);
    if (target->device)
        CHECK(x_d3d9_gl_device_read_pixels(target->device, target->pixels, kWidth * 4));
    return area;
}

/* The largest difference of one channel between the two frames, and where it is. */
static int compare_frames(const uint32_t *a, const uint32_t *b, int *where)
{
    int largest = 0;
    for (int i = 0; i < kWidth * kHeight; ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = abs((int)((a[i] >> shift) & 0xff) - (int)((b[i] >> shift) & 0xff));
            if (d > largest) {
                largest = d;
                *where = i;
            }
        }
    return largest;
}

static void check_back_end(bool d3d9)
{
    const char *name = d3d9 ? "Direct3D 9" : "software";
    static Target incremental, whole;
    TNXContextRef drawn_in_parts = make_scene(), drawn_whole = make_scene();
    if (!open_target(&incremental, d3d9) || !open_target(&whole, d3d9)) {
        fprintf(stderr, "%s: no renderer\n", name);
        CHECK(!"a renderer on each target");
    } else {
        long smallest = kWidth * kHeight;
        for (int frame = 0; frame < kFrames; ++frame) {
            const double time = kStart + frame * 0.125;   /* the last frames come after the animations */
            const long area = draw(&incremental, drawn_in_parts, time, false);
            if (frame > 0 && area < smallest)
                smallest = area;
            draw(&whole, drawn_whole, time, true);
            int where = 0;
            const int largest = compare_frames(incremental.pixels, whole.pixels, &where);
            if (largest != 0) {
                fprintf(stderr, "%s, frame %d: pixel (%d, %d) is %08x drawn in parts, %08x drawn whole\n", name,
                        frame, where % kWidth, where / kWidth, (unsigned)incremental.pixels[where],
                        (unsigned)whole.pixels[where]);
                CHECK(!"a frame drawn in parts equals the frame drawn whole");
            }
        }
        /* Frames after the first redraw only part of the view, or nothing was drawn in parts. */
        if (smallest >= kWidth * kHeight / 2) {
            fprintf(stderr, "%s: the smallest update covered %ld pixels\n", name, smallest);
            CHECK(!"later frames redraw only part of the view");
        }
    }
    close_target(&incremental);
    close_target(&whole);
    TNXContextInvalidate(drawn_in_parts);
    TNXContextInvalidate(drawn_whole);
    OBRelease(drawn_in_parts);
    OBRelease(drawn_whole);
}

/* The clear call's contract: the whole target, or rectangles with y = 0 the first row read back,
   to a colour given as 0xAARRGGBB. */
static void check_clear_call(void)
{
    CHECK(!x_d3d9_gl_device_clear(NULL, 0, NULL, 0));
    IDirect3DDevice9 *device = x_d3d9_gl_device_new(4, 3);
    CHECK(device != NULL);
    if (!device)
        return;
    CHECK(!x_d3d9_gl_device_clear(device, 1, NULL, 0));
    const x_d3d9_rect rects[2] = {{1, 0, 3, 1}, {3, 2, 9, 9}};   /* the second reaches outside */
    CHECK(x_d3d9_gl_device_clear(device, 0, NULL, 0xff0000ffu));
    CHECK(x_d3d9_gl_device_clear(device, 2, rects, 0x80800000u));
    uint32_t pixels[4 * 3];
    CHECK(x_d3d9_gl_device_read_pixels(device, pixels, 4 * 4));
    static const uint32_t kBlue = 0xff0000ffu, kRed = 0x80800000u;
    const uint32_t wanted[4 * 3] = {kBlue, kRed, kRed, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kRed};
    for (int i = 0; i < 4 * 3; ++i)
        if (pixels[i] != wanted[i]) {
            fprintf(stderr, "cleared pixel (%d, %d) is %08x, not %08x\n", i % 4, i / 4, (unsigned)pixels[i],
                    (unsigned)wanted[i]);
            CHECK(!"cleared as asked");
        }
    x_d3d9_gl_device_release(device);
}

int main(void)
{
    check_clear_call();
    check_back_end(false);
    check_back_end(true);
    return host_check_status();
}
