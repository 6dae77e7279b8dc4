/* A host of the Direct3D 9 back end, in C: the Direct3D-9-shaped OpenGL device of liborelith-d3d9,
   made once on the host's own EGL display (Mesa's surfaceless platform) and once on a display the
   device opens itself, draws the same layer tree; a few pixels of each frame are checked. Exits 0
   when they are right, 77 when this machine has no EGL display to draw on. */
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <d3d9/gl-device-c.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <stdint.h>
#include <stdio.h>

enum { kWidth = 40, kHeight = 30, kSkipped = 77 };

static uint32_t pixels[kWidth * kHeight];   /* top row first, bytes B, G, R, A */
static int failures;

static TNXLayerRef add_layer(TNXLayerRef superlayer, float x, float y, float width, float height, float red,
                             float green, float blue)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, width, height));
    TNXLayerSetPosition(layer, DRPointMake(x + width / 2, y + height / 2));
    DRColorRef color = DRColorCreateGenericRGB(red, green, blue, 1);
    TNXLayerSetBackgroundColor(layer, color);
    DRColorRelease(color);
    if (superlayer)
        TNXLayerInsertSublayer(superlayer, layer, UINT32_MAX);
    return layer;
}

/* The pixel at layer coordinates (x, y): with the y-up projection the bottom row (y = 0) is the
   last one read back. */
static uint32_t pixel(int x, int y)
{
    return pixels[(kHeight - 1 - y) * kWidth + x];
}

static void expect(const char *device_name, int x, int y, uint32_t wanted)
{
    if (pixel(x, y) != wanted) {
        fprintf(stderr, "%s: pixel (%d, %d) is %08x, not %08x\n", device_name, x, y, (unsigned)pixel(x, y),
                (unsigned)wanted);
        ++failures;
    }
}

/* Draws the context's tree into device and checks the frame. */
static void draw_and_check(IDirect3DDevice9 *device, TNXContextRef context, const char *device_name)
{
    /* The renderer reads world, view, projection and viewport from the device every frame: a
       projection with y upwards, as layer space has it, and no kTNRenderFeatureTopDown. */
    x_d3d9_gl_device_set_pixel_projection(device, kWidth, kHeight, false);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, device, 0);
    if (!renderer) {
        fprintf(stderr, "%s: no Direct3D 9 renderer\n", device_name);
        ++failures;
        return;
    }
    const DRRect view = DRRectMake(0, 0, kWidth, kHeight);
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &view);
    TNRenderUpdateSetRect(update, &view);   /* a new device: everything is to be drawn */
    TNRenderContextRef render = TNXContextGetRenderContext(context);
    TNRenderContextLock(render);
    TNRenderUpdateAddContext(update, render);
    TNRenderOGLRender(renderer, update);
    TNRenderContextUnlock(render);
    TNRenderUpdateFinish(update);

    if (!x_d3d9_gl_device_read_pixels(device, pixels, kWidth * 4)) {
        fprintf(stderr, "%s: the frame cannot be read\n", device_name);
        ++failures;
    }
    expect(device_name, 2, 2, 0xff0000ffu);     /* blue root, bottom left */
    expect(device_name, 6, 6, 0xffff0000u);     /* red box */
    expect(device_name, 30, 20, 0xff00ff00u);   /* green panel, top right */
    expect(device_name, 25, 17, 0xffffff00u);   /* yellow square inside it */
    expect(device_name, 37, 27, 0xff00ff00u);
    TNRenderOGLDestroy(renderer);   /* before the device goes */
}

int main(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = add_layer(NULL, 0, 0, kWidth, kHeight, 0, 0, 1);
    TNXLayerRef box = add_layer(root, 4, 4, 8, 8, 1, 0, 0);
    TNXLayerRef panel = add_layer(root, 20, 14, 20, 16, 0, 1, 0);
    TNXLayerRef square = add_layer(panel, 2, 2, 8, 6, 1, 1, 0);
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);

    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, NULL, NULL)) {
        fprintf(stderr, "no surfaceless EGL display: skipped\n");
        return kSkipped;
    }
    IDirect3DDevice9 *on_host_display = x_d3d9_gl_device_new_with_display(display, kWidth, kHeight);
    if (!on_host_display) {
        fprintf(stderr, "no OpenGL 3.3 device on the host's display\n");
        ++failures;
    } else {
        draw_and_check(on_host_display, context, "device on the host's display");
        x_d3d9_gl_device_release(on_host_display);
    }
    IDirect3DDevice9 *own = x_d3d9_gl_device_new(kWidth, kHeight);
    if (!own) {
        fprintf(stderr, "no OpenGL 3.3 device on a display of its own\n");
        ++failures;
    } else {
        draw_and_check(own, context, "device on its own display");
        x_d3d9_gl_device_release(own);
    }
    eglTerminate(display);

    TNXContextInvalidate(context);
    OBRelease(square);
    OBRelease(panel);
    OBRelease(box);
    OBRelease(root);
    OBRelease(context);
    if (failures == 0)
        printf("Direct3D 9 host: frames as expected\n");
    return failures ? 1 : 0;
}
