/* Render images as a host makes them: from its own pixels and from graphics-library images. Run
   with TN_LOG_IMAGE_COPIES=1, so every copy of a graphics-library image writes its line. */
#define _GNU_SOURCE
#include <Dravia/Dravia.h>
#include <Orelith/TNDebug.h>
#include <Orelith/TNRender.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "host-capture.h"
#include "host-check.h"

/* Makes render images from a host's pixels and from graphics-library images, and checks when the
   pixels are shared and when they are copied. Three helpers supply the evidence: shown() captures
   the printed size, level count and format, copy_line() builds the log line a copy should write,
   and copy_bytes() gives the address an image reads from, which equals the source buffer when it
   is shared. main() creates the colour space rgb before the tests that use it and releases it
   after the last. */
static const char *shown(void *object)
{
    capture_begin();
    TNRenderShow(object);
    return capture_end();
}

static const char *copy_line(DRImageRef image, const char *reason)
{
    /* One static buffer, so a result lasts only until the next call; the checks compare it at
       once. The pointer in the text ties the line to one particular image. */
    static char line[160];
    snprintf(line, sizeof line, "Tarnel: copied DRImageRef %p - %s\n", (void *)image, reason);
    return line;
}

static DRColorSpaceRef rgb;

/* A graphics-library image over bytes the caller keeps. */
static DRImageRef make_dr_image(uint8_t *bytes, size_t width, size_t height, size_t bpc, size_t bpp,
                                size_t rowbytes, DRColorSpaceRef space, uint32_t info, const DRFloat *decode)
{
    DRDataProviderRef provider = DRDataProviderCreateWithData(NULL, bytes, rowbytes * height, NULL);
    DRImageRef image = DRImageCreate(width, height, bpc, bpp, rowbytes, space, info, provider, decode, true, 0);
    /* The image holds the provider from here on, so the local reference can go. */
    DRDataProviderRelease(provider);
    return image;
}

/* The first byte the graphics-library copy of an image reads. */
static const uint8_t *copy_bytes(TNRenderImageRef image)
{
    DRImageRef copy = TNRenderImageCopyDRImage(image);
    if (!copy)
        return NULL;
    DRDataProviderRef provider = DRImageGetDataProvider(copy);
    const uint8_t *bytes = DRDataProviderGetBytePointer(provider);
    /* Callers go on using this address after the copy is released, and do so while they still hold
       the render image. */
    DRDataProviderUngetBytePointer(provider, bytes);
    DRImageRelease(copy);
    return bytes;
}

static int released;

static void on_release(void *data, void *argument)
{
    (void)data;
    /* Adds the value behind the argument instead of a plain 1, so the total also shows that the
       host's pointer arrived. */
    released += *(int *)argument;
}

static void host_pixels(void)
{
    /* Rows are 64 bytes apart though 8 pixels fill only 32, so the row length must be honoured
       separately from the width. */
    static uint8_t data[64 * 4];
    int weight = 1;
    TNRenderImageRef image = TNRenderImageNew(1, 8, 4, data, 64, on_release, &weight);
    CHECK(image != NULL);
    CHECK(TNRenderImageGetWidth(image) == 8);
    CHECK(TNRenderImageGetHeight(image) == 4);
    CHECK(strcmp(shown(image), "(image [8 4] [1] BGRA8888)\n") == 0);
    CHECK(copy_bytes(image) == data);
    TNRenderRelease(image);
    CHECK(released == 1);
    CHECK(TNRenderImageGetWidth(NULL) == 0);

    /* Refused: the release callback is not called, the caller keeps the pixels. */
    CHECK(TNRenderImageNew(14, 8, 4, data, 64, on_release, &weight) == NULL);
    /* 17 pixels of 4 bytes need 68 bytes, more than the 64 of a row. */
    CHECK(TNRenderImageNew(1, 17, 4, data, 64, on_release, &weight) == NULL);
    CHECK(TNRenderImageNew(1, 8, 4, NULL, 64, on_release, &weight) == NULL);
    CHECK(released == 1);

    /* Both levels lie back to back: 16 rows of 64 bytes, then 8 rows of 32. */
    static uint8_t levels[16 * 16 * 4 + 8 * 8 * 4];
    const size_t rows[2] = {64, 32};
    image = TNRenderImageNewMipmapped(rgb, 1, 16, 16, 2, levels, rows, on_release, &weight);
    CHECK(image != NULL);
    CHECK(strcmp(shown(image), "(image [16 16] [2] BGRA8888)\n") == 0);
    TNRenderRelease(image);
    /* One callback for the whole image, not one for each level. */
    CHECK(released == 2);
}

