#include "x-alloc.h"
#include "x-log.h"
#include "x-thread.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <utility>

namespace {

// The bootstrap cache's one magazine: count and capacity 0, no object, never changed.
x_magazine bootstrap_magazine = {0, 0, 0, {}};

template <size_t... I>
constexpr x_alloc_cache make_bootstrap_cache(std::index_sequence<I...>)
{
    return x_alloc_cache{{}, {}, 0, nullptr, nullptr, nullptr, 0, {((void)I, &bootstrap_magazine)...},
                         {((void)I, &bootstrap_magazine)...}};
}

} // namespace

x_alloc_cache x_alloc_bootstrap_cache = make_bootstrap_cache(std::make_index_sequence<X_ALLOC_CLASSES>());
__thread x_alloc_cache *x_alloc_tls_cache __attribute__((tls_model("initial-exec"))) = &x_alloc_bootstrap_cache;
__thread uint32_t x_alloc_refusals __attribute__((tls_model("initial-exec"))) = 0;

// A 4096-byte page: this header, then objects of one class packed against the page's end.
// The free chain's head is kept as a page offset (0 = none) so that the header stays at 24 bytes
// and every class keeps the capacity (4096 - 24) / size; the capacity itself follows from the
// class and is not stored.
struct x_slab {
    x_slab *next;
    x_slab *prev;
    uint16_t first_free;
    uint16_t in_use;
    uint32_t tag;
};
static_assert(sizeof(x_slab) == 24, "slab header");

// A depot entry: a magazine's address with the tag of the cache that parked it in its low bits
// (magazine records lie on cache-line boundaries, so those bits are free).
typedef uintptr_t x_depot_entry;

// A class's two lists of magazines, full and empty, each in the order they were parked, the
// oldest first. Their entries interleave behind their counts (the full list's i-th at 2i, the
// empty list's at 2i + 1): the lists mostly hold a few magazines, so a trip to the depot, which
// takes from one list and parks in the other, reads and writes one cache line besides the lock's,
// and a thread looking among the last few entries for one it parked itself does not read the
// records of magazines other threads have just written. A list never holds more than the limit:
// parking in a full list frees its oldest magazine, which the next trim would free.
struct alignas(64) x_depot {
    int32_t count[2];     // of the full and the empty list
    x_depot_entry entries[2 * X_DEPOT_LIST_LIMIT];
    x_slab slabs;         // list head: full slabs at the front
};

namespace {

enum DepotListKind : unsigned { full_list = 0, empty_list = 1 };

// One of a depot's two lists.
struct DepotList {
    x_depot *depot;
    DepotListKind kind;

    int32_t &count() const { return depot->count[kind]; }
    x_depot_entry &entry(int i) const { return depot->entries[2 * i + kind]; }
    x_magazine *magazine(int i) const
    {
        return reinterpret_cast<x_magazine *>(entry(i) & ~x_depot_entry(depot_tag_mask));
    }
    // Closes the gap of `removed` entries at `from` (the oldest entries when from is 0).
    void remove(int from, int removed) const
    {
        count() -= removed;
        for (int i = from; i < count(); ++i)
            entry(i) = entry(i + removed);
    }

    static constexpr unsigned depot_tag_mask = 63;
};

constexpr uint32_t slab_tag = 0xdeafbe00u;
// A magazine changes on every allocation and free of its thread, so it takes a block of whole
// cache lines (a class whose size is a multiple of 64, so its objects lie on line boundaries):
// two threads' magazines never share a line.
constexpr size_t cache_line = 64;
constexpr size_t magazine_bytes = (sizeof(x_magazine) + cache_line - 1) / cache_line * cache_line;
constexpr unsigned magazine_class = (magazine_bytes - 1) / 8;
static_assert(magazine_bytes % (DepotList::depot_tag_mask + 1) == 0, "magazine records leave room for a depot tag");
static_assert(magazine_bytes <= X_ALLOC_MAX_SMALL && 8 * (magazine_class + 1) == magazine_bytes,
              "magazine record");

constexpr unsigned class_size(unsigned size_class) { return 8 * (size_class + 1); }
constexpr unsigned class_capacity(unsigned size_class)
{
    return (X_SLAB_SIZE - sizeof(x_slab)) / class_size(size_class);
}
static_assert(class_capacity(0) == 509 && class_capacity(1) == 254 && class_capacity(2) == 169 &&
                  class_capacity(3) == 127 && class_capacity(7) == 63 && class_capacity(15) == 31 &&
                  class_capacity(24) == 20,
              "slab capacities");

constexpr uint64_t never = ~uint64_t(0);

} // namespace

