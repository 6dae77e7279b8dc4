/* A layer that draws its own contents, as a host sees it: the display callback draws into the
   layer's backing store at the flush, and the store's image holds what it drew. A later
   TNXLayerSetNeedsDisplay of a rectangle redraws only that rectangle. */
#define _GNU_SOURCE
#include <Orelith/TNBackingStore.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <stdio.h>
#include <string.h>

#include "host-check.h"

enum { kSide = 20 };

static int displays;
static float red = 0, green = 1;

/* Fills the rectangle (4, 4, 6, 6) of the layer; everything else stays clear. */
static void display(TNXLayerRef layer, DRContextRef context)
{
    (void)layer;
    ++displays;
    DRContextSetRGBFillColor(context, red, green, 0, 1);
    DRContextFillRect(context, DRRectMake(4, 4, 6, 6));
}

static uint32_t pixels[kSide * kSide];

/* The store's pixels as they are now (rows from the top in memory, kept bottom-up here). */
static void read_store(OBTypeRef store)
{
    DRImageRef image = TNBackingStoreGetDRImage((TNBackingStoreRef)store);
    DRDataProviderRef provider = DRImageGetDataProvider(image);
    const uint8_t *bytes = DRDataProviderGetBytePointer(provider);
    const size_t row_bytes = DRImageGetBytesPerRow(image);
    for (int y = 0; y < kSide; ++y)
        memcpy(&pixels[y * kSide], bytes + (size_t)(kSide - 1 - y) * row_bytes, kSide * 4);
    DRDataProviderUngetBytePointer(provider, bytes);
}

/* The pixel at (x, y), y counted from the bottom. */
static uint32_t at(int x, int y)
{
    return pixels[y * kSide + x];
}

int main(void)
{
    TNXContextRef context = TNXContextCreate(NULL);
    TNXLayerRef layer = TNXLayerCreate(NULL);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, kSide, kSide));
    TNXLayerSetPosition(layer, DRPointMake(kSide / 2, kSide / 2));
    TNXLayerSetDisplayCallback(layer, display);
    TNXContextSetLayer(context, layer);
    TNXLayerSetNeedsDisplay(layer, NULL);
    TNXContextFlush(context);
    CHECK(displays == 1);
    OBTypeRef store = TNXLayerGetContents(layer);
    CHECK(store != NULL && OBGetTypeID(store) == TNBackingStoreGetTypeID());

    read_store(store);
    CHECK(at(5, 5) == 0xff00ff00u);
    CHECK(at(9, 9) == 0xff00ff00u);
    CHECK(at(3, 3) == 0);
    CHECK(at(10, 10) == 0);
    if (at(5, 5) != 0xff00ff00u)
        fprintf(stderr, "pixel (5, 5) is %08x\n", at(5, 5));

    /* Only the rectangle asked for is redrawn: the new colour shows inside it alone. */
    red = 1;
    green = 0;
    const DRRect part = DRRectMake(4, 4, 2, 2);
    TNXLayerSetNeedsDisplay(layer, &part);
    TNXContextFlush(context);
    CHECK(displays == 2);
    CHECK(TNXLayerGetContents(layer) == store);
    read_store(store);
    CHECK(at(4, 4) == 0xffff0000u);
    CHECK(at(5, 5) == 0xffff0000u);
    CHECK(at(6, 6) == 0xff00ff00u);
    CHECK(at(9, 4) == 0xff00ff00u);

    OBRelease(layer);
    OBRelease(context);
    return host_check_status();
}
