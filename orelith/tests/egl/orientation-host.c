/* Which way frames come out, as the README tells hosts: layer space has y upwards; with the flags
   clear the first row of a frame is the highest y and an image in a layer's contents reads upright
   (its top row first); kTNRenderFeatureTopDown puts y = 0 first, which turns contents upside down
   unless kTNRenderFeatureFlipContents is set too. The same for both back ends: the software one
   into memory, the Direct3D 9 one on the OpenGL device with a projection whose y direction agrees
   with kTNRenderFeatureTopDown. Plain C against the public headers. */
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <d3d9/gl-device-c.h>

#include <stdint.h>
#include <string.h>

#include "host-check.h"
#include "host-scene.h"

enum { kWidth = 4, kHeight = 8 };

static const uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu;

/* A 1 x 2 image, top row red, bottom row green (bytes R, G, B, A). */
static uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
static uint32_t frame[kWidth * kHeight];

/* The root: the image stretched over its left half; a blue sublayer over its bottom-right
   quarter (y 0 to 4), which tells where y = 0 went. */
static TNXContextRef make_scene(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = TNXLayerCreate(NULL);
    TNXLayerSetBounds(root, DRRectMake(0, 0, kWidth, kHeight));
    TNXLayerSetPosition(root, DRPointMake(kWidth / 2.0f, kHeight / 2.0f));
    TNXLayerRef picture = TNXLayerCreate(NULL);
    TNXLayerSetBounds(picture, DRRectMake(0, 0, kWidth / 2, kHeight));
    TNXLayerSetPosition(picture, DRPointMake(kWidth / 4.0f, kHeight / 2.0f));
    DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    DRDataProviderRef provider = DRDataProviderCreateWithData(NULL, texels, sizeof texels, NULL);
    DRImageRef image = DRImageCreate(1, 2, 8, 32, 4, space, kDRImageAlphaPremultipliedLast, provider, NULL, false, 0);
    TNXLayerSetContents(picture, (OBTypeRef)image);
    TNXLayerSetContentsGravity(picture, kTNXGravityResize);
    TNXLayerSetMagnificationFilter(picture, kTNXFilterNearest);
    DRImageRelease(image);
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(space);
    TNXLayerRef marker = TNXLayerCreate(NULL);
    TNXLayerSetBounds(marker, DRRectMake(0, 0, kWidth / 2, kHeight / 2));
    TNXLayerSetPosition(marker, DRPointMake(kWidth * 0.75f, kHeight / 4.0f));
    DRColorRef blue = DRColorCreateGenericRGB(0, 0, 1, 1);
    TNXLayerSetBackgroundColor(marker, blue);
    DRColorRelease(blue);
    TNXLayerInsertSublayer(root, picture, 0);
    TNXLayerInsertSublayer(root, marker, 1);
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);
    OBRelease(marker);
    OBRelease(picture);
    OBRelease(root);
    return context;
}

static void draw(TNRenderOGLRef renderer, TNXContextRef context)
{
    host_draw_whole(renderer, context, kWidth, kHeight, 0);
}

struct orientation_case {
    uint32_t flags;
    uint32_t image_first_row, image_last_row;   /* column 0 */
    uint32_t marker_first_row;                  /* column 3: blue when y = 0 comes first */
};

static const struct orientation_case kCases[] = {
    {0, kRed, kGreen, 0},
    {kTNRenderFeatureTopDown, kGreen, kRed, kBlue},
    {kTNRenderFeatureFlipContents, kGreen, kRed, 0},
    {kTNRenderFeatureTopDown | kTNRenderFeatureFlipContents, kRed, kGreen, kBlue},
};

static void check_frame(const struct orientation_case *c, const char *back_end)
{
    const uint32_t first_image = frame[0], last_image = frame[(kHeight - 1) * kWidth];
    const uint32_t first_marker = frame[kWidth - 1];
    if (first_image != c->image_first_row || last_image != c->image_last_row ||
        (first_marker == kBlue) != (c->marker_first_row == kBlue)) {
        fprintf(stderr, "%s, flags %x: image rows %08x .. %08x, marker column starts %08x\n", back_end,
                (unsigned)c->flags, (unsigned)first_image, (unsigned)last_image, (unsigned)first_marker);
        CHECK(!"frame oriented as documented");
    }
}

int main(void)
{
    TNXContextRef context = make_scene();
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const struct orientation_case *c = &kCases[i];
        TNRenderOGLRef software = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, c->flags);
        CHECK(TNRenderSoftwareSetDestination(software, frame, kWidth * 4, 32, NULL, 0, 0, 0, kWidth, kHeight));
        memset(frame, 0, sizeof frame);
        draw(software, context);
        check_frame(c, "software");
        TNRenderOGLDestroy(software);

        IDirect3DDevice9 *device = x_d3d9_gl_device_new(kWidth, kHeight);
        CHECK(device != NULL);
        if (!device)
            continue;
        x_d3d9_gl_device_set_pixel_projection(device, kWidth, kHeight, (c->flags & kTNRenderFeatureTopDown) != 0);
        TNRenderOGLRef dx9 = TNRenderOGLNew(&kTNRenderDX9Callbacks, device, c->flags);
        draw(dx9, context);
        CHECK(x_d3d9_gl_device_read_pixels(device, frame, kWidth * 4));
        check_frame(c, "Direct3D 9");
        TNRenderOGLDestroy(dx9);
        x_d3d9_gl_device_release(device);
    }
    OBRelease(context);
    return host_check_status();
}