struct x_allocator {
    // What every trip to the depot writes shares the lock's cache line, so that taking the lock
    // brings it all to the taker's processor in one transfer.
    alignas(64) x_spin_lock_t lock;
    int countdown;
    uint32_t last_stamp;
    int32_t age_limit;              // one second in stamp units
    // Trims are skipped when they cannot free anything. The epoch counts changes of the stamp:
    // within one epoch every stamp handed out is the same, so a magazine that entered a cache or
    // a depot list since the last trim in that epoch is of age 0 and one that was there then is
    // still as young as it was. Only a depot list reaching the length limit needs a new trim.
    uint64_t epoch;
    uint64_t depot_trim_epoch;
    bool depot_over_limit;
    int shift;
    unsigned caches_made;
    int slot_a;                     // the fast-path slot
    int slot_b;                     // the cache slot
    alignas(64) x_depot depots[X_ALLOC_CLASSES];
    x_alloc_cache caches;           // list head
    x_magazine shared_empty;        // empty when allocating, full when freeing
};

namespace {

std::atomic<x_allocator *> allocator_record{nullptr};
std::atomic<int> allocator_slot_b{0};
std::atomic<bool> allocator_done{false};
x_spin_lock_t allocator_init_lock = 0;

uint64_t monotonic_nanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

std::atomic<uint64_t (*)()> allocator_clock{monotonic_nanoseconds};
constexpr double clock_ticks_per_millisecond = 1e6;

template <typename T> void list_init(T *head) { head->next = head->prev = head; }

template <typename T> void list_unlink(T *node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

template <typename T> void list_append(T *head, T *node)
{
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
}

template <typename T> void list_prepend(T *head, T *node)
{
    node->next = head->next;
    node->prev = head;
    head->next->prev = node;
    head->next = node;
}

x_slab *slab_of(void *block)
{
    return reinterpret_cast<x_slab *>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(X_SLAB_SIZE - 1));
}

void *slab_object(x_slab *slab, uint16_t offset)
{
    return offset ? reinterpret_cast<char *>(slab) + offset : nullptr;
}

uint16_t slab_offset(x_slab *slab, void *block)
{
    return block ? static_cast<uint16_t>(static_cast<char *>(block) - reinterpret_cast<char *>(slab)) : 0;
}

x_slab *slab_make(unsigned size_class)
{
    void *page = std::aligned_alloc(X_SLAB_SIZE, X_SLAB_SIZE);
    if (!page) {
        x_warn("Tarnel: out of memory for a slab\n");
        std::abort();
    }
    auto *slab = static_cast<x_slab *>(page);
    const unsigned size = class_size(size_class);
    const unsigned capacity = class_capacity(size_class);
    slab->in_use = 0;
    slab->tag = slab_tag | size_class;
    // Consecutive allocations are eight objects apart: 0, 8, 16 ..., then 1, 9, ..., last 7, 15 ...
    char *end = static_cast<char *>(page) + X_SLAB_SIZE;
    void **link = nullptr;
    slab->first_free = 0;
    for (unsigned chain = 0; chain < 8; ++chain) {
        for (unsigned i = chain; i < capacity; i += 8) {
            char *object = end - (i + 1) * size;
            if (link)
                *link = object;
            else
                slab->first_free = slab_offset(slab, object);
            link = reinterpret_cast<void **>(object);
        }
    }
    *link = nullptr;
    return slab;
}

bool slab_kept_by_another(x_allocator *allocator, unsigned size_class, const x_slab *slab,
                          const x_alloc_cache *taker)
{
    for (const x_alloc_cache *cache = allocator->caches.next; cache != &allocator->caches; cache = cache->next)
        if (cache != taker && cache->slab[size_class] == slab)
            return true;
    return false;
}

// Allocator lock held. The taker takes from the last slab unless another thread keeps to it; then
// from the slab it keeps to itself while that has free objects, else from a new slab. Threads
// that take objects at the same time thus each fill a slab of their own, and their blocks share
// cache lines with their own blocks rather than with those of other threads, which would make
// every write to a block a transfer of its line between processors.
x_slab *slab_to_take_from(x_allocator *allocator, unsigned size_class, x_alloc_cache *taker)
{
    x_slab *head = &allocator->depots[size_class].slabs;
    x_slab *slab = head->prev;
    if (slab == head || !slab->first_free || slab_kept_by_another(allocator, size_class, slab, taker)) {
        slab = taker->slab[size_class];
        if (!slab || !slab->first_free) {
            slab = slab_make(size_class);
            list_append(head, slab);
        }
    }
    taker->slab[size_class] = slab;
    return slab;
}

// Allocator lock held.
void *x_slab_alloc(x_allocator *allocator, unsigned size_class, x_alloc_cache *taker)
{
    x_slab *head = &allocator->depots[size_class].slabs;
    x_slab *slab = slab_to_take_from(allocator, size_class, taker);
    void *object = slab_object(slab, slab->first_free);
    slab->first_free = slab_offset(slab, *static_cast<void **>(object));
    if (++slab->in_use == class_capacity(size_class)) {
        list_unlink(slab);
        list_prepend(head, slab);
    }
    return object;
}

// Allocator lock held.
void x_slab_free(x_allocator *allocator, unsigned size_class, void *block)
{
    x_slab *slab = slab_of(block);
    const bool was_full = slab->first_free == 0;
    *static_cast<void **>(block) = slab_object(slab, slab->first_free);
    slab->first_free = slab_offset(slab, block);
    if (--slab->in_use == 0) {
        for (x_alloc_cache *cache = allocator->caches.next; cache != &allocator->caches; cache = cache->next)
            if (cache->slab[size_class] == slab)
                cache->slab[size_class] = nullptr;
        list_unlink(slab);
        std::free(slab);
    } else if (was_full) {
        list_unlink(slab);
        list_append(&allocator->depots[size_class].slabs, slab);
    }
}

// Allocator lock held. Reads the clock at most once per 10 stamps.
uint32_t x_allocator_timestamp(x_allocator *allocator)
{
    if (allocator->countdown != 0) {
        --allocator->countdown;
        return allocator->last_stamp;
    }
    uint64_t ticks = allocator_clock.load(std::memory_order_relaxed)();
    const uint32_t stamp = static_cast<uint32_t>(static_cast<int64_t>(ticks) >> allocator->shift);
    if (stamp != allocator->last_stamp)
        ++allocator->epoch;
    allocator->last_stamp = stamp;
    allocator->countdown = 9;
    return allocator->last_stamp;
}

int32_t age_of(uint32_t now, uint32_t stamp) { return static_cast<int32_t>(now - stamp); }

// Writes the loaded state back to the class's active magazine record. The shared empty magazine
// (the only one of capacity 0) never changes, so it is not written.
void magazine_unload(x_alloc_cache *cache, unsigned size_class)
{
    if (cache->capacity[size_class] == 0)
        return;
    x_magazine *magazine = cache->active[size_class];
    magazine->count = cache->count[size_class];
}

// Makes a magazine the class's active one (the previous one must have been unloaded).
void magazine_load(x_alloc_cache *cache, unsigned size_class, x_magazine *magazine)
{
    cache->active[size_class] = magazine;
    cache->count[size_class] = magazine->count;
    cache->capacity[size_class] = magazine->capacity;
}

// Allocator lock held.
void x_magazine_free(x_allocator *allocator, unsigned size_class, x_magazine *magazine)
{
    if (magazine == &allocator->shared_empty)
        return;
    for (unsigned i = magazine->count; i-- > 0;)
        x_slab_free(allocator, size_class, magazine->rounds[i]);
    x_slab_free(allocator, magazine_class, magazine);
}

// Allocator lock held. Frees the list's `dropped` oldest magazines.
void depot_drop_oldest(x_allocator *allocator, DepotList list, int dropped, unsigned size_class)
{
    for (int i = 0; i < dropped; ++i)
        x_magazine_free(allocator, size_class, list.magazine(i));
    list.remove(0, dropped);
}

// Allocator lock held. Frees the oldest magazines while the list is at its limit or the oldest
// is a second old.
void trim_list(x_allocator *allocator, uint32_t now, DepotList list, unsigned size_class)
{
    int dropped = 0;
    while (dropped < list.count() &&
           (list.count() - dropped >= X_DEPOT_LIST_LIMIT ||
            age_of(now, list.magazine(dropped)->stamp) >= allocator->age_limit))
        ++dropped;
    depot_drop_oldest(allocator, list, dropped, size_class);
}

// Allocator lock held.
void x_depot_trim(x_allocator *allocator, uint32_t now, x_depot *depot, unsigned size_class)
{
    trim_list(allocator, now, DepotList{depot, full_list}, size_class);
    trim_list(allocator, now, DepotList{depot, empty_list}, size_class);
}

// Allocator lock held; now is a stamp of the current epoch.
void trim_depots(x_allocator *allocator, uint32_t now)
{
    if (allocator->depot_trim_epoch == allocator->epoch && !allocator->depot_over_limit &&
        allocator->age_limit > 0)
        return;
    for (unsigned c = 0; c < X_ALLOC_CLASSES; ++c)
        x_depot_trim(allocator, now, &allocator->depots[c], c);
    allocator->depot_trim_epoch = allocator->epoch;
    allocator->depot_over_limit = false;
}

// Allocator lock held; now is a stamp of the current epoch.
void x_alloc_cache_trim(x_alloc_cache *cache, uint32_t now)
{
    x_allocator *allocator = cache->allocator;
    if (cache->trim_epoch == allocator->epoch && allocator->age_limit > 0) {
        trim_depots(allocator, now);
        return;
    }
    cache->trim_epoch = allocator->epoch;
    x_magazine *shared = &allocator->shared_empty;
    for (unsigned c = 0; c < X_ALLOC_CLASSES; ++c) {
        if (cache->active[c] != shared && age_of(now, cache->active[c]->stamp) > allocator->age_limit) {
            magazine_unload(cache, c);
            x_magazine_free(allocator, c, cache->active[c]);
            magazine_load(cache, c, shared);
        }
        if (cache->spare[c] != shared && age_of(now, cache->spare[c]->stamp) > allocator->age_limit) {
            x_magazine_free(allocator, c, cache->spare[c]);
            cache->spare[c] = shared;
        }
    }
    trim_depots(allocator, now);
}

void x_alloc_cache_dispose(void *value)
{
    auto *cache = static_cast<x_alloc_cache *>(value);
    x_allocator *allocator = cache->allocator;
    if (x_alloc_tls_cache == cache)
        x_alloc_tls_cache = &x_alloc_bootstrap_cache;
    {
        X::SpinLockGuard guard(&allocator->lock);
        list_unlink(cache);
        for (unsigned c = 0; c < X_ALLOC_CLASSES; ++c) {
            magazine_unload(cache, c);
            x_magazine_free(allocator, c, cache->active[c]);
            x_magazine_free(allocator, c, cache->spare[c]);
        }
        trim_depots(allocator, x_allocator_timestamp(allocator));
    }
    x_thread_slot_set(allocator->slot_a, nullptr);
    x_thread_slot_set(allocator->slot_b, nullptr);
    std::free(cache);
}

x_allocator *x_allocator_create()
{
    auto *allocator = static_cast<x_allocator *>(std::aligned_alloc(alignof(x_allocator), sizeof(x_allocator)));
    if (!allocator) {
        x_warn("Tarnel: out of memory for the allocator\n");
        std::abort();
    }
    std::memset(static_cast<void *>(allocator), 0, sizeof(x_allocator));
    allocator->slot_a = x_thread_slot_new(x_alloc_cache_dispose);
    allocator->slot_b = x_thread_slot_new(x_alloc_cache_dispose);
    list_init(&allocator->caches);
    for (x_depot &depot : allocator->depots)
        list_init(&depot.slabs);
    allocator->depot_trim_epoch = never;

    const double ticks_per_millisecond = clock_ticks_per_millisecond;
    int shift = 0;
    for (int k = 1; k <= 24; ++k)
        if (double(1u << k) <= ticks_per_millisecond)
            shift = k;
    allocator->shift = shift;
    allocator->age_limit = static_cast<int32_t>(ticks_per_millisecond / double(1u << shift) * 1000 + 0.5);
    return allocator;
}

void x_allocator_init_once()
{
    if (allocator_done.load(std::memory_order_acquire))
        return;
    X::SpinLockGuard guard(&allocator_init_lock);
    if (allocator_done.load(std::memory_order_relaxed))
        return;
    x_allocator *allocator = x_allocator_create();
    allocator_record.store(allocator, std::memory_order_release);
    allocator_slot_b.store(allocator->slot_b, std::memory_order_release);
    allocator_done.store(true, std::memory_order_release);
}

x_alloc_cache *x_alloc_cache_create(x_allocator *allocator)
{
    // Cache-line aligned for the same reason as the magazines.
    constexpr size_t bytes = (sizeof(x_alloc_cache) + cache_line - 1) / cache_line * cache_line;
    auto *cache = static_cast<x_alloc_cache *>(std::aligned_alloc(cache_line, bytes));
    if (!cache) {
        x_warn("Tarnel: out of memory for a thread cache\n");
        std::abort();
    }
    cache->allocator = allocator;
    cache->trim_epoch = never;
    for (unsigned c = 0; c < X_ALLOC_CLASSES; ++c) {
        cache->spare[c] = &allocator->shared_empty;
        cache->slab[c] = nullptr;
        cache->depot_misses[full_list][c] = cache->depot_misses[empty_list][c] = 0;
        magazine_load(cache, c, &allocator->shared_empty);
    }
    x_thread_slot_set(allocator->slot_a, cache);
    x_thread_slot_set(allocator->slot_b, cache);
    x_alloc_tls_cache = cache;
    X::SpinLockGuard guard(&allocator->lock);
    // Caches made 64 apart share a tag: each may then take the other's magazines for its own,
    // which only weakens the preference for them.
    cache->depot_tag = static_cast<uint8_t>(allocator->caches_made++ & DepotList::depot_tag_mask);
    list_prepend(&allocator->caches, cache);
    return cache;
}

// The calling thread's own cache, made when it has none.
x_alloc_cache *slow_path_cache()
{
    if (int slot_b = allocator_slot_b.load(std::memory_order_acquire)) {
        if (auto *cache = static_cast<x_alloc_cache *>(x_thread_slot_get(slot_b))) {
            x_alloc_tls_cache = cache;
            return cache;
        }
    }
    return x_alloc_thread_cache();
}

} // namespace

