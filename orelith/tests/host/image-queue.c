/* Image queues and image providers as a host uses them, through the public headers alone. Run
   with TN_LOG_IMAGE_QUEUE_FRAMES=1, so every image given back writes its frame line. */
#define _GNU_SOURCE
#include <Orelith/TNImageProvider.h>
#include <Orelith/TNImageQueue.h>
#include <Obrion/OBString.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "host-capture.h"
#include "host-check.h"

/* The shared block's layout as a consumer built elsewhere reads it. */
_Static_assert(offsetof(TNImageQueueSharedHeader, latestCanonicalTime) == 32, "header");
_Static_assert(offsetof(TNImageQueueSharedHeader, timing) == 80, "header");
_Static_assert(offsetof(TNImageQueueEntry, kind) == 40, "entry");
/* The size counts as well as the offsets, since it is the stride of an array of entries: with 72
   bytes, entry 2 starts at byte 144. */
_Static_assert(sizeof(TNImageQueueEntry) == 72, "entry");

static int released;
static uint64_t released_id;

/* Counts calls and keeps the last id. The counter is never reset, so main can tell an image still
   queued (0) from one given back exactly once (1). */
static void count_release(uint32_t kind, uint64_t id, void *info)
{
    (void)kind;
    (void)info;
    ++released;
    released_id = id;
}

/* The buffer starts empty, so a conversion that writes nothing fails the comparison. The
   description is a copy and is released here; the object stays the caller's. */
static void description_is(OBTypeRef object, const char *expected)
{
    char text[96] = "";
    OBStringRef description = OBCopyDescription(object);
    OBStringGetCString(description, text, sizeof text, kOBStringEncodingUTF8);
    OBRelease(description);
    CHECK(strcmp(text, expected) == 0);
}

int main(void)
{
    TNImageQueueRef queue = TNImageQueueCreate(32, 16, 0);
    CHECK(queue != NULL);
    CHECK(OBGetTypeID(queue) == TNImageQueueGetTypeID());
    CHECK(TNImageQueueGetCapacity(queue) == 16);
    char expected[160];
    snprintf(expected, sizeof expected, "<TNImageQueue %p>", (void *)queue);
    description_is(queue, expected);

    CHECK(TNImageQueueInsertImage(queue, 0.5, kTNImageQueueKindBuffer, 0xabcdef, 0, count_release, NULL));
    CHECK(TNImageQueueGetLatestTime(queue) == 0.5);
    /* The result is the capacity less the one image still queued, 16 - 1 = 15. Collecting must not
       give that image back, so the release count stays 0. */
    CHECK(TNImageQueueCollect(queue) == 15);
    CHECK(released == 0);
    TNImageQueueSetOwner(queue, queue);

    /* No CHECK may stand between begin and end: its message goes to stderr too and would land in
       the captured text. */
    capture_begin();
    TNImageQueueInvalidate(queue);
    const char *lines = capture_end();
    /* The id is printed in hexadecimal without a prefix and the time with six decimals. The whole
       capture is compared, so an extra line fails as surely as a missing one. */
    snprintf(expected, sizeof expected, "TNImageQueue %p: frame 0.500000 (abcdef) used 0: 0.000000 (0)\n",
             (void *)queue);
    CHECK(strcmp(lines, expected) == 0);
    CHECK(released == 1 && released_id == 0xabcdef);
    /* Invalidating also forgets the latest time: 0.5 after the insertion, 0 again now. */
    CHECK(TNImageQueueGetLatestTime(queue) == 0.0);
    OBRelease(queue);

    TNImageProviderRef provider = TNImageProviderCreate(1024, 768, 256, 256, 16, 2, 7, 1.5);
    CHECK(provider != NULL);
    CHECK(OBGetTypeID(provider) == TNImageProviderGetTypeID());
    CHECK(TNImageProviderGetLODCount(provider) == 12);
    CHECK(TNImageProviderGetFlags(provider) == 7);
    snprintf(expected, sizeof expected, "<TNImageProvider %p: 1024 x 768>", (void *)provider);
    description_is(provider, expected);
    OBRelease(provider);
    return host_check_status();
}
