// x_alloc/x_free of 8 to 200-byte blocks beside glibc malloc/free and mimalloc, with one and
// four threads, in three patterns: batches allocated and then freed, a ring of live blocks
// replaced one at a time, and blocks handed round a ring of threads (each freed by another thread
// than the one that allocated it); and the allocator's lock taken and released with nobody
// waiting, beside a glibc mutex. Prints the time ratios at the end; with
// --benchmark_repetitions=N also each repetition of x_alloc against mimalloc's median, and the
// slowest repetition of each peer against its own median, so that a tail of slow runs shows.
#include "ratio_reporter.h"
#include "x-alloc.h"
#include "x-thread.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <mimalloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Linking mimalloc's shared library makes it the process's malloc and free (under glibc's other
// names too), so the glibc peer takes glibc's own definitions from libc itself.
struct GlibcLibrary {
    void *(*malloc)(size_t) = nullptr;
    void (*free)(void *) = nullptr;

    GlibcLibrary()
    {
        if (void *library = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD)) {
            malloc = reinterpret_cast<void *(*)(size_t)>(dlsym(library, "malloc"));
            free = reinterpret_cast<void (*)(void *)>(dlsym(library, "free"));
        }
    }

    bool is_glibc() const
    {
        Dl_info info{};
        return malloc && free && dladdr(reinterpret_cast<void *>(malloc), &info) && info.dli_fname &&
               std::strstr(info.dli_fname, "libc.so");
    }
};
const GlibcLibrary glibc;

struct XAlloc {
    static void *alloc(size_t size) { return x_alloc(size); }
    static void release(void *block, size_t size) { x_free(block, size); }
};

struct Glibc {
    static void *alloc(size_t size) { return glibc.malloc(size); }
    static void release(void *block, size_t) { glibc.free(block); }
};

struct Mimalloc {
    static void *alloc(size_t size) { return mi_malloc(size); }
    static void release(void *block, size_t) { mi_free(block); }
};

// A fixed pseudo-random sequence of sizes from 8 to 200 bytes, the same for every allocator.
const std::vector<size_t> &sizes()
{
    static const std::vector<size_t> table = [] {
        std::vector<size_t> result(4096);
        uint32_t state = 12345;
        for (size_t &size : result) {
            state = state * 1664525u + 1013904223u;
            size = 8 + (state >> 8) % 193;
        }
        return result;
    }();
    return table;
}

template <typename A> void Batch(benchmark::State &state)
{
    constexpr size_t kBatch = 64;
    const std::vector<size_t> &table = sizes();
    void *blocks[kBatch];
    size_t next = size_t(state.thread_index()) * 977;
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) {
            const size_t size = table[(next + i) & 4095];
            blocks[i] = A::alloc(size);
            *static_cast<char *>(blocks[i]) = char(i);
        }
        benchmark::DoNotOptimize(blocks);
        for (size_t i = 0; i < kBatch; ++i)
            A::release(blocks[i], table[(next + i) & 4095]);
        next += kBatch;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

