/* A layer tree drawn by the software renderer, as a host would do it: layers built with the
   interface exports, flushed, rendered into a 32-bit buffer, written as a PNG file, read back and
   compared with the pixels the scene must give. Flat areas are exact; antialiased edges are left
   alone. */
#define _GNU_SOURCE
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <png.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "host-check.h"

enum { kSide = 64 };

static uint32_t frame[kSide * kSide];
static uint32_t readback[kSide * kSide];

static DRColorRef rgb(float r, float g, float b, float a)
{
    return DRColorCreateGenericRGB(r, g, b, a);
}

static TNXLayerRef layer_at(TNXLayerRef parent, float x, float y, float w, float h, DRColorRef background)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, w, h));
    TNXLayerSetPosition(layer, DRPointMake(x + w / 2, y + h / 2));
    if (background) {
        TNXLayerSetBackgroundColor(layer, background);
        DRColorRelease(background);
    }
    if (parent)
        TNXLayerInsertSublayer(parent, layer, 0x7fffffff);
    return layer;
}

/* A 4 x 4 image whose texel (x, y) (rows from the top of the bytes) is opaque with red 40 x + 1
   and green 40 y + 1. */
static uint8_t texels[4 * 4 * 4];
static DRImageRef make_image(void)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t *p = &texels[(y * 4 + x) * 4];
            p[0] = (uint8_t)(40 * x + 1);
            p[1] = (uint8_t)(40 * y + 1);
            p[2] = 0;
            p[3] = 255;
        }
    DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    DRDataProviderRef provider = DRDataProviderCreateWithData(NULL, texels, sizeof texels, NULL);
    DRImageRef image = DRImageCreate(4, 4, 8, 32, 16, space, kDRImageAlphaPremultipliedLast, provider, NULL,
                                     false, 0);
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(space);
    return image;
}

static void write_png(const char *path)
{
    FILE *file = fopen(path, "wb");
    CHECK(file != NULL);
    if (!file)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        CHECK(!"png write failed");
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);  /* the words are a r g b: b g r a in memory */
    for (int y = 0; y < kSide; ++y)
        png_write_row(png, (png_bytep)&frame[y * kSide]);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

static void read_png(const char *path)
{
    FILE *file = fopen(path, "rb");
    CHECK(file != NULL);
    if (!file)
        return;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        CHECK(!"png read failed");
        png_destroy_read_struct(&png, &info, NULL);
        fclose(file);
        return;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    CHECK(png_get_image_width(png, info) == kSide && png_get_image_height(png, info) == kSide);
    png_set_bgr(png);
    png_read_update_info(png, info);
    for (int y = 0; y < kSide; ++y)
        png_read_row(png, (png_bytep)&readback[y * kSide], NULL);
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    fclose(file);
}

/* The pixel at (x, y), rows from the top. */
static uint32_t at(int x, int y)
{
    return readback[y * kSide + x];
}

static void expect_area(int x0, int y0, int x1, int y1, uint32_t expected, const char *what)
{
    int bad = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (at(x, y) != expected) {
                if (bad++ == 0)
                    fprintf(stderr, "%s: (%d, %d) is %08x, not %08x\n", what, x, y, at(x, y), expected);
            }
    CHECK(bad == 0);
}