x_alloc_cache *x_alloc_thread_cache()
{
    x_allocator_init_once();
    x_allocator *allocator = allocator_record.load(std::memory_order_acquire);
    if (auto *cache = static_cast<x_alloc_cache *>(x_thread_slot_get(allocator->slot_b)))
        return cache;
    return x_alloc_cache_create(allocator);
}

namespace {

// A thread takes back the magazines it parked itself. Another thread's full magazine holds blocks
// whose cache lines that thread's live blocks share: were it taken, the two threads would write to
// the same lines for as long as those blocks live, and a little of such traffic spreads, as the
// blocks are freed and handed out again, until most lines are shared. Another thread's empty one
// brings over its record. So a thread takes one of another's only once it has found none of its own
// this many times since it last parked one in the list: a thread that allocates and frees alike
// soon finds its own again and meanwhile takes objects from its own slab or makes a magazine; a
// thread that only allocates in a class (the blocks freed by another) or only frees takes the
// other threads' magazines after the first few.
constexpr uint8_t depot_misses_before_others = 4 * X_MAGAZINE_CAPACITY;

// Allocator lock held. Takes a magazine of a depot list for the taker: the newest it parked
// itself among the last few, else (see above) the newest of another thread, else none (null).
x_magazine *depot_take(DepotList list, x_alloc_cache *taker, unsigned size_class)
{
    constexpr int search = 8;
    const int last = list.count() - 1;
    int pick = -1;
    for (int i = last; i >= 0 && i > last - search; --i)
        if ((list.entry(i) & DepotList::depot_tag_mask) == taker->depot_tag) {
            pick = i;
            break;
        }
    uint8_t &misses = taker->depot_misses[list.kind][size_class];
    if (pick < 0) {
        if (last < 0 || misses < depot_misses_before_others) {
            if (misses != UINT8_MAX)
                ++misses;
            return nullptr;
        }
        pick = last;
    }
    x_magazine *magazine = list.magazine(pick);
    list.remove(pick, 1);
    return magazine;
}

// Allocator lock held.
void depot_park(x_allocator *allocator, DepotList list, x_magazine *magazine, x_alloc_cache *parker,
                unsigned size_class)
{
    if (list.count() == X_DEPOT_LIST_LIMIT)
        depot_drop_oldest(allocator, list, 1, size_class);
    list.entry(list.count()++) = reinterpret_cast<x_depot_entry>(magazine) | parker->depot_tag;
    parker->depot_misses[list.kind][size_class] = 0;
    if (list.count() >= X_DEPOT_LIST_LIMIT)
        allocator->depot_over_limit = true;
}

void swap_active_and_spare(x_alloc_cache *cache, unsigned size_class)
{
    x_magazine *active = cache->active[size_class];
    magazine_unload(cache, size_class);
    magazine_load(cache, size_class, cache->spare[size_class]);
    cache->spare[size_class] = active;
}

// Copies n rounds front to back, so `to` may overlap `from` from below. Half a magazine, the usual
// amount, is one copy of a fixed size rather than a call to the C library.
void move_rounds(void **to, void *const *from, unsigned n)
{
    if (n == X_MAGAZINE_CAPACITY / 2u) {
        void *half[X_MAGAZINE_CAPACITY / 2u];
        std::memcpy(half, from, sizeof half);
        std::memcpy(to, half, sizeof half);
        return;
    }
    for (unsigned i = 0; i < n; ++i)
        to[i] = from[i];
}

// Objects move between a class's two magazines half a magazine at a time rather than by swapping
// the magazines: after a swap the active magazine is full (or empty) and one free (or allocation)
// later it is at its other end again, so a thread whose allocations and frees alternate near that
// point would take the slow path at every step. Half full, it is eight steps from either end.

// The active magazine is empty: it takes the spare's newest objects, half a magazine or all the
// spare holds when that is less. (Halving what the spare holds instead would bring a thread that
// allocates more than it frees back here after 8, 4, 2 and 1 objects.) The shared empty magazine
// holds nothing and is swapped out instead.
void take_half_of_spare(x_alloc_cache *cache, unsigned size_class)
{
    if (cache->capacity[size_class] == 0)
        return swap_active_and_spare(cache, size_class);
    x_magazine *spare = cache->spare[size_class];
    const unsigned count = cache->count[size_class];
    const unsigned wanted = std::min<unsigned>(spare->count, X_MAGAZINE_CAPACITY / 2u);
    const unsigned moved = std::min<unsigned>(cache->capacity[size_class] - count, wanted);
    spare->count = static_cast<uint8_t>(spare->count - moved);
    move_rounds(cache->active[size_class]->rounds + count, spare->rounds + spare->count, moved);
    cache->count[size_class] = static_cast<uint8_t>(count + moved);
}

// The active magazine is full: its older half goes to the spare, as much as the spare has room
// for; the newer half, the blocks most likely still in the processor's cache, stays active.
void give_half_to_spare(x_alloc_cache *cache, unsigned size_class)
{
    if (cache->capacity[size_class] == 0)
        return swap_active_and_spare(cache, size_class);
    x_magazine *spare = cache->spare[size_class];
    void **rounds = cache->active[size_class]->rounds;
    const unsigned count = cache->count[size_class];
    const unsigned moved = std::min<unsigned>(spare->capacity - spare->count, count / 2u);
    move_rounds(spare->rounds + spare->count, rounds, moved);
    move_rounds(rounds, rounds + moved, count - moved);
    spare->count = static_cast<uint8_t>(spare->count + moved);
    cache->count[size_class] = static_cast<uint8_t>(count - moved);
}

// Both magazines of the class are empty. Under the allocator lock, trades the spare for a full
// magazine of the depot, or takes one object straight from the slabs when the depot has none it
// may take (and returns it; otherwise null).
__attribute__((noinline)) void *refill_from_depot(x_alloc_cache *cache, unsigned size_class)
{
    x_allocator *allocator = cache->allocator;
    X::SpinLockGuard guard(&allocator->lock);
    x_depot *depot = &allocator->depots[size_class];
    x_magazine *full = depot_take(DepotList{depot, full_list}, cache, size_class);
    if (!full)
        return x_slab_alloc(allocator, size_class, cache);
    const uint32_t now = x_allocator_timestamp(allocator);
    full->stamp = now;
    x_magazine *spare = cache->spare[size_class];
    if (spare != &allocator->shared_empty) {
        spare->stamp = now;
        depot_park(allocator, DepotList{depot, empty_list}, spare, cache, size_class);
    }
    magazine_unload(cache, size_class);
    cache->spare[size_class] = cache->active[size_class];
    magazine_load(cache, size_class, full);
    return nullptr;
}

// Both magazines of the class are full. Under the allocator lock, trades the spare for an empty
// magazine (from the depot or new), then trims.
__attribute__((noinline)) void flush_to_depot(x_alloc_cache *cache, unsigned size_class)
{
    x_allocator *allocator = cache->allocator;
    X::SpinLockGuard guard(&allocator->lock);
    x_depot *depot = &allocator->depots[size_class];
    x_magazine *empty = depot_take(DepotList{depot, empty_list}, cache, size_class);
    if (!empty) {
        empty = static_cast<x_magazine *>(x_slab_alloc(allocator, magazine_class, cache));
        empty->count = 0;
        empty->capacity = X_MAGAZINE_CAPACITY;
    }
    const uint32_t now = x_allocator_timestamp(allocator);
    empty->stamp = now;
    x_magazine *spare = cache->spare[size_class];
    if (spare != &allocator->shared_empty) {
        spare->stamp = now;
        depot_park(allocator, DepotList{depot, full_list}, spare, cache, size_class);
    }
    magazine_unload(cache, size_class);
    cache->spare[size_class] = cache->active[size_class];
    magazine_load(cache, size_class, empty);
    x_alloc_cache_trim(cache, now);
}

} // namespace

