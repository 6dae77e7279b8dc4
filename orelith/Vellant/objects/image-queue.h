#ifndef ORELITH_OBJECTS_IMAGE_QUEUE_H
#define ORELITH_OBJECTS_IMAGE_QUEUE_H

// The record of an image queue, the words of its shared block as both sides reach them, and the
// consumer operations a render-side counterpart calls at each render update (this library has
// none; they are built and tested so that one can be added).

#include <Orelith/TNImageQueue.h>

#include "x-hash.h"
#include "x-thread.h"

#include <cstdint>

namespace TN {
namespace Render {
class Object;
class Shmem;
class Timing;
class Update;
} // namespace Render
} // namespace TN

struct TNImageQueue {
    OBRuntimeBase base;
    x_spin_lock_t lock;                  // the fields below and the block's slot allocation
    int32_t width, height;
    uint32_t capacity;
    TN::Render::Shmem *block;            // null once invalidated
    TN::Render::Object *render_queue;    // a render-side counterpart's object; none in this library
    TNImageQueueReleaseCallback *callbacks;   // one per entry, after the fixed fields
    void **infos;
    x_hash_table *buffers;               // buffer id -> pixel buffer (retained), or null
};

// The consumer's choice for one update.
struct TNImageQueueSelection {
    uint32_t kind;
    uint32_t generation;
    uint32_t flags;
    int32_t width;
    int32_t height;
    uint64_t image_id;
    double display_time;
    bool late;
};

// A chain of timings, innermost first: the layer's own, then each enclosing one.
struct TNImageQueueTimingLink {
    TN::Render::Timing *timing;
    const TNImageQueueTimingLink *next;
};

// Chooses the entry to show at time (rate > 0 forward, < 0 backward, 0 still), marks the entries
// passed, and fills *selection; false when nothing is chosen. *count (when given) receives the
// entries ahead, plus 1 when no entry was free.
bool TNImageQueueSelectImage(float rate, const TN::Render::Update *update, TNImageQueueSelection *selection,
                             uint32_t *count, double time, TNImageQueueSharedHeader *header);
// Publishes the timing of the next four display refreshes (from one refresh after the update's
// time, or from its time with flag 0x10) inside the begin/end count window.
void TNImageQueueSetVBLInfo(TNImageQueueSharedHeader *header, uint32_t display_mask, float rate,
                            const TNImageQueueTimingLink *timings, const TN::Render::Update *update, uint32_t flags);
// The registered pixel buffer of an id, retained, or null.
TN::Render::Object *TNImageQueueCopyBuffer(TNImageQueueRef queue, uint64_t buffer_id);
// Debug print of the block through x_log; flag 0x2 adds " changed".
void TNImageQueueShow(TNImageQueueSharedHeader *header, uint32_t flags);

namespace TN {

enum : uint32_t {
    kImageQueueSwappedMagic = 0x78563412,     // the magic as a producer of the other byte order wrote it
    kImageQueueShowFromUpdateTime = 0x10,     // SetVBLInfo: the first record is at the update's time
};

// The queue's shared block header, or null once invalidated.
TNImageQueueSharedHeader *image_queue_shared_header(TNImageQueueRef queue);

inline TNImageQueueEntry *image_queue_entries(TNImageQueueSharedHeader *header)
{
    return reinterpret_cast<TNImageQueueEntry *>(header + 1);
}

// A generation word as this side compares it: byte-swapped when the block's magic reads swapped.
inline uint32_t image_queue_generation(const TNImageQueueSharedHeader *header, const uint32_t *word)
{
    const uint32_t value = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    return header->magic == kImageQueueSwappedMagic ? __builtin_bswap32(value) : value;
}

} // namespace TN

#endif
