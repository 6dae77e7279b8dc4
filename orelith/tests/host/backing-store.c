/* Backing stores as a host uses them, through the public headers alone. Run with
   TN_LOG_TRIPLE_BUFFERING=1, so a third buffer writes its line. */
#define _GNU_SOURCE
#include <Orelith/TNBackingStore.h>
#include <Orelith/TNRender.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "host-capture.h"
#include "host-check.h"

static int draws;

static void paint(DRContextRef context, void *info)
{
    (void)info;
    ++draws;
    DRContextSetRGBFillColor(context, 1, 0, 0, 1);
    DRContextFillRect(context, DRRectMake(0, 0, 100, 100));
}

static void update(TNBackingStoreRef store)
{
    DRRect rect = DRRectMake(0, 0, 2, 2);
    TNBackingStoreInvalidate(store, &rect);
    TNBackingStoreUpdate(store, 16, 16, 0, paint, NULL);
}

int main(void)
{
    TNBackingStoreRef store = TNBackingStoreCreate();
    CHECK(store != NULL);
    CHECK(OBGetTypeID(store) == TNBackingStoreGetTypeID());
    TNBackingStoreInvalidate(store, NULL);
    TNBackingStoreUpdate(store, 16, 16, 0, paint, NULL);
    CHECK(draws == 1);
    CHECK(TNRenderImageGetWidth(TNBackingStoreGetRenderImage(store)) == 16);

    /* The renderer keeps the first buffer while the store moves on: after the second update it is
       the back buffer, still in use, so the third update takes a third buffer. */
    DRImageRef held = DRImageRetain(TNBackingStoreGetDRImage(store));
    update(store);
    capture_begin();
    update(store);
    const char *lines = capture_end();
    char expected[96];
    snprintf(expected, sizeof expected, "Tarnel: triple buffered backing store %p\n", (void *)store);
    CHECK(strcmp(lines, expected) == 0);
    CHECK(draws == 3);
    DRImageRelease(held);

    /* Once the first collection has seen the store, the idle back buffer goes after ten seconds. */
    CHECK(TNBackingStoreCollect(50.0) == 50.35);
    CHECK(TNBackingStoreCollect(60.5) == HUGE_VAL);
    OBRelease(store);
    CHECK(TNBackingStoreCollect(70.0) == HUGE_VAL);
    return host_check_status();
}
