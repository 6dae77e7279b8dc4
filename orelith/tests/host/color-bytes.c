/* The bytes a layer colour gives, as the headers say: layer colours are matched into display RGB
   (sRGB) at the commit, so a generic RGB colour (gamma 1.8) of 0.5 gives 146, while a device RGB
   or sRGB colour keeps its bytes (0.5 gives 128); 0 and 1 stay 0 and 255 in every space. Drawn by
   the software back end. Plain C against the public headers. */
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <stdint.h>

#include "host-check.h"
#include "host-scene.h"

enum { kColumns = 4 };

static uint32_t frame[kColumns];

/* A 1 x 1 layer at column x with the colour. */
static void add_pixel(TNXLayerRef root, int x, DRColorRef color)
{
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, 1, 1));
    TNXLayerSetPosition(layer, DRPointMake(x + 0.5f, 0.5f));
    TNXLayerSetBackgroundColor(layer, color);
    DRColorRelease(color);
    TNXLayerInsertSublayer(root, layer, UINT32_MAX);
    OBRelease(layer);
}

static DRColorRef color_in(DRColorSpaceRef space, DRFloat red, DRFloat green, DRFloat blue)
{
    const DRFloat components[4] = {red, green, blue, 1};
    DRColorRef color = DRColorCreate(space, components);
    DRColorSpaceRelease(space);
    return color;
}

int main(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef root = TNXLayerCreate(NULL);
    TNXLayerSetBounds(root, DRRectMake(0, 0, kColumns, 1));
    TNXLayerSetPosition(root, DRPointMake(kColumns / 2.0f, 0.5f));
    add_pixel(root, 0, DRColorCreateGenericRGB(0.5f, 0.5f, 0.5f, 1));
    add_pixel(root, 1, color_in(DRColorSpaceCreateDeviceRGB(), 0.5f, 0.5f, 0.5f));
    add_pixel(root, 2, color_in(DRColorSpaceCreateWithName(kDRColorSpaceSRGB), 0.25f, 0.5f, 0.75f));
    add_pixel(root, 3, DRColorCreateGenericRGB(1, 0, 1, 1));
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);

    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, 0);
    CHECK(TNRenderSoftwareSetDestination(renderer, frame, sizeof frame, 32, NULL, 0, 0, 0, kColumns, 1));
    host_draw_whole(renderer, context, kColumns, 1, 0);

    static const uint32_t kWanted[kColumns] = {0xff929292u, 0xff808080u, 0xff4080bfu, 0xffff00ffu};
    for (int x = 0; x < kColumns; ++x)
        if (frame[x] != kWanted[x]) {
            fprintf(stderr, "column %d is %08x, not %08x\n", x, (unsigned)frame[x], (unsigned)kWanted[x]);
            CHECK(!"layer colour bytes as documented");
        }

    TNRenderOGLDestroy(renderer);
    TNXContextInvalidate(context);
    OBRelease(root);
    OBRelease(context);
    return host_check_status();
}
