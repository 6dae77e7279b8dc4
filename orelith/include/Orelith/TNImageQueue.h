#ifndef ORELITH_TNIMAGEQUEUE_H
#define ORELITH_TNIMAGEQUEUE_H

/* Image queues: a client (the producer) hands the compositor a stream of images, each with the
   time at which it should be shown, and gets each one back through its release callback once the
   consumer has passed it. Producer and consumer meet in a shared block of fixed layout (declared
   below) that both reach without a common lock. This library has no consumer of its own: a queue
   set as layer contents shows nothing, and inserted images come back only through Collect and
   Flush once a consumer has passed them, or through Invalidate.

   A queue is an object of the base-object library (OBRetain, OBRelease, OBCopyDescription:
   "<TNImageQueue 0x...>"); its last release invalidates it. Producer calls on one queue may come
   from several threads: they are serialised by the queue's lock. Release callbacks run on the
   thread that collects, after the lock is released, so a callback may insert again. After
   Invalidate every call returns 0, 0.0 or false. */

#include <Orelith/TNBase.h>
#include <Obrion/OBBase.h>
#include <Obrion/OBDictionary.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

typedef struct TNImageQueue *TNImageQueueRef;

/* The timing of one upcoming display refresh. */
typedef struct TNImageQueueVBLInfo {
    uint64_t hostTime;   /* host clock ticks (CLOCK_MONOTONIC nanoseconds) */
    double mediaTime;    /* -1.0 when the layer is not active then */
    float rate;
    uint32_t reserved;
} TNImageQueueVBLInfo;

/* The first 176 bytes of the shared block. Words are written in the producer's byte order. */
typedef struct TNImageQueueSharedHeader {
    uint32_t magic;                   /* 0x12345678 */
    uint32_t timingBeginCount;        /* raised by the consumer before writing the timing records */
    uint32_t timingEndCount;          /* and after */
    uint32_t generation;              /* raised by the producer (atomic increments only) */
    uint32_t flags;                   /* kTNImageQueueAsynchronous, kTNImageQueueShowEarly */
    uint32_t capacity;
    uint32_t displayMask;
    uint32_t reserved0;
    double latestCanonicalTime;
    uint32_t canonicalGeneration;     /* the generation at latestCanonicalTime; 0xFFFFFFFF at first */
    uint32_t reserved1[7];
    uint32_t timingCount;             /* valid timing records, 0 to 4 */
    uint32_t reserved2;
    TNImageQueueVBLInfo timing[4];
} TNImageQueueSharedHeader;

/* Entry i of the shared block lies at byte 176 + 72 x i. */
typedef struct TNImageQueueEntry {
    double displayTime;
    uint64_t imageId;
    double firstDisplayTime;          /* when it was first shown; 0.0 until then */
    uint64_t firstTimeStamp;          /* host time of the update that first showed it; 0 until then */
    uint32_t state;                   /* kTNImageQueueEntry... */
    uint32_t generation;
    uint32_t kind;                    /* 0: free; written last by the producer */
    uint32_t flags;                   /* kTNImageQueueImage... */
    int32_t width;
    int32_t height;
    uint32_t displayCount;
    uint32_t seed;                    /* of the update that last showed it */
    uint64_t reserved;
} TNImageQueueEntry;

/* Every offset is pinned: a consumer of another build reads the same bytes. */
#ifdef __cplusplus
#define TN_IMAGE_QUEUE_LAYOUT static_assert
#else
#define TN_IMAGE_QUEUE_LAYOUT _Static_assert
#endif
TN_IMAGE_QUEUE_LAYOUT(sizeof(TNImageQueueVBLInfo) == 24, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueVBLInfo, mediaTime) == 8, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueVBLInfo, rate) == 16, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(sizeof(TNImageQueueSharedHeader) == 176, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, timingBeginCount) == 4, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, timingEndCount) == 8, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, generation) == 12, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, flags) == 16, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, capacity) == 20, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, displayMask) == 24, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, latestCanonicalTime) == 32, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, canonicalGeneration) == 40, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, timingCount) == 72, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueSharedHeader, timing) == 80, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(sizeof(TNImageQueueEntry) == 72, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, imageId) == 8, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, firstDisplayTime) == 16, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, firstTimeStamp) == 24, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, state) == 32, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, generation) == 36, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, kind) == 40, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, flags) == 44, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, width) == 48, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, height) == 52, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, displayCount) == 56, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, seed) == 60, "shared block layout");
TN_IMAGE_QUEUE_LAYOUT(__builtin_offsetof(TNImageQueueEntry, reserved) == 64, "shared block layout");

enum {
    kTNImageQueueMagic = 0x12345678,

    /* Header flags. */
    kTNImageQueueAsynchronous = 0x1,
    kTNImageQueueShowEarly = 0x2,     /* show the next image early when none is due */

    /* Entry kinds. */
    kTNImageQueueKindFree = 0,
    kTNImageQueueKindSurface = 2,
    kTNImageQueueKindBuffer = 3,      /* an id of TNImageQueueRegisterBuffer */
    kTNImageQueueKindDuoSurface = 4,

    /* Entry flags. */
    kTNImageQueueImageOpaque = 0x1,
    kTNImageQueueImageFlush = 0x2,    /* the images inserted before it are flushed */
    kTNImageQueueImageNextGeneration = 0x4,
    kTNImageQueueImageFlipped = 0x8
};

