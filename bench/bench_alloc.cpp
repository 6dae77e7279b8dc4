// x_alloc/x_free of 8 to 200-byte blocks beside glibc malloc/free and mimalloc, with one and
// four threads, in two patterns: batches allocated and then freed, and a ring of live blocks
// replaced one at a time. Prints the time ratios at the end.
#include "ratio_reporter.h"
#include "x-alloc.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <mimalloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

#define ALLOC_BENCHMARKS(pattern)                                                                  \
    BENCHMARK_TEMPLATE(pattern, XAlloc)->Threads(1)->Threads(4)->UseRealTime();                   \
    BENCHMARK_TEMPLATE(pattern, Glibc)->Threads(1)->Threads(4)->UseRealTime();                    \
    BENCHMARK_TEMPLATE(pattern, Mimalloc)->Threads(1)->Threads(4)->UseRealTime();

ALLOC_BENCHMARKS(Batch)
ALLOC_BENCHMARKS(Ring)

// Prints x_alloc's time per operation relative to its peers, from the runs the reporter kept.
void print_ratios(const RatioReporter &reporter)
{
    std::printf("\nx_alloc time per operation relative to its peers (below 1 = faster):\n");
    for (const char *pattern : {"Batch", "Ring"})
        for (int threads : {1, 4}) {
            auto find = [&](const char *allocator) {
                return reporter.nanoseconds(std::string(pattern) + "<" + allocator + ">/real_time/threads:" +
                                            std::to_string(threads));
            };
            const double ours = find("XAlloc"), glibc = find("Glibc"), mimalloc = find("Mimalloc");
            if (ours > 0 && glibc > 0 && mimalloc > 0)
                std::printf("  %-5s %d thread%s: %.2f ns per op; vs glibc %.2f, vs mimalloc %.2f\n", pattern,
                            threads, threads == 1 ? " " : "s", ours, ours / glibc, ours / mimalloc);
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