void *x_alloc_refill(x_alloc_cache *cache, unsigned size_class)
{
    if (__builtin_expect(cache == &x_alloc_bootstrap_cache, 0))
        cache = slow_path_cache();
    for (;;) {
        if (cache->count[size_class])
            return cache->active[size_class]->rounds[--cache->count[size_class]];
        if (cache->spare[size_class]->count)
            take_half_of_spare(cache, size_class);
        else if (void *block = refill_from_depot(cache, size_class))
            return block;
        else   // a full magazine came from the depot; the spare is empty
            give_half_to_spare(cache, size_class);
    }
}

void x_free_flush(x_alloc_cache *cache, unsigned size_class, void *block)
{
    if (__builtin_expect(cache == &x_alloc_bootstrap_cache, 0))
        cache = slow_path_cache();
    for (;;) {
        if (cache->count[size_class] != cache->capacity[size_class]) {
            cache->active[size_class]->rounds[cache->count[size_class]++] = block;
            return;
        }
        const x_magazine *spare = cache->spare[size_class];
        if (spare->count != spare->capacity) {
            give_half_to_spare(cache, size_class);
        } else {
            flush_to_depot(cache, size_class);   // now the spare is the full one, the active empty
            take_half_of_spare(cache, size_class);
        }
    }
}