static void shared_pixels(void)
{
    static uint8_t bytes[64 * 256];
    DRImageRef source = make_dr_image(bytes, 64, 64, 8, 32, 256, rgb, 0x2002, NULL);
    capture_begin();
    TNRenderImageRef image = TNRenderImageNewWithDRImage(source, rgb, false);
    /* An empty log means that nothing was copied. */
    CHECK(strcmp(capture_end(), "") == 0);
    CHECK(strcmp(shown(image), "(image [64 64] [1] BGRA8888)\n") == 0);
    CHECK(copy_bytes(image) == bytes);

    /* Asked with mipmaps: copied once, with its three levels. */
    capture_begin();
    TNRenderImageRef mipmapped = TNRenderImageNewWithDRImage(source, rgb, true);
    TNRenderImageRef again = TNRenderImageNewWithDRImage(source, rgb, true);
    CHECK(strcmp(capture_end(), copy_line(source, "mipmap generation")) == 0);
    CHECK(again == mipmapped);
    CHECK(strcmp(shown(mipmapped), "(image [64 64] [3] BGRA8888)\n") == 0);
    CHECK(copy_bytes(mipmapped) != bytes);
    /* Each creating call gave a reference, even when it returned an existing image, so mipmapped
       is released twice, once under each name. */
    TNRenderRelease(again);
    TNRenderRelease(mipmapped);
    TNRenderRelease(image);
    DRImageRelease(source);

    static uint8_t small[8 * 32];
    source = make_dr_image(small, 8, 8, 8, 32, 32, rgb, 0x2002, NULL);
    capture_begin();
    image = TNRenderImageNewWithDRImage(source, rgb, true);
    CHECK(strcmp(capture_end(), copy_line(source, "mipmap generation")) == 0);
    /* At 8 by 8 the copy is made for mipmaps all the same, but holds a single level. */
    CHECK(strcmp(shown(image), "(image [8 8] [1] BGRA8888)\n") == 0);
    TNRenderRelease(image);
    DRImageRelease(source);
}

static void drawn_pixels(void)
{
    static uint8_t argb[10 * 40];
    /* Alpha is constant and the other channels grow at different rates, so a swapped channel
       shows: the second pixel is 255, 4, 12, 28. */
    for (size_t i = 0; i < sizeof argb; i += 4) {
        argb[i] = 255;
        argb[i + 1] = (uint8_t)i;
        argb[i + 2] = (uint8_t)(i * 3);
        argb[i + 3] = (uint8_t)(i * 7);
    }
    /* Info 0x2 puts alpha first in memory, unlike the 0x2002 that shared_pixels() uses, so these
       pixels have to be converted. */
    DRImageRef source = make_dr_image(argb, 10, 10, 8, 32, 40, rgb, 0x2, NULL);
    /* Images are counted for the whole process, so the checks look at the difference from this
       value. */
    const uint32_t before = TNGetCurrentImageBytes();
    capture_begin();
    TNRenderImageRef image = TNRenderImageNewWithDRImage(source, rgb, false);
    CHECK(strcmp(capture_end(), copy_line(source, "non-native format (0)")) == 0);
    CHECK(strcmp(shown(image), "(image [10 10] [1] BGRA8888)\n") == 0);
    CHECK(TNGetCurrentImageBytes() == before + 659);

    const uint8_t *bgra = copy_bytes(image);
    int equal = 1;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            /* The source steps 40 bytes a row and the copy 64, and each pixel's bytes are
               reversed: 255, 4, 12, 28 becomes 28, 12, 4, 255. */
            const uint8_t *in = argb + y * 40 + x * 4, *out = bgra + y * 64 + x * 4;
            equal &= out[0] == in[3] && out[1] == in[2] && out[2] == in[1] && out[3] == in[0];
        }
    CHECK(equal);
    TNRenderRelease(image);
    DRImageRelease(source);
    CHECK(TNGetCurrentImageBytes() == before);
}

