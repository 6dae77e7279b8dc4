// Image queues, the producer side: the queue object, insertion, collection of the entries the
// consumer passed, the timing records it published, and invalidation.

#include "objects/image-queue.h"

#include "objects/interface-class.h"
#include "render/images/shared-memory.h"
#include "x-alloc.h"
#include "x-callback.h"
#include "x-log.h"

#include <cstdlib>
#include <new>

using namespace TN;

namespace {

// Keeps a fixed table of timed images in a shared-memory block that a consumer reads, with the
// release callbacks held privately beside the queue object. An insertion fills a free slot and
// publishes it by storing its kind last; collection later frees the slots the consumer marked
// consumed or flushed, and runs their callbacks once the lock is dropped. The spin lock orders the
// producer's own threads, while the consumer is coordinated with through atomic words alone.
// Invalidation detaches the block, after which the operations that need it return 0 or false or do
// nothing.
constexpr int kImageQueueTimingTries = 16;

// An entry given back: what the log line and the callback need, kept until the lock is released.
struct ImageQueueRelease : X::Allocator {
    // The records form a singly linked list in which each owns nothing but its copied values. The
    // copies are needed because a freed slot can be refilled before its callback has run.
    ImageQueueRelease *next;
    uint32_t kind;
    uint64_t id;
    double display_time;
    TNImageQueueReleaseCallback callback;
    void *info;
    uint32_t display_count;
    double first_display_time;
    uint64_t first_time_stamp;
    bool flushed;
};

bool image_queue_logs_frames()
{
    // The environment is read at the first call and the answer kept, so changing the variable
    // later has no effect. Unset, empty of digits or 0 means no logging.
    static const bool logs = [] {
        const char *value = std::getenv("TN_LOG_IMAGE_QUEUE_FRAMES");
        return value && std::strtol(value, nullptr, 10) != 0;
    }();
    return logs;
}

uint32_t image_queue_load(const uint32_t *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

bool image_queue_is_passed(uint32_t state)
{
    return state == kTNImageQueueEntryConsumed || state == kTNImageQueueEntryFlushed;
}

// Frees the entries that pass (under the queue's lock) and returns the free count; the entries
// with a callback are put on *released, highest entry first.
uint32_t image_queue_reclaim(TNImageQueue *queue, bool every_entry, ImageQueueRelease **released)
{
    // The block must exist: the header is used without a test, so callers check the block under
    // the same lock first.
    TNImageQueueSharedHeader *header = image_queue_shared_header(queue);
    TNImageQueueEntry *entries = image_queue_entries(header);
    uint32_t free_count = 0;
    for (uint32_t i = 0; i < queue->capacity; ++i) {
        TNImageQueueEntry &entry = entries[i];
        if (image_queue_load(&entry.kind) == kTNImageQueueKindFree) {
            ++free_count;
            continue;
        }
        const uint32_t state = image_queue_load(&entry.state);
        // Entries that are unconsumed or displayed stay in place unless every entry is asked for,
        // which only invalidation does.
        if (!every_entry && !image_queue_is_passed(state))
            continue;
        // An entry inserted without a callback is freed silently and gets no log line either,
        // because logging works from these records.
        if (queue->callbacks[i]) {
            auto *record = new ImageQueueRelease;
            *record = ImageQueueRelease{};
            record->next = *released;
            record->kind = entry.kind;
            record->id = entry.imageId;
            record->display_time = entry.displayTime;
            record->callback = queue->callbacks[i];
            record->info = queue->infos[i];
            record->display_count = entry.displayCount;
            record->first_display_time = entry.firstDisplayTime;
            record->first_time_stamp = entry.firstTimeStamp;
            record->flushed = state == kTNImageQueueEntryFlushed;
            *released = record;
        }
        queue->callbacks[i] = nullptr;
        queue->infos[i] = nullptr;
        // The kind is the word that gives the slot away, so it is stored last. Everything needed
        // from the entry has been copied out by then, and an insertion may overwrite the fields as
        // soon as the lock is released.
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        __atomic_store_n(&entry.kind, uint32_t(kTNImageQueueKindFree), __ATOMIC_RELEASE);
        ++free_count;
    }
    return free_count;
}

// Runs outside the lock, so a callback may insert again.
void image_queue_call_releases(TNImageQueue *queue, ImageQueueRelease *released)
{
    while (ImageQueueRelease *record = released) {
        // The next pointer is taken before the callback and the delete, since the record is gone
        // at the end of the round.
        released = record->next;
        if (image_queue_logs_frames())
            x_log("TNImageQueue %p: frame %f (%llx) used %d: %f (%llx)\n", static_cast<void *>(queue),
                  record->display_time, static_cast<unsigned long long>(record->id), int(record->display_count),
                  record->first_display_time, static_cast<unsigned long long>(record->first_time_stamp));
        X::call_host("an image queue's release callback", "the other images are still given back",
                     [record] { record->callback(record->kind, record->id, record->info); });
        delete record;
    }
}

uint32_t image_queue_collect(TNImageQueue *queue, bool every_entry)
{
    ImageQueueRelease *released = nullptr;
    uint32_t free_count;
    {
        // The guard covers only the reclaiming. The count returned is the number of free slots at
        // that moment, so a callback that inserts again makes it too high by the time the caller
        // sees it.
        X::SpinLockGuard guard(&queue->lock);
        if (!queue->block)
            return 0;
        free_count = image_queue_reclaim(queue, every_entry, &released);
    }
    image_queue_call_releases(queue, released);
    return free_count;
}

void image_queue_release_buffer(void *, void *buffer, void *)
{
    // Each buffer in the table carries the reference it was created with, and this drops it.
    Render::Object::unref(static_cast<Render::Object *>(buffer));
}

void finalize_image_queue(OBTypeRef object)
{
    // A queue dropped without an explicit invalidation still hands back its images and releases
    // its block here; after an earlier invalidation this finds nothing left to do.
    TNImageQueueInvalidate(static_cast<TNImageQueueRef>(const_cast<void *>(object)));
}

// Copies out of the timing records while no consumer writes them: the end count read before and
// the begin count read after must agree. copy returns what it copied.
template <class Copy>
uint32_t image_queue_read_timing(TNImageQueueRef queue, Copy copy)
{
    // The copy may run up to 16 times, and a failed round may have written to the caller's memory
    // already. A result of 0 therefore means the output must not be used, whether the queue is
    // null or invalidated, no records are valid, or the consumer kept writing.
    if (!queue)
        return 0;
    TNImageQueueSharedHeader *header = image_queue_shared_header(queue);
    if (!header)
        return 0;
    for (int attempt = 0; attempt < kImageQueueTimingTries; ++attempt) {
        const uint32_t end = image_queue_load(&header->timingEndCount);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        const uint32_t copied = copy(header);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        // If a write was under way or started during the copy, the begin count is ahead: end 5
        // with begin 6 means another try, 5 with 5 means the copy is whole.
        if (image_queue_load(&header->timingBeginCount) == end)
            return copied;
    }
    return 0;
}

uint32_t image_queue_timing_count(const TNImageQueueSharedHeader *header, uint32_t count)
{
    const uint32_t valid = __atomic_load_n(&header->timingCount, __ATOMIC_RELAXED);
    // The smallest of the requested count, the published count and 4 wins, so neither the caller's
    // array nor the four records are overrun: asking for 10 with 4 valid gives 4, asking for 2
    // gives 2.
    const uint32_t n = count < valid ? count : valid;
    return n < 4 ? n : 4;
}

// The latest display time of the occupied entries that pass; -1.0 when none, 0.0 without a block.
template <class Passes>
double image_queue_latest(TNImageQueueRef queue, Passes passes)
{
    if (!queue)
        return 0.0;
    X::SpinLockGuard guard(&queue->lock);
    TNImageQueueSharedHeader *header = image_queue_shared_header(queue);
    if (!header)
        return 0.0;
    double latest = -1.0;
    bool found = false;
    TNImageQueueEntry *entries = image_queue_entries(header);
    for (uint32_t i = 0; i < queue->capacity; ++i) {
        if (image_queue_load(&entries[i].kind) == kTNImageQueueKindFree || !passes(entries[i]))
            continue;
        // The separate found flag lets display times below -1.0 count: a lone entry at -5 yields
        // -5 and not the initial -1.0.
        if (!found || entries[i].displayTime > latest)
            latest = entries[i].displayTime;
        found = true;
    }
    return latest;
}

} // namespace

namespace TN {

// The finalizer in this record ties the end of the object's life to the queue's invalidation.
const OBRuntimeClassRecord kImageQueueClassRecord = {
    0, "TNImageQueue", nullptr, nullptr, finalize_image_queue, nullptr, nullptr,
    interface_copy_formatting_description, interface_copy_description,
};

// A null result is how the other functions recognise an invalidated queue. The queue itself must
// not be null.
TNImageQueueSharedHeader *image_queue_shared_header(TNImageQueueRef queue)
{
    return queue->block ? static_cast<TNImageQueueSharedHeader *>(queue->block->data()) : nullptr;
}

} // namespace TN

OBTypeID TNImageQueueGetTypeID(void)
{
    return interface_type_id(InterfaceClass::ImageQueue);
}

// The result is null when either the block or the object cannot be made, and the block is released
// again if the object fails. A capacity of 0 stands for 16.
TNImageQueueRef TNImageQueueCreate(int32_t width, int32_t height, uint32_t capacity)
{
    if (capacity == 0)
        capacity = 16;
    // In 64 bits: a capacity whose block does not fit the size word is refused by the block's
    // allocation (with its message), before any per-entry array is sized.
    const uint64_t block_size = sizeof(TNImageQueueSharedHeader) + uint64_t(sizeof(TNImageQueueEntry)) * capacity;
    Render::Shmem *block = Render::Shmem::new_shmem(block_size);
    if (!block)
        return nullptr;
    // Both per-entry arrays live in the object's own allocation, right behind the structure: first
    // the callbacks, then the infos. With 8-byte pointers, 16 entries add 16 * (8 + 8) = 256
    // bytes, and there is nothing separate to free.
    const size_t arrays = size_t(capacity) * (sizeof(TNImageQueueReleaseCallback) + sizeof(void *));
    auto *queue = static_cast<TNImageQueue *>(interface_create(InterfaceClass::ImageQueue, sizeof(TNImageQueue) + arrays));
    if (!queue) {
        Render::Object::unref(block);
        return nullptr;
    }
    queue->width = width;
    queue->height = height;
    queue->capacity = capacity;
    queue->block = block;
    queue->callbacks = reinterpret_cast<TNImageQueueReleaseCallback *>(queue + 1);
    queue->infos = reinterpret_cast<void **>(queue->callbacks + capacity);
    auto *header = static_cast<TNImageQueueSharedHeader *>(block->data());
    header->magic = kTNImageQueueMagic;
    header->capacity = capacity;
    header->displayMask = 0;
    // A generation counted up from a small number does not match this value, so the consumer
    // ignores the canonical time until one has been set.
    header->canonicalGeneration = 0xffffffff;
    return queue;
}

void TNImageQueueSetOwner(TNImageQueueRef, void *)
{
}

// The size is stamped into each entry at insertion, so a change affects later images and leaves
// those already queued as they were.
void TNImageQueueSetSize(TNImageQueueRef queue, int32_t width, int32_t height)
{
    if (!queue)
        return;
    X::SpinLockGuard guard(&queue->lock);
    if (queue->width != width || queue->height != height) {
        queue->width = width;
        queue->height = height;
    }
}

int32_t TNImageQueueGetWidth(TNImageQueueRef queue)
{
    return queue ? queue->width : 0;
}

int32_t TNImageQueueGetHeight(TNImageQueueRef queue)
{
    return queue ? queue->height : 0;
}

uint32_t TNImageQueueGetCapacity(TNImageQueueRef queue)
{
    return queue ? queue->capacity : 0;
}

// Takes the first free slot and returns false when there is none. Passed entries still occupy
// their slots until they are collected, so a full queue needs a collection first. On false the
// callback has not been stored and will not run for this image.
bool TNImageQueueInsertImage(TNImageQueueRef queue, double displayTime, uint32_t kind, uint64_t imageId,
                             uint32_t flags, TNImageQueueReleaseCallback callback, void *info)
{
    if (!queue)
        return false;
    X::SpinLockGuard guard(&queue->lock);
    TNImageQueueSharedHeader *header = image_queue_shared_header(queue);
    if (!header)
        return false;
    TNImageQueueEntry *entries = image_queue_entries(header);
    bool found = false;
    for (uint32_t i = 0; i < queue->capacity && !found; ++i) {
        TNImageQueueEntry &entry = entries[i];
        if (image_queue_load(&entry.kind) != kTNImageQueueKindFree)
            continue;
        found = true;
        queue->callbacks[i] = callback;
        queue->infos[i] = info;
        // Both flags stamp the entry one generation ahead. With the next-generation flag alone it
        // waits there, unseen, until a later flush raises the header's generation to meet it.
        const bool next = flags & (kTNImageQueueImageFlush | kTNImageQueueImageNextGeneration);
        __atomic_store_n(&entry.state, kTNImageQueueEntryUnconsumed, __ATOMIC_RELAXED);
        __atomic_store_n(&entry.generation, image_queue_load(&header->generation) + (next ? 1 : 0),
                         __ATOMIC_RELAXED);
        entry.flags = flags;
        entry.imageId = imageId;
        entry.displayTime = displayTime;
        entry.firstDisplayTime = 0.0;
        entry.displayCount = 0;
        entry.firstTimeStamp = 0;
        entry.width = queue->width;
        entry.height = queue->height;
        // The fields must be in place before the kind, because the consumer starts reading an
        // entry as soon as its kind is no longer free.
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        __atomic_store_n(&entry.kind, kind, __ATOMIC_RELEASE);
    }
    // Raised after the entry is published, so the replacement is already visible when the older
    // ones go stale. From generation 5 the new entry carries 6, the header then becomes 6, and
    // entries at 5 are out of date. The generation moves even if no slot was free.
    if (flags & kTNImageQueueImageFlush)
        __atomic_add_fetch(&header->generation, 1, __ATOMIC_SEQ_CST);
    return found;
}

// Returns the number of free slots after the collection, including those that were free before it.
uint32_t TNImageQueueCollect(TNImageQueueRef queue)
{
    return queue ? image_queue_collect(queue, false) : 0;
}

uint32_t TNImageQueueFlush(TNImageQueueRef queue)
{
    if (!queue)
        return 0;
    {
        X::SpinLockGuard guard(&queue->lock);
        TNImageQueueSharedHeader *header = image_queue_shared_header(queue);
        if (!header)
            return 0;
        // This only makes older entries stale. The consumer marks them flushed at its next
        // selection, so the collection below gives back just those already passed, and the others
        // need a later one.
        __atomic_add_fetch(&header->generation, 1, __ATOMIC_SEQ_CST);
    }
    return image_queue_collect(queue, false);
}

void TNImageQueueSetLatestCanonicalTime(TNImageQueueRef queue, double time)
{
    TNImageQueueSharedHeader *header = queue ? image_queue_shared_header(queue) : nullptr;
    if (!header)
        return;
    // The time is written before the generation that validates it; in the other order the consumer
    // could match the generation and read the previous time.
    header->latestCanonicalTime = time;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    __atomic_store_n(&header->canonicalGeneration, image_queue_load(&header->generation), __ATOMIC_RELEASE);
}

uint32_t TNImageQueueSetFlags(TNImageQueueRef queue, uint32_t mask, uint32_t value)
{
    TNImageQueueSharedHeader *header = queue ? image_queue_shared_header(queue) : nullptr;
    if (!header)
        return 0;
    uint32_t old = image_queue_load(&header->flags);
    // A failed exchange reloads old, so the new value is always built from the current flags and
    // bits outside the mask survive a concurrent change. With old 0101, mask 0110 and value 0010
    // the result is 0011, and 0101 is returned.
    while (!__atomic_compare_exchange_n(&header->flags, &old, (value & mask) | (old & ~mask), false,
                                        __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
    }
    return old;
}

uint32_t TNImageQueueGetFlags(TNImageQueueRef queue)
{
    TNImageQueueSharedHeader *header = queue ? image_queue_shared_header(queue) : nullptr;
    return header ? image_queue_load(&header->flags) : 0;
}

// Gives the mask the consumer stored with its latest timing records, or 0 for a null or
// invalidated queue.
uint32_t TNImageQueueGetDisplayMask(TNImageQueueRef queue)
{
    TNImageQueueSharedHeader *header = queue ? image_queue_shared_header(queue) : nullptr;
    return header ? image_queue_load(&header->displayMask) : 0;
}

// Fills in predicted media times for coming refreshes and returns how many were written. A
// negative time means the timing was not active at that refresh.
uint32_t TNImageQueueGetTimes(TNImageQueueRef queue, double *times, uint32_t count)
{
    if (!times)
        return 0;
    return image_queue_read_timing(queue, [&](TNImageQueueSharedHeader *header) {
        const uint32_t n = image_queue_timing_count(header, count);
        for (uint32_t i = 0; i < n; ++i)
            times[i] = header->timing[i].mediaTime;
        return n;
    });
}

uint32_t TNImageQueueGetVBLInfo(TNImageQueueRef queue, TNImageQueueVBLInfo *info, uint32_t count)
{
    if (!info)
        return 0;
    return image_queue_read_timing(queue, [&](TNImageQueueSharedHeader *header) {
        const uint32_t n = image_queue_timing_count(header, count);
        for (uint32_t i = 0; i < n; ++i) {
            info[i] = header->timing[i];
            // The consumer's timing update does not fill this field, so it is cleared and callers
            // get a defined value.
            info[i].reserved = 0;
        }
        return n;
    });
}

// The begin and end counts protect only the timing records, so the consistency check means
// something only if source points into them. The destination may have been written even when the
// result is false.
bool TNImageQueueGetTimeStamp(TNImageQueueRef queue, const uint64_t *source, uint64_t *destination)
{
    if (!source || !destination)
        return false;
    return image_queue_read_timing(queue, [&](TNImageQueueSharedHeader *) {
               *destination = __atomic_load_n(source, __ATOMIC_RELAXED);
               // Returning 1 separates a consistent copy from the 0 that reports failure.
               return 1u;
           }) != 0;
}

double TNImageQueueGetLatestTime(TNImageQueueRef queue)
{
    return image_queue_latest(queue, [](const TNImageQueueEntry &) { return true; });
}

double TNImageQueueGetDisplayTime(TNImageQueueRef queue)
{
    // Any state but unconsumed passes, so consumed and flushed entries count as well until they
    // are collected.
    return image_queue_latest(queue, [](const TNImageQueueEntry &entry) {
        return image_queue_load(&entry.state) != kTNImageQueueEntryUnconsumed;
    });
}

// Counts entries still waiting for their first showing, including those of a coming generation.
// The two times are written only when the count is not 0, so the caller's variables keep their
// values for an empty queue.
uint32_t TNImageQueueGetUnconsumedImageCount(TNImageQueueRef queue, double *earliest, double *latest)
{
    if (!queue)
        return 0;
    X::SpinLockGuard guard(&queue->lock);
    TNImageQueueSharedHeader *header = image_queue_shared_header(queue);
    if (!header)
        return 0;
    const uint32_t generation = image_queue_generation(header, &header->generation);
    TNImageQueueEntry *entries = image_queue_entries(header);
    uint32_t count = 0;
    double first = 0, last = 0;
    for (uint32_t i = 0; i < queue->capacity; ++i) {
        TNImageQueueEntry &entry = entries[i];
        if (image_queue_load(&entry.kind) == kTNImageQueueKindFree)
            continue;
        const uint32_t state = image_queue_load(&entry.state);
        if (image_queue_is_passed(state))
            continue;
        if (state == kTNImageQueueEntryUnconsumed || state == kTNImageQueueEntryDisplayed) {
            const int32_t age = int32_t(image_queue_generation(header, &entry.generation) - generation);
            // An entry shown once is left out even if the consumer has turned it back to
            // unconsumed, and so is a stale one not yet marked flushed. The signed age stays right
            // when the generation wraps.
            if (image_queue_load(&entry.displayCount) != 0 || age < 0)
                continue;
        }
        if (count == 0 || entry.displayTime < first)
            first = entry.displayTime;
        if (count == 0 || entry.displayTime > last)
            last = entry.displayTime;
        ++count;
    }
    if (count != 0) {
        if (earliest)
            *earliest = first;
        if (latest)
            *latest = last;
    }
    return count;
}

// Everything is detached under the lock and let go outside it. A second call finds null pointers
// and does nothing, and a release callback that tries to insert gets false, because the block is
// already gone from the queue.
void TNImageQueueInvalidate(TNImageQueueRef queue)
{
    if (!queue)
        return;
    ImageQueueRelease *released = nullptr;
    Render::Shmem *block;
    Render::Object *render_queue;
    x_hash_table *buffers;
    {
        X::SpinLockGuard guard(&queue->lock);
        block = queue->block;
        // This must come before the block pointer is cleared, since reclaiming reaches the entries
        // through it. Images never shown are given back too.
        if (block)
            image_queue_reclaim(queue, true, &released);
        queue->block = nullptr;
        render_queue = queue->render_queue;
        queue->render_queue = nullptr;
        buffers = queue->buffers;
        queue->buffers = nullptr;
    }
    image_queue_call_releases(queue, released);
    if (block)
        Render::Object::unref(block);
    if (render_queue)
        Render::Object::unref(render_queue);
    if (buffers) {
        // The references are dropped first, while the table still lists the buffers; freeing the
        // table comes after.
        x_hash_table_foreach(buffers, image_queue_release_buffer, nullptr);
        x_hash_table_free(buffers);
    }
}