// Sizes 0 and above 200 bytes.
void *x_alloc_slow(size_t size)
{
#ifdef ORELITH_SYSTEM_MALLOC
    return x_alloc(size);
#else
    x_alloc_cache *cache = x_alloc_tls_cache;
    if (cache == &x_alloc_bootstrap_cache)
        cache = slow_path_cache();
    if (size > X_ALLOC_MAX_SMALL)
        return x_alloc_counted(std::malloc(size));
    return x_alloc_refill(cache, x_alloc_class(size));
#endif
}

// Sizes 0 and above 200 bytes.
void *x_calloc_slow(size_t size)
{
#ifdef ORELITH_SYSTEM_MALLOC
    return x_calloc(size);
#else
    if (size > X_ALLOC_MAX_SMALL) {
        if (x_alloc_tls_cache == &x_alloc_bootstrap_cache)
            slow_path_cache();
        return x_alloc_counted(std::calloc(1, size));
    }
    return x_alloc_slow(size);   // nothing to clear for 0 bytes
#endif
}

// Sizes 0 and above 200 bytes.
void x_free_slow(void *block, size_t size)
{
#ifdef ORELITH_SYSTEM_MALLOC
    (void)size;
    std::free(block);
#else
    if (!block)
        return;
    x_alloc_cache *cache = x_alloc_tls_cache;
    if (cache == &x_alloc_bootstrap_cache)
        cache = slow_path_cache();
    if (size > X_ALLOC_MAX_SMALL)
        return std::free(block);
    x_free_flush(cache, x_alloc_class(size), block);
#endif
}