int main(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = layer_at(NULL, 0, 0, kSide, kSide, rgb(0, 0, 0, 1));

    /* Contents: the right half of the 4 x 4 image stretched over 16 x 16 with nearest filtering:
       each texel covers 8 x 4 pixels. */
    TNXLayerRef picture = layer_at(root, 4, 4, 16, 16, rgb(1, 1, 1, 1));
    DRImageRef image = make_image();
    TNXLayerSetContents(picture, (OBTypeRef)image);
    DRImageRelease(image);
    TNXLayerSetContentsGravity(picture, kTNXGravityResize);
    TNXLayerSetContentsRect(picture, DRRectMake(0.5, 0, 0.5, 1));
    TNXLayerSetMagnificationFilter(picture, kTNXFilterNearest);

    /* Red at opacity 0.5 with rounded corners and a green border. */
    TNXLayerRef card = layer_at(root, 28, 4, 20, 20, rgb(1, 0, 0, 1));
    TNXLayerSetOpacity(card, 0.5f);
    TNXLayerSetCornerRadius(card, 4);
    TNXLayerSetBorderWidth(card, 2);
    DRColorRef green = rgb(0, 1, 0, 1);
    TNXLayerSetBorderColor(card, green);
    DRColorRelease(green);

    /* Hidden: draws nothing. */
    TNXLayerRef hidden = layer_at(root, 50, 4, 10, 10, rgb(1, 1, 1, 1));
    TNXLayerSetHidden(hidden, true);

    /* A 30 x 30 yellow square turned by 45 degrees inside a 20 x 20 blue layer that masks to its
       bounds. */
    TNXLayerRef frame_layer = layer_at(root, 30, 36, 20, 20, rgb(0, 0, 1, 1));
    TNXLayerSetMasksToBounds(frame_layer, true);
    TNXLayerRef turned = layer_at(frame_layer, -5, -5, 30, 30, rgb(1, 1, 0, 1));
    TNXLayerSetTransform(turned, TNTransform3DMakeRotation(0.78539816f, 0, 0, 1));

    TNXContextSetLayer(context, root);
    TNXContextFlush(context);

    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, kTNRenderFeatureTopDown);
    CHECK(renderer != NULL);
    if (!renderer)
        return host_check_status();
    memset(frame, 0, sizeof frame);
    CHECK(TNRenderSoftwareSetDestination(renderer, frame, kSide * 4, 32, NULL, 0, 0, 0, kSide, kSide));
    DRRect view = {{0, 0}, {kSide, kSide}};
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &view);
    TNRenderContextRef render = TNXContextGetRenderContext(context);
    TNRenderContextLock(render);
    TNRenderUpdateAddContext(update, render);
    TNRenderOGLPrepareUpdateShape(renderer, update);
    TNRenderOGLRender(renderer, update);
    TNRenderContextUnlock(render);
    TNRenderUpdateFinish(update);

    const char *tmpdir = getenv("TMPDIR");
    char dir_path[512];
    snprintf(dir_path, sizeof dir_path, "%s/software-scene-XXXXXX", tmpdir && *tmpdir ? tmpdir : "/tmp");
    int fd = mkstemp(dir_path);
    CHECK(fd >= 0);
    if (fd >= 0)
        close(fd);
    write_png(dir_path);
    read_png(dir_path);
    unlink(dir_path);
    CHECK(memcmp(frame, readback, sizeof frame) == 0);

    /* The root's black where nothing else draws, the hidden layer included. */
    expect_area(0, 0, 4, 64, 0xff000000u, "root");
    expect_area(50, 4, 60, 14, 0xff000000u, "hidden");

    /* Texels under nearest filtering: columns 2 and 3 of the image, 8 pixels each. Layer space has y
       upwards, so the image's top row lands at the layer's highest y: the last rows of this
       top-down buffer. */
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 2; ++tx) {
            const uint32_t red = 40 * (tx + 2) + 1, greenv = 40 * (uint32_t)ty + 1;
            const uint32_t expected = 0xff000000u | red << 16 | greenv << 8;
            const int px = 4 + 8 * tx, py = 4 + 4 * (3 - ty);
            expect_area(px, py, px + 8, py + 4, expected, "texel");
        }

    /* Opacity 0.5 is 255 x 129 >> 8 = 128 of red over black; the border green the same way. */
    expect_area(33, 9, 43, 19, 0xff800000u, "translucent red");
    expect_area(36, 4, 40, 6, 0xff008000u, "translucent border");
    CHECK(at(28, 4) != 0xff800000u && at(28, 4) != 0xff008000u);  /* the rounded corner */

    /* The turned square inside the masking layer, and nothing of it outside. */
    CHECK(at(31, 37) == 0xffffff00u);
    CHECK(at(40, 46) == 0xffffff00u);
    CHECK(at(31, 54) == 0xffffff00u);
    expect_area(26, 36, 30, 56, 0xff000000u, "left of the masking layer");
    expect_area(30, 57, 50, 64, 0xff000000u, "below the masking layer");

    TNRenderOGLDestroy(renderer);
    TNXContextSetLayer(context, NULL);
    OBRelease(turned);
    OBRelease(frame_layer);
    OBRelease(hidden);
    OBRelease(card);
    OBRelease(picture);
    OBRelease(root);
    OBRelease(context);
    return host_check_status();
}