template <typename A> void Ring(benchmark::State &state)
{
    constexpr size_t kLive = 1024;
    const std::vector<size_t> &table = sizes();
    std::vector<void *> blocks(kLive);
    std::vector<size_t> block_sizes(kLive);
    size_t next = size_t(state.thread_index()) * 977;
    for (size_t i = 0; i < kLive; ++i) {
        block_sizes[i] = table[next++ & 4095];
        blocks[i] = A::alloc(block_sizes[i]);
    }
    uint32_t pick = 777;
    for (auto _ : state) {
        pick = pick * 1664525u + 1013904223u;
        const size_t slot = (pick >> 10) % kLive;
        A::release(blocks[slot], block_sizes[slot]);
        block_sizes[slot] = table[next++ & 4095];
        blocks[slot] = A::alloc(block_sizes[slot]);
        *static_cast<char *>(blocks[slot]) = 1;
    }
    for (size_t i = 0; i < kLive; ++i)
        A::release(blocks[i], block_sizes[i]);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A single-producer single-consumer queue of blocks, one per benchmark thread: thread i puts into
// the mailbox of thread i + 1 (modulo the thread count) and takes from its own.
struct Mailbox {
    static constexpr size_t kSlots = 256;
    struct Slot {
        void *block;
        size_t size;
    };
    alignas(64) std::atomic<size_t> taken{0};
    alignas(64) std::atomic<size_t> put{0};
    Slot slots[kSlots];

    bool push(void *block, size_t size)
    {
        const size_t p = put.load(std::memory_order_relaxed);
        if (p - taken.load(std::memory_order_acquire) == kSlots)
            return false;
        slots[p % kSlots] = {block, size};
        put.store(p + 1, std::memory_order_release);
        return true;
    }
    bool pop(Slot *slot)
    {
        const size_t t = taken.load(std::memory_order_relaxed);
        if (t == put.load(std::memory_order_acquire))
            return false;
        *slot = slots[t % kSlots];
        taken.store(t + 1, std::memory_order_release);
        return true;
    }
};
Mailbox mailboxes[8];

// Each iteration allocates a block and hands it to the next thread, then frees what the previous
// thread handed over: every free (but those of a full mailbox's overflow) crosses threads. With
// one thread the mailbox is its own, so the pattern degenerates to a short queue.
template <typename A> void Handoff(benchmark::State &state)
{
    const std::vector<size_t> &table = sizes();
    const int threads = state.threads();
    Mailbox &next_box = mailboxes[(state.thread_index() + 1) % threads];
    Mailbox &own_box = mailboxes[state.thread_index()];
    size_t next = size_t(state.thread_index()) * 977;
    Mailbox::Slot slot;
    for (auto _ : state) {
        const size_t size = table[next++ & 4095];
        void *block = A::alloc(size);
        *static_cast<char *>(block) = 1;
        if (!next_box.push(block, size))
            A::release(block, size);
        if (own_box.pop(&slot))
            A::release(slot.block, slot.size);
    }
    // Every thread has left the loop (the benchmark waits for all): nothing is put any more.
    while (own_box.pop(&slot))
        A::release(slot.block, slot.size);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

#define ALLOC_BENCHMARKS(pattern)                                                                  \
    BENCHMARK_TEMPLATE(pattern, XAlloc)->Threads(1)->Threads(4)->UseRealTime();                   \
    BENCHMARK_TEMPLATE(pattern, Glibc)->Threads(1)->Threads(4)->UseRealTime();                    \
    BENCHMARK_TEMPLATE(pattern, Mimalloc)->Threads(1)->Threads(4)->UseRealTime();

ALLOC_BENCHMARKS(Batch)
ALLOC_BENCHMARKS(Ring)
ALLOC_BENCHMARKS(Handoff)

// A lock nobody else wants, taken and released: what every trip to the depot pays for its lock.
struct SpinLock {
    x_spin_lock_t word = 0;
    void lock() { x_spin_lock(&word); }
    void unlock() { x_spin_unlock(&word); }
};

struct GlibcMutex {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }
};

template <typename L> void LockUnlock(benchmark::State &state)
{
    static L lock;
    for (auto _ : state) {
        lock.lock();
        benchmark::ClobberMemory();
        lock.unlock();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK_TEMPLATE(LockUnlock, SpinLock);
BENCHMARK_TEMPLATE(LockUnlock, GlibcMutex);

// Also keeps each run's CPU time per iteration: on a machine with more runnable threads than cores
// the wall time (the benchmarks' own measure) mostly counts the time a thread waited for a core.
class AllocRatioReporter : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (median || run.run_type == Run::RT_Iteration))
                _cpu[run.run_name.str()] = run.GetAdjustedCPUTime();
            auto items = run.counters.find("items_per_second");
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && items != run.counters.end() &&
                items->second.value > 0)
                _repetitions[run.run_name.str()].push_back(1e9 / items->second.value);
        }
    }

    // Nanoseconds per operation of each repetition of the named run, in the order they ran.
    const std::vector<double> &repetitions(const std::string &run_name) const
    {
        static const std::vector<double> none;
        auto it = _repetitions.find(run_name);
        return it == _repetitions.end() ? none : it->second;
    }

    // CPU time per iteration of the named run, or 0 where it did not run or failed.
    double cpu_time(const std::string &run_name) const
    {
        auto it = _cpu.find(run_name);
        return it == _cpu.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> _cpu;
    std::map<std::string, std::vector<double>> _repetitions;
};

