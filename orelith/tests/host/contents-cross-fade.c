/* An animation of a layer's contents, rendered by the software renderer: between two images it
   cross-fades them; from or to no contents (a value left to the layer, which has none) it shows no
   contents for its whole duration, and none once it is over. Plain C, as a host would write it. */
#include "host-check.h"
#include "host-scene.h"

#include <Dravia/DRImage.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>

#include <string.h>

enum { kSide = 8 };

static uint32_t frame[kSide * kSide];

/* One opaque pixel, blue, green, red, alpha in memory, stretched over the layer. */
static DRImageRef pixel_image(uint8_t *bgra)
{
    DRDataProviderRef provider = DRDataProviderCreateWithData(NULL, bgra, 4, NULL);
    DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    DRImageRef image = DRImageCreate(1, 1, 8, 32, 4, space, kDRImageAlphaPremultipliedFirst | kDRBitmapByteOrder32Little,
                                     provider, NULL, false, kDRRenderingIntentDefault);
    DRColorSpaceRelease(space);
    DRDataProviderRelease(provider);
    return image;
}

/* The middle pixel of the layer's frame at time t. */
static uint32_t pixel_at(TNRenderOGLRef renderer, TNXContextRef context, double t)
{
    memset(frame, 0, sizeof frame);
    host_draw_whole(renderer, context, kSide, kSide, t);
    return frame[(kSide / 2) * kSide + kSide / 2];
}

struct fade_case {
    const char *what;
    int has_contents;   /* the layer's own contents are the green image, else none */
    int from_red;       /* the animation starts from the red image, else from the layer's contents */
    int to_green;       /* it ends at the green image, else at the layer's contents */
    double t;
    uint32_t expected;  /* 0xAARRGGBB, premultiplied */
};

int main(void)
{
    static uint8_t red[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255};
    DRImageRef red_image = pixel_image(red), green_image = pixel_image(green);

    /* The animation runs from t = 10 to t = 11. */
    const struct fade_case cases[] = {
        {"red to green, half way", 1, 1, 1, 10.5, 0xff808000u},
        {"red to the layer's green, half way", 1, 1, 0, 10.5, 0xff808000u},
        {"from no contents to green, at the start", 0, 0, 1, 10.01, 0},
        {"from no contents to green, half way", 0, 0, 1, 10.5, 0},
        {"from no contents to green, near the end", 0, 0, 1, 10.99, 0},
        {"red to no contents, near the start", 0, 1, 0, 10.01, 0},
        {"red to no contents, half way", 0, 1, 0, 10.5, 0},
        {"from no contents to green, once over", 0, 0, 1, 11.5, 0},
        {"from the layer's green to green, half way", 1, 0, 1, 10.5, 0xff00ff00u},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct fade_case *c = &cases[i];
        TNXContextRef context = TNXContextCreate(NULL);
        TNXLayerRef layer = TNXLayerCreate(NULL);
        TNXLayerSetBounds(layer, DRRectMake(0, 0, kSide, kSide));
        TNXLayerSetPosition(layer, DRPointMake(kSide / 2, kSide / 2));
        if (c->has_contents)
            TNXLayerSetContents(layer, green_image);
        TNXContextSetLayer(context, layer);
        host_animate(layer, "contents", c->from_red ? red_image : NULL, c->to_green ? green_image : NULL, 10);
        TNXContextFlush(context);

        TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, kTNRenderFeatureTopDown);
        CHECK(renderer != NULL);
        if (!renderer)
            return host_check_status();
        CHECK(TNRenderSoftwareSetDestination(renderer, frame, kSide * 4, 32, NULL, 0, 0, 0, kSide, kSide));
        const uint32_t seen = pixel_at(renderer, context, c->t);
        /* The half-way mix may round either way by one step. */
        const int close = seen == c->expected || (c->expected == 0xff808000u && (seen == 0xff7f8000u ||
                                                                                 seen == 0xff807f00u ||
                                                                                 seen == 0xff7f7f00u));
        if (!close)
            fprintf(stderr, "%s: %08x, not %08x\n", c->what, seen, c->expected);
        CHECK(close);

        TNRenderOGLDestroy(renderer);
        OBRelease(layer);
        OBRelease(context);
    }
    DRImageRelease(red_image);
    DRImageRelease(green_image);
    return host_check_status();
}