static void other_copies(void)
{
    DRColorSpaceRef gray = DRColorSpaceCreateDeviceGray();
    DRColorSpaceRef generic = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    static const DRFloat inverted[2] = {1, 0};
    static const DRFloat rgb_decode[6] = {0, 1, 0, 1, 0, 1};
    /* Big enough for the longest row in the table, 16 bytes, four times; the cases all read this
       one buffer. */
    static uint8_t bytes[4 * 16];
    /* A NULL reason marks a format that is shared as it stands: no log line and the same bytes.
       Otherwise reason is the end of the expected log line. The first two rows differ only in the
       decode array, and only the inverted one is taken unchanged. */
    const struct {
        size_t bpc, bpp, rowbytes;
        DRColorSpaceRef space;
        uint32_t info;
        const DRFloat *decode;
        const char *reason;
        const char *shown;
    } cases[] = {
        {8, 8, 4, NULL, 0, NULL, "bad decode array", "(image [4 4] [1] BGRA8888)\n"},
        {8, 8, 4, NULL, 0, inverted, NULL, "(image [4 4] [1] S8)\n"},
        {16, 16, 8, NULL, 0, inverted, "bad image format (16 bpp, 16 bpc, 0 info)", "(image [4 4] [1] BGRA8888)\n"},
        {8, 8, 4, gray, 0, NULL, "non-RGB color model", "(image [4 4] [1] BRGX8888)\n"},
        {8, 32, 16, generic, 0x2002, NULL, "needs color matching", "(image [4 4] [1] BGRA8888)\n"},
        {8, 32, 16, rgb, 0x2002, rgb_decode, "decode or mask", "(image [4 4] [1] BGRA8888)\n"},
        {8, 32, 16, rgb, 0x2001, NULL, "bad image format (32 bpp, 8 bpc, 8193 info)", "(image [4 4] [1] BGRA8888)\n"},
        {8, 32, 16, rgb, 0x2006, NULL, NULL, "(image [4 4] [1] BRGX8888)\n"},
        {8, 32, 16, rgb, 0x6, NULL, "non-native format (2)", "(image [4 4] [1] BRGX8888)\n"},
        {5, 16, 8, rgb, 0x1006, NULL, NULL, "(image [4 4] [1] BGRX5551)\n"},
        {5, 16, 8, rgb, 0x6, NULL, "non-native format (4)", "(image [4 4] [1] BRGX8888)\n"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        DRImageRef source = make_dr_image(bytes, 4, 4, cases[i].bpc, cases[i].bpp, cases[i].rowbytes, cases[i].space,
                                          cases[i].info, cases[i].decode);
        capture_begin();
        TNRenderImageRef image = TNRenderImageNewWithDRImage(source, rgb, false);
        const char *log = capture_end();
        /* Tells which table row failed and what it logged, as the check below is the same for
           every row. */
        if (strcmp(log, cases[i].reason ? copy_line(source, cases[i].reason) : "") != 0)
            fprintf(stderr, "case %zu logged: %s", i, log);
        /* The log is compared before shown() starts another capture. */
        CHECK(strcmp(log, cases[i].reason ? copy_line(source, cases[i].reason) : "") == 0);
        CHECK(strcmp(shown(image), cases[i].shown) == 0);
        /* Shared exactly when no reason is given: both sides must be true or both false. */
        CHECK((copy_bytes(image) == bytes) == (cases[i].reason == NULL));
        TNRenderRelease(image);
        DRImageRelease(source);
    }
    DRColorSpaceRelease(generic);
    DRColorSpaceRelease(gray);
}

static int finalized;

static void on_finalized(void *object, void *context, void *value)
{
    (void)object;
    (void)context;
    (void)value;
    ++finalized;
}

/* One render image per graphics-library image, forgotten when that goes. */
static void cached_images(void)
{
    static uint8_t bytes[4 * 16];
    DRImageRef source = make_dr_image(bytes, 4, 4, 8, 32, 16, rgb, 0x2002, NULL);
    TNRenderImageRef image = TNRenderImageNewWithDRImage(source, rgb, false);
    TNRenderImageRef again = TNRenderImageNewWithDRImage(source, rgb, false);
    CHECK(image == again);
    /* Watches this one image, so the count cannot come from another image's end. */
    TNRenderNotificationAddObserver(3, image, on_finalized, NULL);
    TNRenderRelease(again);
    TNRenderRelease(image);
    /* Both references are given back, yet the image lives on for as long as its source does;
       releasing the source is what ends it. */
    CHECK(finalized == 0);
    DRImageRelease(source);
    CHECK(finalized == 1);
}

int main(void)
{
    rgb = DRColorSpaceCreateDeviceRGB();
    host_pixels();
    shared_pixels();
    drawn_pixels();
    other_copies();
    cached_images();
    DRColorSpaceRelease(rgb);
    return host_check_status();
}