// The slowest of a run's repetitions against the run's median (1 without repetitions).
double worst_against_median(const AllocRatioReporter &reporter, const std::string &run_name)
{
    const double median = reporter.nanoseconds(run_name);
    double worst = 0;
    for (double ns : reporter.repetitions(run_name))
        worst = std::max(worst, ns);
    return median > 0 && worst > 0 ? worst / median : 1.0;
}

// Each repetition of x_alloc against mimalloc's median, the worst one, and the slowest repetition
// of each peer against its own median: a tail of slow runs of one allocator and not the others
// is its own.
void print_repetitions(const AllocRatioReporter &reporter, const std::string &ours, const std::string &glibc,
                       const std::string &mimalloc)
{
    const std::vector<double> &runs = reporter.repetitions(ours);
    const double peer = reporter.nanoseconds(mimalloc);
    if (runs.size() < 2 || peer <= 0)
        return;
    std::printf("          each repetition vs mimalloc's median:");
    double worst = 0;
    for (double ns : runs) {
        std::printf(" %.2f", ns / peer);
        worst = std::max(worst, ns / peer);
    }
    std::printf("; worst %.2f\n", worst);
    std::printf("          slowest repetition vs its own median: x_alloc %.2f, glibc %.2f, mimalloc %.2f\n",
                worst_against_median(reporter, ours), worst_against_median(reporter, glibc),
                worst_against_median(reporter, mimalloc));
}

// Prints x_alloc's time per operation relative to its peers, from the runs the reporter kept.
void print_ratios(const AllocRatioReporter &reporter)
{
    std::printf("\nx_alloc wall time per operation relative to its peers (below 1 = faster), and its CPU time\n"
                "relative to mimalloc's:\n");
    for (const char *pattern : {"Batch", "Ring", "Handoff"})
        for (int threads : {1, 4}) {
            auto name = [&](const char *allocator) {
                return std::string(pattern) + "<" + allocator + ">/real_time/threads:" + std::to_string(threads);
            };
            const double ours = reporter.nanoseconds(name("XAlloc")), glibc = reporter.nanoseconds(name("Glibc")),
                         mimalloc = reporter.nanoseconds(name("Mimalloc"));
            const double ours_cpu = reporter.cpu_time(name("XAlloc")),
                         mimalloc_cpu = reporter.cpu_time(name("Mimalloc"));
            if (ours > 0 && glibc > 0 && mimalloc > 0 && mimalloc_cpu > 0) {
                std::printf("  %-7s %d thread%s: %.2f ns per op; vs glibc %.2f, vs mimalloc %.2f (CPU time %.2f)\n",
                            pattern, threads, threads == 1 ? " " : "s", ours, ours / glibc, ours / mimalloc,
                            ours_cpu / mimalloc_cpu);
                print_repetitions(reporter, name("XAlloc"), name("Glibc"), name("Mimalloc"));
            }
        }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The glibc peer must be glibc's allocator, or its ratio means nothing.
    if (!glibc.is_glibc()) {
        std::fprintf(stderr, "glibc's malloc cannot be found\n");
        return 1;
    }
    AllocRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    const double spin = reporter.nanoseconds("LockUnlock<SpinLock>"), mutex = reporter.nanoseconds("LockUnlock<GlibcMutex>");
    if (spin > 0 && mutex > 0)
        std::printf("\nx_spin_lock and x_spin_unlock with nobody waiting: %.2f ns, vs a glibc mutex %.2f\n", spin,
                    spin / mutex);
    benchmark::Shutdown();
    return 0;
}
