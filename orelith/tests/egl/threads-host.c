/* A host that draws from several threads, as the device's header allows: the Direct3D 9 device is
   made on the main thread; a worker draws a scene with it while a second worker draws the same
   scene with the software back end; the main thread then reads the device's frame back, compares
   it with the software frame, and draws the next frame itself on the same device and renderer.
   Each thread builds and commits the layer tree it draws. Plain C against the public headers. */
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <d3d9/gl-device-c.h>

#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include "host-check.h"
#include "host-scene.h"

enum { kWidth = 16, kHeight = 12 };

/* A grey root with a red square and a translucent blue bar (exact bytes: sRGB components). */
static TNXContextRef make_scene(float bar_alpha)
{
    static const DRFloat kComponents[3][4] = {{0.5f, 0.5f, 0.5f, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}};
    static const DRRect kFrames[3] = {{{0, 0}, {kWidth, kHeight}}, {{2, 2}, {6, 6}}, {{0, 8}, {kWidth, 3}}};
    DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = NULL;
    for (int i = 0; i < 3; ++i) {
        TNXLayerRef layer = TNXLayerCreate(NULL);
        TNXLayerSetBounds(layer, DRRectMake(0, 0, kFrames[i].size.width, kFrames[i].size.height));
        TNXLayerSetPosition(layer, DRPointMake(kFrames[i].origin.x + kFrames[i].size.width / 2,
                                               kFrames[i].origin.y + kFrames[i].size.height / 2));
        DRColorRef color = DRColorCreate(space, kComponents[i]);
        TNXLayerSetBackgroundColor(layer, color);
        DRColorRelease(color);
        if (i == 2)
            TNXLayerSetOpacity(layer, bar_alpha);
        if (root) {
            TNXLayerInsertSublayer(root, layer, UINT32_MAX);
            OBRelease(layer);
        } else {
            root = layer;
        }
    }
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);
    OBRelease(root);
    DRColorSpaceRelease(space);
    return context;
}

static void draw(TNRenderOGLRef renderer, TNXContextRef context)
{
    host_draw_whole(renderer, context, kWidth, kHeight, 0);
}

struct job {
    float bar_alpha;
    TNRenderOGLRef renderer;    /* null: a software renderer of the job's own */
    uint32_t pixels[kWidth * kHeight];
};

/* Draws the job's scene; on the device, only the drawing: the main thread reads it back. */
static void *run_job(void *argument)
{
    struct job *job = argument;
    TNXContextRef context = make_scene(job->bar_alpha);
    if (job->renderer) {
        draw(job->renderer, context);
    } else {
        TNRenderOGLRef software = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, kTNRenderFeatureTopDown);
        CHECK(TNRenderSoftwareSetDestination(software, job->pixels, kWidth * 4, 32, NULL, 0, 0, 0, kWidth, kHeight));
        draw(software, context);
        TNRenderOGLDestroy(software);
    }
    OBRelease(context);
    return NULL;
}

/* Pixels of the two frames more than 1 apart in some channel. */
static int differing(const uint32_t *a, const uint32_t *b)
{
    int count = 0;
    for (int i = 0; i < kWidth * kHeight; ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = (int)(a[i] >> shift & 255) - (int)(b[i] >> shift & 255);
            if (d > 1 || d < -1) {
                ++count;
                break;
            }
        }
    return count;
}

int main(void)
{
    IDirect3DDevice9 *device = x_d3d9_gl_device_new(kWidth, kHeight);
    CHECK(device != NULL);
    if (!device)
        return host_check_status();
    x_d3d9_gl_device_set_pixel_projection(device, kWidth, kHeight, true);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, device, kTNRenderFeatureTopDown);
    static const float kBarAlphas[2] = {0.5f, 0.25f};
    static struct job on_device, in_memory;
    static uint32_t read[kWidth * kHeight];
    for (int frame = 0; frame < 2; ++frame) {
        on_device.bar_alpha = in_memory.bar_alpha = kBarAlphas[frame];
        on_device.renderer = renderer;
        in_memory.renderer = NULL;
        if (frame == 0) {
            /* Both back ends at once, each on a thread of its own. */
            pthread_t threads[2];
            CHECK(pthread_create(&threads[0], NULL, run_job, &on_device) == 0);
            CHECK(pthread_create(&threads[1], NULL, run_job, &in_memory) == 0);
            CHECK(pthread_join(threads[0], NULL) == 0);
            CHECK(pthread_join(threads[1], NULL) == 0);
        } else {
            /* The main thread draws the next frame on the device the worker drew with. */
            run_job(&on_device);
            run_job(&in_memory);
        }
        memset(read, 0, sizeof read);
        CHECK(x_d3d9_gl_device_read_pixels(device, read, kWidth * 4));
        CHECK(read[3 * kWidth + 3] == 0xffff0000u);   /* the red square */
        const int apart = differing(read, in_memory.pixels);
        CHECK(apart == 0);
        if (apart)
            fprintf(stderr, "frame %d: %d pixels differ; bar %08x (software %08x)\n", frame, apart,
                    (unsigned)read[9 * kWidth], (unsigned)in_memory.pixels[9 * kWidth]);
    }
    TNRenderOGLDestroy(renderer);
    x_d3d9_gl_device_release(device);
    return host_check_status();
}
