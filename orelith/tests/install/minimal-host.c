/* A minimal Orelith host: a context, a root layer with two sublayers, one commit, then frames over
   one second while a box slides right and a bar fades in, each drawn by the software back end into
   memory. It checks a few pixels of its frames and exits 0 when they are right.

   cc minimal-host.c $(pkg-config --cflags --libs orelith) */
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXFilter.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { kWidth = 64, kHeight = 48 };

/* The frame: 32-bit premultiplied pixels, bytes B, G, R, A in memory (0xAARRGGBB as a word on a
   little-endian machine). Kept between frames: each frame redraws only what changed. */
static uint32_t frame[kWidth * kHeight];

/* The pixel at layer coordinates (x, y). Layer space has y upwards and, without
   kTNRenderFeatureTopDown, the software back end stores rows bottom-up: the last row of memory is
   y = 0. */
static uint32_t pixel(int x, int y)
{
    return frame[(kHeight - 1 - y) * kWidth + x];
}

/* A layer over the rectangle (x, y, width, height) of its superlayer, filled with a colour. */
static TNXLayerRef add_layer(TNXLayerRef superlayer, float x, float y, float width, float height, float red,
                             float green, float blue)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, width, height));
    TNXLayerSetPosition(layer, DRPointMake(x + width / 2, y + height / 2));  /* the centre */
    DRColorRef color = DRColorCreateGenericRGB(red, green, blue, 1);
    TNXLayerSetBackgroundColor(layer, color);
    DRColorRelease(color);
    if (superlayer)
        TNXLayerInsertSublayer(superlayer, layer, UINT32_MAX);  /* on top of its siblings */
    return layer;
}

/* A basic animation of keyPath from one value to another over duration seconds from beginTime. */
static void animate(TNXLayerRef layer, const char *keyPath, OBTypeRef from, OBTypeRef to, double beginTime,
                    double duration)
{
    TNXAnimationRef animation = TNXAnimationCreate(kTNXBasicAnimation);
    OBStringRef path = OBStringCreateWithCString(NULL, keyPath, kOBStringEncodingUTF8);
    TNXAnimationSetKeyPath(animation, path);
    TNXAnimationSetFromValue(animation, from);
    TNXAnimationSetToValue(animation, to);
    TNXAnimationSetBeginTime(animation, beginTime);
    TNXAnimationSetDuration(animation, duration);
    TNXLayerAddAnimation(layer, path, animation);
    OBRelease(path);
    OBRelease(animation);
}

/* Draws the frame for time t: what changed since the last frame is redrawn. Returns when the
   next frame is due (HUGE_VAL: nothing moves by itself any more). */
static double draw_frame(TNRenderOGLRef renderer, TNXContextRef context, double t)
{
    /* The update's transient records go into this buffer first, then into heap blocks. */
    union { double align; char bytes[4096]; } scratch;
    const DRRect view = DRRectMake(0, 0, kWidth, kHeight);
    TNRenderUpdateRef update = TNRenderUpdateBegin(scratch.bytes, sizeof scratch.bytes, t, NULL, 0, &view);
    if (!update)
        return HUGE_VAL;
    TNRenderContextRef render = TNXContextGetRenderContext(context);
    TNRenderContextLock(render);
    TNRenderUpdateAddContext(update, render);
    TNRenderOGLPrepareUpdateShape(renderer, update);
    TNRenderOGLRender(renderer, update);
    TNRenderContextUnlock(render);
    const double next = TNRenderUpdateGetNextTime(update);
    TNRenderUpdateFinish(update);
    return next;
}

static int failures;

static void expect(int x, int y, uint32_t wanted, const char *what)
{
    if (pixel(x, y) != wanted) {
        fprintf(stderr, "%s: pixel (%d, %d) is %08x, not %08x\n", what, x, y, (unsigned)pixel(x, y),
                (unsigned)wanted);
        ++failures;
    }
}

int main(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = add_layer(NULL, 0, 0, kWidth, kHeight, 0, 0, 1);   /* blue */
    TNXLayerRef box = add_layer(root, 40, 8, 16, 16, 1, 0, 0);            /* red, near the bottom */
    TNXLayerRef bar = add_layer(root, 0, 40, kWidth, 8, 0, 1, 0);         /* green, along the top */
    TNXContextSetLayer(context, root);

    /* Over one second from t0 the box slides from x = 8 to where its model puts it (x = 40): a
       position is a vector of two floats. The bar fades in: an opacity is a number. */
    const double t0 = 100;
    const float from[2] = {8 + 8, 8 + 8}, to[2] = {40 + 8, 8 + 8};
    TNXVectorRef from_position = TNXVectorCreate(2, from), to_position = TNXVectorCreate(2, to);
    animate(box, "position", from_position, to_position, t0, 1);
    const float transparent = 0, opaque = 1;
    OBNumberRef from_opacity = OBNumberCreate(NULL, kOBNumberFloat32Type, &transparent);
    OBNumberRef to_opacity = OBNumberCreate(NULL, kOBNumberFloat32Type, &opaque);
    animate(bar, "opacity", from_opacity, to_opacity, t0, 1);
    OBRelease(from_position);
    OBRelease(to_position);
    OBRelease(from_opacity);
    OBRelease(to_opacity);
    TNXContextFlush(context);   /* the commit: the render side now has the tree and its animations */

    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, 0);
    if (!renderer || !TNRenderSoftwareSetDestination(renderer, frame, kWidth * 4, 32, NULL, 0, 0, 0, kWidth,
                                                     kHeight)) {
        fprintf(stderr, "no software renderer\n");
        return 1;
    }

    /* A real host draws when the last frame said (next) or when it committed again; here three
       frames at fixed times. */
    double next = draw_frame(renderer, context, t0);
    expect(12, 12, 0xffff0000u, "box at its start");
    expect(44, 12, 0xff0000ffu, "background where the box will be");
    expect(32, 44, 0xff0000ffu, "bar still transparent");
    if (next > t0 + 0.1) {
        fprintf(stderr, "the next frame is due at %g, not right away\n", next - t0);
        ++failures;
    }

    draw_frame(renderer, context, t0 + 0.5);
    expect(12, 12, 0xff0000ffu, "background behind the moved box");
    expect(30, 12, 0xffff0000u, "box half-way");
    expect(32, 44, 0xff00807fu, "bar half faded in");   /* green at 0.5 over blue */

    next = draw_frame(renderer, context, t0 + 2);
    expect(44, 12, 0xffff0000u, "box at its model position");
    expect(32, 44, 0xff00ff00u, "bar opaque");
    if (next != HUGE_VAL) {
        fprintf(stderr, "something still moves at the end\n");
        ++failures;
    }

    TNRenderOGLDestroy(renderer);
    TNXContextInvalidate(context);
    OBRelease(bar);
    OBRelease(box);
    OBRelease(root);
    OBRelease(context);
    if (failures == 0)
        printf("minimal host: frames as expected\n");
    return failures ? 1 : 0;
}
