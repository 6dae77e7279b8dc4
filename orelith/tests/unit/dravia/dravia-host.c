/* A C host of the graphics library: every public header compiles as C, objects are counted through the
 * base-object calls, and a bitmap context draws into the host's memory. */
#include <Dravia/Dravia.h>
#include <Obrion/Obrion.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "host-check.h"

static int released = 0;

static void on_release(void *info, const void *data, size_t size)
{
    (void)info;
    (void)data;
    (void)size;
    ++released;
}

int main(void)
{
    uint32_t pixels[4 * 4];
    memset(pixels, 0, sizeof pixels);
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    DRContextRef context = DRBitmapContextCreate(pixels, 4, 4, 8, 16, rgb, kDRBitmapByteOrder32Little | kDRImageAlphaPremultipliedFirst);
    CHECK(context != NULL);
    DRFloat green[4] = {0, 1, 0, 1};
    DRColorRef color = DRColorCreate(rgb, green);
    DRContextSetFillColorWithColor(context, color);
    DRContextFillRect(context, DRRectMake(0, 0, 2, 1));
    CHECK(pixels[12] == 0xff00ff00u && pixels[13] == 0xff00ff00u && pixels[14] == 0 && pixels[0] == 0);

    /* The context's memory read back as an image, drawn into a second context. */
    DRDataProviderRef provider = DRDataProviderCreateWithData(NULL, pixels, sizeof pixels, on_release);
    DRImageRef image = DRImageCreate(4, 4, 8, 32, 16, rgb, 0x2002, provider, NULL, false, kDRRenderingIntentDefault);
    DRDataProviderRelease(provider);
    uint32_t copy[16];
    memset(copy, 0, sizeof copy);
    DRContextRef second = DRBitmapContextCreate(copy, 4, 4, 8, 16, rgb, 0x2002);
    DRContextDrawImage(second, DRRectMake(0, 0, 4, 4), image);
    CHECK(memcmp(copy, pixels, sizeof copy) == 0);

    /* Reference counting through the base-object calls. */
    CHECK(OBGetTypeID(image) == DRImageGetTypeID());
    OBRetain(image);
    DRImageRelease(image);
    CHECK(released == 0);
    OBRelease(image);
    CHECK(released == 1);

    /* Region data in bands. */
    DRRect r = DRRectMake(1, 2, 3, 4);
    DRSRegionRef region = DRSNewRegionWithRect(&r);
    const int32_t *words = NULL;
    size_t length = 0;
    CHECK(DRSGetRegionData(region, &words, &length));
    const int32_t expected[] = {INT_MIN, 2, 2, 4, 1, 4, 6, 2, INT_MAX};
    CHECK(length == sizeof expected && memcmp(words, expected, sizeof expected) == 0);

    /* A dash of the first half of a line, stroked into a rectangle's outline. */
    DRMutablePathRef line = DRPathCreateMutable();
    DRPathMoveToPoint(line, NULL, 0, 0);
    DRPathAddLineToPoint(line, NULL, 10, 0);
    const DRFloat dash[1] = {5};
    DRPathRef dashed = DRPathCreateDashedPath(line, NULL, 0, dash, 1);
    DRPathRef outline = DRPathCreateStrokedPath(dashed, NULL, 2, kDRLineCapButt, kDRLineJoinBevel, 10);
    CHECK(outline != NULL && DRPathContainsPoint(outline, NULL, DRPointMake(4, 0.5f), false));
    CHECK(!DRPathContainsPoint(outline, NULL, DRPointMake(6, 0.5f), false));
    DRPathRelease(outline);
    DRPathRelease(dashed);
    DRPathRelease(line);

    DRSReleaseRegion(region);
    DRContextRelease(second);
    DRContextRelease(context);
    DRColorRelease(color);
    DRColorSpaceRelease(rgb);
    return host_check_status();
}