void x_free_chain_slow(void *first, size_t size, size_t link_offset)
{
#ifdef ORELITH_SYSTEM_MALLOC
    (void)size;
    while (first) {
        void *next = *reinterpret_cast<void **>(static_cast<char *>(first) + link_offset);
        std::free(first);
        first = next;
    }
#else
    x_alloc_cache *cache = x_alloc_tls_cache;
    if (cache == &x_alloc_bootstrap_cache)
        cache = slow_path_cache();
    const unsigned size_class = x_alloc_class(size);
    while (first) {
        void *next = *reinterpret_cast<void **>(static_cast<char *>(first) + link_offset);
        if (size > X_ALLOC_MAX_SMALL) {
            std::free(first);
        } else {
            if (cache->count[size_class] != cache->capacity[size_class]) {
                cache->active[size_class]->rounds[cache->count[size_class]++] = first;
            } else {
                x_free_flush(cache, size_class, first);
            }
        }
        first = next;
    }
#endif
}

x_allocator *x_allocator_get()
{
    x_allocator_init_once();
    return allocator_record.load(std::memory_order_acquire);
}

void x_allocator_get_statistics(x_allocator *allocator, x_alloc_class_statistics rows[X_ALLOC_CLASSES])
{
    X::SpinLockGuard guard(&allocator->lock);
    for (unsigned c = 0; c < X_ALLOC_CLASSES; ++c) {
        x_alloc_class_statistics &row = rows[c];
        row = x_alloc_class_statistics{int(class_size(c)), 0, 0, 0, 0, 0};
        const x_depot &depot = allocator->depots[c];
        for (const x_slab *slab = depot.slabs.next; slab != &depot.slabs; slab = slab->next) {
            ++row.slabs;
            row.used += slab->in_use;
            row.free += int(class_capacity(c)) - slab->in_use;
        }
        row.full = depot.count[full_list] * X_MAGAZINE_CAPACITY;
        for (const x_alloc_cache *cache = allocator->caches.next; cache != &allocator->caches;
             cache = cache->next)
            row.cache += cache->count[c] + cache->spare[c]->count;
    }
}

void x_allocator_show_statistics(x_allocator *allocator)
{
    x_alloc_class_statistics rows[X_ALLOC_CLASSES];
    x_allocator_get_statistics(allocator, rows);
    x_log("%5s %5s %5s %5s %5s %5s\n", "size", "slabs", "used", "free", "full", "cache");
    x_alloc_class_statistics total{0, 0, 0, 0, 0, 0};
    for (const x_alloc_class_statistics &row : rows) {
        x_log("%5d %5d %5d %5d %5d %5d\n", row.size, row.slabs, row.used, row.free, row.full, row.cache);
        total.slabs += row.slabs;
        total.used += row.used * row.size;
        total.free += row.free * row.size;
        total.full += row.full * row.size;
        total.cache += row.cache * row.size;
    }
    x_log("%5s %5d %5d %5d %5d %5d\n", "total", total.slabs, total.used, total.free, total.full, total.cache);
}

void x_allocator_set_clock(uint64_t (*clock)())
{
    allocator_clock.store(clock ? clock : monotonic_nanoseconds, std::memory_order_relaxed);
}
