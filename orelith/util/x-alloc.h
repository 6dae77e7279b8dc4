#ifndef ORELITH_X_ALLOC_H
#define ORELITH_X_ALLOC_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The small-object allocator. Blocks of up to 200 bytes come from per-thread caches of
// magazines without any lock; magazines are exchanged with a process-wide depot that is backed
// by 4096-byte slabs under one spin lock. Larger blocks go to malloc. Blocks carry no size
// header: a block is freed with the size it was allocated with (any size of the same class).
// With ORELITH_SYSTEM_MALLOC every block goes to malloc, so that sanitizers see each one.

enum {
    X_ALLOC_CLASSES = 25,      // class c holds blocks of 8 (c + 1) bytes
    X_ALLOC_MAX_SMALL = 200,
    X_SLAB_SIZE = 4096,
    X_MAGAZINE_CAPACITY = 16,
    X_DEPOT_LIST_LIMIT = 32,
};

struct x_allocator;
struct x_slab;

// A magazine holds its objects in an array rather than chaining them through their first words:
// the allocator then never reads or writes a block's memory, so a block handed from one thread to
// another, or sharing a cache line with another thread's blocks, costs no miss in the allocator.
// It is not linked into the depot either (the depot keeps its own arrays of magazines), so a
// thread reads another thread's magazine only when it takes it.
struct x_magazine {
    uint8_t count;
    uint8_t capacity;
    uint32_t stamp;
    void *rounds[X_MAGAZINE_CAPACITY];   // last in, first out
};

struct x_alloc_cache {
    // The count and capacity of each class's active magazine while it is active: kept here, so
    // that the fast paths test them without reaching the magazine and those of all classes share
    // one cache line; the count is written back to the magazine record when the magazine leaves
    // the active place.
    uint8_t count[X_ALLOC_CLASSES];
    uint8_t capacity[X_ALLOC_CLASSES];
    uint8_t depot_tag;         // marks the magazines this cache parks in the depot (see depot_take)
    x_alloc_cache *next;
    x_alloc_cache *prev;
    x_allocator *allocator;
    uint64_t trim_epoch;       // clock epoch of this cache's last trim (see x_alloc_cache_trim)
    x_magazine *active[X_ALLOC_CLASSES];
    x_magazine *spare[X_ALLOC_CLASSES];
    // The slab each class last took an object from straight from the slabs: the thread keeps
    // to it while it has free objects (see x_slab_alloc).
    x_slab *slab[X_ALLOC_CLASSES];
    // For the full and the empty depot list of each class: the trips on which this cache found
    // no magazine of its own there since it last parked one there (saturating; see depot_take).
    uint8_t depot_misses[2][X_ALLOC_CLASSES];
};

// Stands in for the cache of a thread that has none yet (or whose cache has been disposed):
// its magazines are all one record with count and capacity 0, so the first allocation and the
// first free of every class fall through to the slow paths, which make the thread's own cache.
// The fast paths thus need no test of the thread's slot.
extern x_alloc_cache x_alloc_bootstrap_cache;

// The calling thread's cache, mirroring its allocator slot so that the fast path is one load.
// Never null: the bootstrap cache until the thread has a cache of its own.
extern __thread x_alloc_cache *x_alloc_tls_cache __attribute__((tls_model("initial-exec")));

// How many of the calling thread's requests for blocks above 200 bytes the C heap has refused.
// Code that makes an object out of many parts compares the count before and after (X::Refusals):
// a part that came out null for want of memory then shows, where a null part may otherwise be a
// value without a form of its own.
extern __thread uint32_t x_alloc_refusals __attribute__((tls_model("initial-exec")));

// Counts a refusal when the C heap gave null.
inline void *x_alloc_counted(void *block)
{
    if (__builtin_expect(!block, 0))
        ++x_alloc_refusals;
    return block;
}

void *x_alloc_slow(size_t size);
void *x_calloc_slow(size_t size);
void x_free_slow(void *block, size_t size);
void x_free_chain_slow(void *first, size_t size, size_t link_offset);
void *x_alloc_refill(x_alloc_cache *cache, unsigned size_class) __attribute__((noinline));
void x_free_flush(x_alloc_cache *cache, unsigned size_class, void *block) __attribute__((noinline));
x_alloc_cache *x_alloc_thread_cache();

// A request of 0 bytes is served from the smallest class.
inline unsigned x_alloc_class(size_t size)
{
    return size ? static_cast<unsigned>((size - 1) >> 3) : 0u;
}