/* Entry states; they read the same in either byte order. */
#define kTNImageQueueEntryUnconsumed 0u
#define kTNImageQueueEntryDisplayed 0x11111111u
#define kTNImageQueueEntryConsumed 0x22222222u
#define kTNImageQueueEntryFlushed 0x33333333u

/* Called once for each entry given back, with its kind, image id and info: on the thread that
   calls Collect, Flush or Invalidate (or drops the queue's last reference), with the queue's lock
   released, so that it may call the queue again. It must return normally (TNBase.h): an exception
   that leaves it is reported, and the other entries are still given back. */
typedef void (*TNImageQueueReleaseCallback)(uint32_t kind, uint64_t imageId, void *info);

TN_EXPORT OBTypeID TNImageQueueGetTypeID(void);
/* A new queue of capacity entries (0 means 16) with its shared block of 176 + 72 x capacity
   bytes; null when the block cannot be had (a block beyond the size a 32-bit word holds among
   them, with the line "Tarnel: failed to allocate %ld bytes"). */
TN_EXPORT TNImageQueueRef TNImageQueueCreate(int32_t width, int32_t height, uint32_t capacity);
/* Does nothing. */
TN_EXPORT void TNImageQueueSetOwner(TNImageQueueRef queue, void *owner);
/* The size copied into each entry at insertion. */
TN_EXPORT void TNImageQueueSetSize(TNImageQueueRef queue, int32_t width, int32_t height);
TN_EXPORT int32_t TNImageQueueGetWidth(TNImageQueueRef queue);
TN_EXPORT int32_t TNImageQueueGetHeight(TNImageQueueRef queue);
TN_EXPORT uint32_t TNImageQueueGetCapacity(TNImageQueueRef queue);

/* Inserts an image into the lowest free entry; false when the queue is full. With
   kTNImageQueueImageFlush the generation advances even then. */
TN_EXPORT bool TNImageQueueInsertImage(TNImageQueueRef queue, double displayTime, uint32_t kind, uint64_t imageId,
                                       uint32_t flags, TNImageQueueReleaseCallback callback, void *info);
/* Gives back every consumed or flushed entry (callbacks highest entry first) and returns the
   number of free entries. */
TN_EXPORT uint32_t TNImageQueueCollect(TNImageQueueRef queue);
/* Advances the generation (every entry inserted so far becomes stale), then Collect. */
TN_EXPORT uint32_t TNImageQueueFlush(TNImageQueueRef queue);
TN_EXPORT void TNImageQueueSetLatestCanonicalTime(TNImageQueueRef queue, double time);
/* flags = (value & mask) | (flags & ~mask); the previous flags. */
TN_EXPORT uint32_t TNImageQueueSetFlags(TNImageQueueRef queue, uint32_t mask, uint32_t value);
TN_EXPORT uint32_t TNImageQueueGetFlags(TNImageQueueRef queue);
TN_EXPORT uint32_t TNImageQueueGetDisplayMask(TNImageQueueRef queue);
/* The media times of up to count upcoming refreshes, as the consumer last published them; the
   number copied (0 when no consistent copy could be read). */
TN_EXPORT uint32_t TNImageQueueGetTimes(TNImageQueueRef queue, double *times, uint32_t count);
/* The same with whole records. */
TN_EXPORT uint32_t TNImageQueueGetVBLInfo(TNImageQueueRef queue, TNImageQueueVBLInfo *info, uint32_t count);
/* Copies *source to *destination while no consumer writes the timing records (the same retry
   window as GetTimes); false when no quiet moment was found. Meant for a time stamp that a
   consumer publishes together with the timing records. */
TN_EXPORT bool TNImageQueueGetTimeStamp(TNImageQueueRef queue, const uint64_t *source, uint64_t *destination);
/* The latest display time of the occupied entries; -1.0 when none. */
TN_EXPORT double TNImageQueueGetLatestTime(TNImageQueueRef queue);
/* The same over entries a consumer has touched. */
TN_EXPORT double TNImageQueueGetDisplayTime(TNImageQueueRef queue);
/* Entries still to be shown; their earliest and latest display times (when not 0). */
TN_EXPORT uint32_t TNImageQueueGetUnconsumedImageCount(TNImageQueueRef queue, double *earliest, double *latest);

/* Registers client pixels (not copied; they must outlive the registration) under a new id, never
   0; 0 for null data, a zero size, or a width, height or row bytes that do not describe rows
   inside size bytes. */
TN_EXPORT uint64_t TNImageQueueRegisterPixelBuffer(TNImageQueueRef queue, void *data, size_t size, size_t rowBytes,
                                                   int32_t width, int32_t height, uint32_t pixelFormatType,
                                                   OBDictionaryRef attachments);
/* The same for a render image format (0 for a format that has no pixel format type). */
TN_EXPORT uint64_t TNImageQueueRegisterBuffer(TNImageQueueRef queue, void *data, size_t rowBytes, int32_t width,
                                              int32_t height, uint32_t format);
/* Ids that were never registered are ignored. */
TN_EXPORT void TNImageQueueDeleteBuffer(TNImageQueueRef queue, uint64_t bufferId);
/* Gives back every occupied entry, drops the shared block and every registered buffer. */
TN_EXPORT void TNImageQueueInvalidate(TNImageQueueRef queue);

TN_EXTERN_C_END

#endif
