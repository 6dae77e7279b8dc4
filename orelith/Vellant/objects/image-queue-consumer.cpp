// Image queues, the consumer side: the choice of the entry to show at each render update, the
// timing records of the next display refreshes, and the debug print of a block. The consumer
// writes only states, first-shown data, counts and seeds of occupied entries, and the header's
// timing records and display mask.

#include "objects/image-queue.h"

#include "geometry/host-time.h"
#include "render/model/show.h"
#include "render/model/timing.h"
#include "render/update/update.h"
#include "x-log.h"

#include <cmath>
#include <vector>

using namespace TN;

namespace {

// Walks the shared entry table once per update to pick the entry to show, and publishes predicted
// refresh times in return. Selection moves entries from unconsumed to displayed and later to
// consumed or flushed, the two states the producer collects, so control of an entry passes back
// and forth through its state word. An entry's generation, compared with the header's, decides
// whether it is stale, current or still waiting for a flush. The timing records are bracketed by a
// begin and an end count, so a reader can detect a write that overlapped its copy.
constexpr double kImageQueueTimeSlack = 0.0001;
constexpr double kImageQueueRefresh = 1.0 / 60.0;

enum class ImageQueueDirection { forward, backward, still };

// The acquire load pairs with the producer's release store of an entry's kind: once a kind other
// than free is seen, the fields written before it are visible too.
uint32_t consumer_load(const uint32_t *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void consumer_store(uint32_t *word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

// The 64-bit host time at the start of the update's time-stamp record; 0 without one.
uint64_t consumer_time_stamp(const Render::Update *update)
{
    // Reading eight bytes through this pointer requires the record to begin with an aligned 64-bit
    // value.
    const void *record = update ? update->time_stamp() : nullptr;
    return record ? *static_cast<const uint64_t *>(record) : 0;
}

const char *consumer_kind_name(uint32_t kind)
{
    switch (kind) {
    case kTNImageQueueKindSurface:
        return "surface";
    case kTNImageQueueKindBuffer:
        return "buffer";
    case kTNImageQueueKindDuoSurface:
        return "duosurface";
    default:
        return "unknown";
    }
}

const char *consumer_state_name(uint32_t state)
{
    switch (state) {
    case kTNImageQueueEntryUnconsumed:
        return "unconsumed";
    case kTNImageQueueEntryDisplayed:
        return "displayed";
    case kTNImageQueueEntryConsumed:
        return "consumed";
    case kTNImageQueueEntryFlushed:
        return "flushed";
    default:
        return "unknown";
    }
}

// Ticks of the host clock per display refresh, worked out once.
uint64_t consumer_ticks_per_refresh()
{
    // At 1e9 ticks per second a refresh is 16666666.67 ticks; adding 0.5 before the truncation
    // rounds it to 16666667.
    static const uint64_t ticks = uint64_t(1e9 * kImageQueueRefresh + 0.5);
    return ticks;
}

// The media time of update time t through the timing chain (outermost first); -1.0 when a timing
// is not active then.
double consumer_media_time(const std::vector<Render::Timing *> &timings, double t)
{
    // With a single timing the linear formula answers directly while the result lies in [0,
    // duration). With begin 2, speed 2 and offset 0, t = 5 gives 6. Outside that range the general
    // walk below decides.
    if (timings.size() == 1) {
        const Render::Timing *timing = timings[0];
        const double m = (t - timing->begin_time()) * timing->speed() + timing->time_offset();
        if (m >= 0 && m < timing->duration())
            return m;
    }
    double m = t;
    for (Render::Timing *timing : timings) {
        // A negative intermediate time ends the walk and is returned as it stands, so a caller
        // should test for a value below 0 and not only for -1.0.
        if (m < 0)
            break;
        if (!timing->local_time(m, nullptr))
            return -1.0;
    }
    return m;
}

} // namespace

// One pass over the table both chooses an entry and retires those the playback has gone past. The
// sign of rate sets which times count as past; at rate 0 the entry nearest to time wins and no
// entry is consumed. Returns false, leaving the selection untouched, when nothing can be shown,
// though count is still written.
bool TNImageQueueSelectImage(float rate, const Render::Update *update, TNImageQueueSelection *selection,
                             uint32_t *count, double time, TNImageQueueSharedHeader *header)
{
    const ImageQueueDirection direction =
        rate > 0 ? ImageQueueDirection::forward : rate < 0 ? ImageQueueDirection::backward : ImageQueueDirection::still;
    const bool forward = direction == ImageQueueDirection::forward;
    const bool backward = direction == ImageQueueDirection::backward;
    double best = forward ? -HUGE_VAL : HUGE_VAL;
    double next = backward ? -HUGE_VAL : HUGE_VAL;
    int64_t selected = -1, next_index = -1;
    uint32_t free_count = 0, ahead = 0;
    bool late = false;

    const uint32_t generation = image_queue_generation(header, &header->generation);
    // The canonical time counts only if it was set in the current generation; a flush after it was
    // set makes the two numbers differ and the time is ignored.
    if (image_queue_generation(header, &header->canonicalGeneration) == generation) {
        const double canonical = header->latestCanonicalTime;
        late = (forward && canonical < time) || (backward && canonical > time);
    }
    const uint32_t reference_seed = update ? update->reference_seed() : 0;
    TNImageQueueEntry *entries = image_queue_entries(header);
    const uint32_t capacity = header->capacity;
    for (uint32_t j = 0; j < capacity; ++j) {
        TNImageQueueEntry &entry = entries[j];
        if (consumer_load(&entry.kind) == kTNImageQueueKindFree) {
            ++free_count;
            continue;
        }
        const uint32_t entry_generation = image_queue_generation(header, &entry.generation);
        // The signed difference keeps the order across wraparound: entry 0xffffffff against header
        // 1 gives -2, so it is stale.
        const bool stale = int32_t(entry_generation - generation) < 0;
        uint32_t state = consumer_load(&entry.state);
        // Passed entries count as free because the producer can collect them without waiting for
        // the consumer.
        if (state == kTNImageQueueEntryConsumed || state == kTNImageQueueEntryFlushed) {
            ++free_count;
            continue;
        }
        // A displayed entry is held until the reference seed reaches the seed it was last shown
        // at. Shown at seed 8, it stays held at reference 7 and is released at 8. It then becomes
        // unconsumed again, so this same pass may choose, consume or flush it.
        if (state == kTNImageQueueEntryDisplayed && reference_seed >= entry.seed) {
            state = kTNImageQueueEntryUnconsumed;
            consumer_store(&entry.state, state);
        }
        if (state == kTNImageQueueEntryUnconsumed && stale) {
            consumer_store(&entry.state, kTNImageQueueEntryFlushed);
            ++free_count;
            continue;
        }
        // What remains here is stale but still held as displayed: it may not be chosen again, and
        // it must not be given back yet.
        if (stale)
            continue;
        const double a = entry.displayTime;
        const bool current = entry_generation == generation;
        bool is_ahead = false, candidate = false, passed = false;
        if (forward) {
            // The slack lets an entry due a hair after the update count as due now: at time 1.0 an
            // entry for 1.00005 is eligible, while one for 1.001 is ahead.
            is_ahead = a > time + kImageQueueTimeSlack;
            candidate = !is_ahead && a > best;
            passed = !is_ahead && !candidate;
        } else if (backward) {
            is_ahead = a < time - kImageQueueTimeSlack;
            candidate = !is_ahead && a < best;
            passed = !is_ahead && !candidate;
        } else {
            candidate = std::fabs(a - time) < std::fabs(best - time);
        }
        if (is_ahead) {
            ++ahead;
            if (current && (forward ? a < next : backward ? a > next : false)) {
                next = a;
                next_index = j;
            }
        } else if (candidate) {
            // An entry of a later generation is not shown before the header's generation catches
            // up with it.
            if (!current)
                continue;
            // A better candidate retires the earlier choice. Going forward at time 1.0 over
            // entries 0.90, 0.95 and 1.02, the first is selected, then consumed when 0.95 replaces
            // it, and 1.02 is counted as ahead. A choice still held as displayed keeps its state.
            if (!(direction == ImageQueueDirection::still) && selected >= 0 &&
                consumer_load(&entries[selected].state) == kTNImageQueueEntryUnconsumed)
                consumer_store(&entries[selected].state, kTNImageQueueEntryConsumed);
            best = a;
            selected = j;
        } else if (passed && current && state == kTNImageQueueEntryUnconsumed) {
            consumer_store(&entry.state, kTNImageQueueEntryConsumed);
        }
    }
    // With nothing due, the flag allows the nearest upcoming entry of the current generation. It
    // leaves the ahead count, since it is now the one shown, and the selection is marked late.
    if (selected < 0 && (header->flags & kTNImageQueueShowEarly) && ahead != 0 && next_index >= 0) {
        selected = next_index;
        best = next;
        --ahead;
        late = true;
    }
    // The extra one signals a full table, with no entry free or collectable when the pass met it.
    // Entries consumed during this pass do not lower it.
    if (count)
        *count = ahead + (free_count == 0 ? 1 : 0);
    if (selected < 0)
        return false;
    TNImageQueueEntry &chosen = entries[selected];
    consumer_store(&chosen.state, kTNImageQueueEntryDisplayed);
    chosen.seed = update ? update->seed() : 0;
    // The old count is 0 only at the first showing since insertion, so the first-shown time and
    // stamp are written once and later showings only raise the count.
    if (__atomic_fetch_add(&chosen.displayCount, 1, __ATOMIC_ACQ_REL) == 0) {
        chosen.firstDisplayTime = time;
        chosen.firstTimeStamp = consumer_time_stamp(update);
    }
    selection->kind = chosen.kind;
    selection->generation = image_queue_generation(header, &chosen.generation);
    selection->flags = chosen.flags;
    selection->width = chosen.width;
    selection->height = chosen.height;
    selection->image_id = chosen.imageId;
    selection->display_time = best;
    selection->late = late;
    return true;
}

// The update must not be null here, unlike in the selection. The link list runs from the innermost
// timing outwards, and inserting each link at the front turns it into the outermost-first chain
// the media time needs.
void TNImageQueueSetVBLInfo(TNImageQueueSharedHeader *header, uint32_t display_mask, float rate,
                            const TNImageQueueTimingLink *timings, const Render::Update *update, uint32_t flags)
{
    double t = update->time();
    uint64_t host = update->time_stamp() ? consumer_time_stamp(update) : seconds_to_host_time(t);
    const uint64_t ticks = consumer_ticks_per_refresh();
    std::vector<Render::Timing *> chain;
    for (const TNImageQueueTimingLink *link = timings; link; link = link->next)
        chain.insert(chain.begin(), link->timing);

    // Raised before any record changes, so a reader that copies during the writes finds a begin
    // count ahead of the end count it read and tries again.
    __atomic_add_fetch(&header->timingBeginCount, 1, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    consumer_store(&header->displayMask, display_mask);
    // By default the first record describes the refresh after the update: t = 10 gives about
    // 10.017, 10.033, 10.050 and 10.067. The flag starts the series at 10 itself.
    if (!(flags & kImageQueueShowFromUpdateTime)) {
        t += kImageQueueRefresh;
        host += ticks;
    }
    for (TNImageQueueVBLInfo &record : header->timing) {
        record.hostTime = host;
        record.mediaTime = consumer_media_time(chain, t);
        record.rate = rate;
        t += kImageQueueRefresh;
        host += ticks;
    }
    header->timingCount = 4;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    // Raised last, after the fence: once both counts agree again, the records are complete.
    __atomic_add_fetch(&header->timingEndCount, 1, __ATOMIC_SEQ_CST);
}

void TNImageQueueShow(TNImageQueueSharedHeader *header, uint32_t flags)
{
    x_log("(image-queue%s%s", (header->flags & kTNImageQueueAsynchronous) ? " async" : "",
          (flags & 0x2) ? " changed" : "");
    Render::show_indent(1);
    x_log("(generation 0x%08x)", image_queue_generation(header, &header->generation));
    Render::show_indent(1);
    x_log("(samples");
    TNImageQueueEntry *entries = image_queue_entries(header);
    for (uint32_t i = 0; i < header->capacity; ++i) {
        const TNImageQueueEntry &entry = entries[i];
        // Only free slots are left out, so consumed and flushed entries are printed until the
        // producer collects them.
        if (consumer_load(&entry.kind) == kTNImageQueueKindFree)
            continue;
        Render::show_indent(2);
        x_log("(0x%llx %s [%d %d] %f (generation 0x%08x) %s%s%s)", static_cast<unsigned long long>(entry.imageId),
              consumer_kind_name(entry.kind), int(entry.width), int(entry.height), entry.displayTime,
              image_queue_generation(header, &entry.generation), consumer_state_name(entry.state),
              (entry.flags & kTNImageQueueImageOpaque) ? " opaque" : "",
              (entry.flags & kTNImageQueueImageFlipped) ? " flipped" : "");
    }
    x_log("))");
}