// True for 1 to 200 bytes: one unsigned comparison sends both 0 and large sizes elsewhere.
inline bool x_alloc_is_small(size_t size)
{
    return size - 1 < size_t(X_ALLOC_MAX_SMALL);
}

inline void *x_alloc(size_t size)
{
#ifdef ORELITH_SYSTEM_MALLOC
    void *block = std::malloc(size ? size : 1);
    if (!block && size <= X_ALLOC_MAX_SMALL)
        std::abort();
    return x_alloc_counted(block);
#else
    if (__builtin_expect(!x_alloc_is_small(size), 0))
        return x_alloc_slow(size);
    const size_t size_class = (size - 1) >> 3;
    x_alloc_cache *cache = x_alloc_tls_cache;
    unsigned count = cache->count[size_class];
    if (__builtin_expect(count != 0, 1)) {
        cache->count[size_class] = static_cast<uint8_t>(--count);
        return cache->active[size_class]->rounds[count];
    }
    return x_alloc_refill(cache, static_cast<unsigned>(size_class));
#endif
}

inline void *x_calloc(size_t size)
{
#ifdef ORELITH_SYSTEM_MALLOC
    void *block = std::calloc(1, size ? size : 1);
    if (!block && size <= X_ALLOC_MAX_SMALL)
        std::abort();
    return x_alloc_counted(block);
#else
    if (__builtin_expect(!x_alloc_is_small(size), 0))
        return x_calloc_slow(size);
    void *block = x_alloc(size);
    std::memset(block, 0, size);
    return block;
#endif
}

inline void x_free(void *block, size_t size)
{
#ifdef ORELITH_SYSTEM_MALLOC
    (void)size;
    std::free(block);
#else
    if (__builtin_expect(!x_alloc_is_small(size), 0))
        return x_free_slow(block, size);
    if (__builtin_expect(!block, 0))
        return;
    const size_t size_class = (size - 1) >> 3;
    x_alloc_cache *cache = x_alloc_tls_cache;
    const unsigned count = cache->count[size_class];
    if (__builtin_expect(count != cache->capacity[size_class], 1)) {
        cache->active[size_class]->rounds[count] = block;
        cache->count[size_class] = static_cast<uint8_t>(count + 1);
        return;
    }
    x_free_flush(cache, static_cast<unsigned>(size_class), block);
#endif
}

// Frees a chain of blocks of one size linked through the pointer at link_offset in each block.
inline void x_free_chain(void *first, size_t size, size_t link_offset)
{
    if (first)
        x_free_chain_slow(first, size, link_offset);
}

// Statistics of one size class, as x_allocator_show_statistics prints them.
struct x_alloc_class_statistics {
    int size;
    int slabs;
    int used;         // objects in use, counting those parked in magazines
    int free;         // free objects in slabs
    int full;         // objects in full depot magazines, 16 a magazine
    int cache;        // objects in thread caches' magazines
};

x_allocator *x_allocator_get();
void x_allocator_get_statistics(x_allocator *allocator, x_alloc_class_statistics rows[X_ALLOC_CLASSES]);
void x_allocator_show_statistics(x_allocator *allocator);

// The clock behind magazine ages, in nanoseconds; tests replace it. Null restores the default.
void x_allocator_set_clock(uint64_t (*clock)());

namespace X {

// Routes a class's new and delete to the small-object allocator. The new gives null, without
// running the constructor, when a class of more than 200 bytes cannot get its block (smaller ones
// always get one): `new` of such a class must be tested.
struct Allocator {
    static void *operator new(size_t size) noexcept { return x_alloc(size); }
    static void operator delete(void *block, size_t size) { x_free(block, size); }
};

// The same, with objects starting zero-filled.
struct Allocator0 {
    static void *operator new(size_t size) noexcept { return x_calloc(size); }
    static void operator delete(void *block, size_t size) { x_free(block, size); }
};

// Tells whether a request of the calling thread was refused since it was made.
class Refusals {
public:
    bool any() const { return x_alloc_refusals != _start; }

private:
    uint32_t _start = x_alloc_refusals;
};

class Uncopyable {
protected:
    Uncopyable() = default;
    ~Uncopyable() = default;

public:
    Uncopyable(const Uncopyable &) = delete;
    Uncopyable &operator=(const Uncopyable &) = delete;
};

} // namespace X

#endif
