#include "x-alloc.h"
#include "x-log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Magazine ages follow this clock, so the tests decide when a second has passed.
std::atomic<uint64_t> fake_nanoseconds{1000000000000ull};
uint64_t fake_clock() { return fake_nanoseconds.load(); }

struct FakeClock : testing::Environment {
    void SetUp() override { x_allocator_set_clock(fake_clock); }
};
const auto *fake_clock_environment = testing::AddGlobalTestEnvironment(new FakeClock);

#ifdef ORELITH_SYSTEM_MALLOC
#define SKIP_WITHOUT_SLABS() GTEST_SKIP() << "blocks go to malloc in this build"
#else
#define SKIP_WITHOUT_SLABS() (void)0
#endif

x_alloc_class_statistics class_row(size_t size)
{
    x_alloc_class_statistics rows[X_ALLOC_CLASSES];
    x_allocator_get_statistics(x_allocator_get(), rows);
    return rows[x_alloc_class(size)];
}

uintptr_t page_of(void *block) { return reinterpret_cast<uintptr_t>(block) & ~uintptr_t(X_SLAB_SIZE - 1); }

template <typename F> void on_new_thread(F body)
{
    std::thread thread(body);
    thread.join();
}

// A thread that stays alive and runs the functions given to it one at a time, each to its end
// before run returns, so that a test can interleave the work of several living threads.
class Worker {
public:
    Worker() : _thread([this] { serve(); }) {}
    ~Worker()
    {
        run(nullptr);
        _thread.join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void run(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _task = std::move(task);
        _pending = true;
        _changed.notify_all();
        _changed.wait(lock, [this] { return !_pending; });
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return _pending; });
            std::function<void()> task = std::move(_task);
            if (task) {
                lock.unlock();
                task();
                lock.lock();
            }
            _pending = false;
            _changed.notify_all();
            if (!task)
                return;
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::function<void()> _task;
    bool _pending = false;
    std::thread _thread;
};

// Ends enough short-lived threads that one of them reads the (advanced) clock while trimming
// the depots at its end.
void retire_aged_magazines()
{
    fake_nanoseconds += 3000000000ull;
    for (int i = 0; i < 12; ++i)
        on_new_thread([] { x_free(x_alloc(8), 8); });
}

// Each test below owns the size classes it inspects, so that the shared slab lists start empty.
constexpr size_t kAddressSize = 168;      // class 20
constexpr size_t kCapacitySize = 8;       // class 0
constexpr size_t kMagazineSize = 88;      // class 10
constexpr size_t kDepotSize = 104;        // class 12
constexpr size_t kSlabMoveSize = 200;     // class 24
constexpr size_t kCallocSize = 24;        // class 2
constexpr size_t kOwnSlabSize = 120;      // class 14
constexpr size_t kOwnMagazineSize = 136;  // class 16
constexpr size_t kMoveSize = 40;          // class 4
constexpr size_t kOthersSize = 152;       // class 18

// Objects of the class in use outside the thread's own live blocks: in slabs' use counts but
// neither parked in the depot nor held in a cache's magazines.
int objects_unaccounted(size_t size)
{
    const x_alloc_class_statistics row = class_row(size);
    return row.used - row.full - row.cache;
}

// Frees the last `frees` live blocks and then allocates `allocations` more, checking that no
// block is handed out while it is still live.
void free_then_allocate(std::vector<void *> &live, int frees, int allocations, size_t size)
{
    for (int i = 0; i < frees && !live.empty(); ++i) {
        x_free(live.back(), size);
        live.pop_back();
    }
    for (int i = 0; i < allocations; ++i) {
        void *block = x_alloc(size);
        ASSERT_EQ(std::find(live.begin(), live.end(), block), live.end()) << "handed out twice";
        live.push_back(block);
    }
}

} // namespace

TEST(XAlloc, SizesMapToClassesOfEightBytes)
{
    const struct {
        size_t size;
        unsigned size_class;
    } cases[] = {{0, 0}, {1, 0}, {8, 0}, {9, 1}, {16, 1}, {17, 2}, {100, 12}, {193, 24}, {200, 24}};
    for (const auto &c : cases)
        EXPECT_EQ(x_alloc_class(c.size), c.size_class) << c.size;
}

TEST(XAlloc, FirstAllocationsComeStraightFromANewSlabEightObjectsApart)
{
    SKIP_WITHOUT_SLABS();
    on_new_thread([] {
        void *first = x_alloc(kAddressSize);
        void *second = x_alloc(kAddressSize - 7);   // same class
        const uintptr_t page = page_of(first);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first), page + X_SLAB_SIZE - kAddressSize);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(second), page + X_SLAB_SIZE - 9 * kAddressSize);
        x_alloc_class_statistics row = class_row(kAddressSize);
        EXPECT_EQ(row.slabs, 1);
        EXPECT_EQ(row.used, 2);
        EXPECT_EQ(row.free, int((X_SLAB_SIZE - 24) / kAddressSize) - 2);
        x_free(first, kAddressSize);
        x_free(second, kAddressSize);
    });
    EXPECT_EQ(class_row(kAddressSize).slabs, 0);
}

TEST(XAlloc, APageHoldsFiveHundredNineEightByteBlocks)
{
    SKIP_WITHOUT_SLABS();
    on_new_thread([] {
        std::vector<void *> blocks;
        for (int i = 0; i < 510; ++i)
            blocks.push_back(x_alloc(kCapacitySize));
        for (int i = 1; i < 509; ++i)
            EXPECT_EQ(page_of(blocks[i]), page_of(blocks[0])) << i;
        EXPECT_NE(page_of(blocks[509]), page_of(blocks[0]));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[1]), reinterpret_cast<uintptr_t>(blocks[0]) - 64);
        for (void *block : blocks)
            x_free(block, kCapacitySize);
    });
    retire_aged_magazines();
    EXPECT_EQ(class_row(kCapacitySize).slabs, 0);
}

TEST(XAlloc, FreesFillMagazinesAndTheThirtyThirdParksOneInTheDepot)
{
    SKIP_WITHOUT_SLABS();
    on_new_thread([] {
        std::vector<void *> blocks;
        for (int i = 0; i < 40; ++i)
            blocks.push_back(x_alloc(kMagazineSize));
        const struct {
            int frees;      // frees done so far
            int full;       // objects in full depot magazines
            int cache;      // objects in this thread's magazines
        } steps[] = {{16, 0, 16}, {32, 0, 32}, {33, 16, 17}, {40, 16, 24}};
        int done = 0;
        for (const auto &step : steps) {
            for (; done < step.frees; ++done)
                x_free(blocks[done], kMagazineSize);
            x_alloc_class_statistics row = class_row(kMagazineSize);
            EXPECT_EQ(row.full, step.full) << step.frees;
            EXPECT_EQ(row.cache, step.cache) << step.frees;
            EXPECT_EQ(row.used, 40) << step.frees;
        }
        // Allocating again empties the active magazine, then takes the spare.
        for (int i = 0; i < 24; ++i)
            blocks[i] = x_alloc(kMagazineSize);
        EXPECT_EQ(class_row(kMagazineSize).cache, 0);
        for (int i = 0; i < 24; ++i)
            x_free(blocks[i], kMagazineSize);
    });
    retire_aged_magazines();
    EXPECT_EQ(class_row(kMagazineSize).slabs, 0);
}

TEST(XAlloc, DepotListIsCutBackToThirtyOneEvenWhenYoung)
{
    SKIP_WITHOUT_SLABS();
    on_new_thread([] {
        std::vector<void *> blocks;
        const int count = 32 + 40 * X_MAGAZINE_CAPACITY;
        for (int i = 0; i < count; ++i)
            blocks.push_back(x_alloc(kDepotSize));
        for (void *block : blocks)
            x_free(block, kDepotSize);
        EXPECT_EQ(class_row(kDepotSize).full, 31 * X_MAGAZINE_CAPACITY);
    });
    retire_aged_magazines();
    EXPECT_EQ(class_row(kDepotSize).slabs, 0);
}

TEST(XAlloc, FullSlabRegainingAnObjectMovesToTheBackAndIsAllocatedFrom)
{
    SKIP_WITHOUT_SLABS();
    on_new_thread([] {
        // 20 objects of 200 bytes fill a page; the 21st starts a second one.
        std::vector<void *> blocks;
        for (int i = 0; i < 21; ++i)
            blocks.push_back(x_alloc(kSlabMoveSize));
        EXPECT_EQ(class_row(kSlabMoveSize).slabs, 2);
        EXPECT_NE(page_of(blocks[20]), page_of(blocks[0]));
        on_new_thread([&] {
            // A fresh thread has no magazine yet: the free goes to a new magazine, and the next
            // allocation of another fresh thread comes from the slabs' back, the first page.
            x_free(blocks[3], kSlabMoveSize);
        });
        void *again = nullptr;
        on_new_thread([&] { again = x_alloc(kSlabMoveSize); });
        EXPECT_EQ(page_of(again), page_of(blocks[0]));
        blocks[3] = again;
        for (void *block : blocks)
            x_free(block, kSlabMoveSize);
    });
    retire_aged_magazines();
    EXPECT_EQ(class_row(kSlabMoveSize).slabs, 0);
}

TEST(XAlloc, ThreadsTakingFromTheSlabsAtOnceEachKeepToASlabOfTheirOwn)
{
    SKIP_WITHOUT_SLABS();
    Worker first, second;
    void *blocks[4] = {};
    first.run([&] { blocks[0] = x_alloc(kOwnSlabSize); });
    second.run([&] { blocks[1] = x_alloc(kOwnSlabSize); });
    first.run([&] { blocks[2] = x_alloc(kOwnSlabSize); });
    second.run([&] { blocks[3] = x_alloc(kOwnSlabSize); });
    EXPECT_NE(page_of(blocks[1]), page_of(blocks[0]));
    EXPECT_EQ(page_of(blocks[2]), page_of(blocks[0]));
    EXPECT_EQ(page_of(blocks[3]), page_of(blocks[1]));
    // Still eight objects apart within each slab.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[2]), reinterpret_cast<uintptr_t>(blocks[0]) - 8 * kOwnSlabSize);
    first.run([&] {
        x_free(blocks[0], kOwnSlabSize);
        x_free(blocks[2], kOwnSlabSize);
    });
    second.run([&] {
        x_free(blocks[1], kOwnSlabSize);
        x_free(blocks[3], kOwnSlabSize);
    });
}

TEST(XAlloc, ARefillTakesBackAMagazineTheThreadParkedBeforeOneOfAnotherThread)
{
    SKIP_WITHOUT_SLABS();
    constexpr int kCount = 2 * X_MAGAZINE_CAPACITY + 1;   // the last free parks a full magazine
    Worker first, second;
    std::vector<void *> firsts, seconds;
    auto allocate = [](std::vector<void *> &blocks) {
        for (int i = 0; i < kCount; ++i)
            blocks.push_back(x_alloc(kOwnMagazineSize));
    };
    auto release = [](const std::vector<void *> &blocks) {
        for (void *block : blocks)
            x_free(block, kOwnMagazineSize);
    };
    // Both allocate before either frees, so that neither takes the other's magazine.
    first.run([&] { allocate(firsts); });
    second.run([&] { allocate(seconds); });
    first.run([&] { release(firsts); });
    second.run([&] { release(seconds); });
    EXPECT_EQ(class_row(kOwnMagazineSize).full, 2 * X_MAGAZINE_CAPACITY);
    first.run([&] {
        // The active and the spare magazine hold 17 blocks; the 18th allocation refills.
        std::vector<void *> again;
        for (int i = 0; i < X_MAGAZINE_CAPACITY + 2; ++i)
            again.push_back(x_alloc(kOwnMagazineSize));
        EXPECT_NE(std::find(firsts.begin(), firsts.begin() + X_MAGAZINE_CAPACITY, again.back()),
                  firsts.begin() + X_MAGAZINE_CAPACITY);
        EXPECT_EQ(class_row(kOwnMagazineSize).full, X_MAGAZINE_CAPACITY);
        for (void *block : again)
            x_free(block, kOwnMagazineSize);
    });
}

TEST(XAlloc, AnotherThreadsFullMagazineIsTakenOnlyAfterSixtyFourTripsFoundNoneOfTheTakersOwn)
{
    SKIP_WITHOUT_SLABS();
    constexpr int kParked = 2 * X_MAGAZINE_CAPACITY + 1;   // the last free parks a full magazine
    constexpr int kMisses = 4 * X_MAGAZINE_CAPACITY;
    std::vector<void *> parked;
    auto was_parked = [&](void *block) { return std::find(parked.begin(), parked.end(), block) != parked.end(); };
    {
        Worker parker, taker;
        parker.run([&] {
            for (int i = 0; i < kParked; ++i)
                parked.push_back(x_alloc(kOthersSize));
            for (void *block : parked)
                x_free(block, kOthersSize);
        });
        ASSERT_EQ(class_row(kOthersSize).full, X_MAGAZINE_CAPACITY);
        taker.run([&] {
            // Both of the taker's magazines stay empty: every allocation is a trip to the depot,
            // which holds only the parker's magazine, so the object comes from the slabs.
            std::vector<void *> taken;
            for (int i = 0; i < kMisses; ++i)
                taken.push_back(x_alloc(kOthersSize));
            EXPECT_EQ(std::count_if(taken.begin(), taken.end(), was_parked), 0);
            EXPECT_EQ(class_row(kOthersSize).full, X_MAGAZINE_CAPACITY);
            // The next trip takes the parker's magazine: a thread that only allocates in a class
            // lives on the magazines that the threads freeing its blocks park.
            taken.push_back(x_alloc(kOthersSize));
            EXPECT_TRUE(was_parked(taken.back()));
            EXPECT_EQ(class_row(kOthersSize).full, 0);
            for (void *block : taken)
                x_free(block, kOthersSize);
        });
    }
    retire_aged_magazines();
    EXPECT_EQ(class_row(kOthersSize).slabs, 0);
}

TEST(XAlloc, BlocksMovingBetweenAThreadsMagazinesAreHandedOutOnceAndNeverLost)
{
    SKIP_WITHOUT_SLABS();
    on_new_thread([] {
        const int outside = objects_unaccounted(kMoveSize);
        std::vector<void *> live;
        free_then_allocate(live, 0, 80, kMoveSize);
        // Runs that leave the thread's two magazines (16 objects each) empty, with one object,
        // half full, full, one over (a magazine parked in the depot) and back through each,
        // including the steps that alternate at the point where one magazine ends.
        const struct {
            int frees;
            int allocations;
        } steps[] = {{1, 0},  {0, 1},  {16, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 2},  {15, 0}, {1, 0},
                     {0, 1},  {1, 0},  {0, 32}, {33, 0}, {0, 1}, {1, 0}, {0, 17}, {40, 0}, {0, 40},
                     {8, 8}, {24, 0}, {0, 24}};
        for (const auto &step : steps) {
            free_then_allocate(live, step.frees, step.allocations, kMoveSize);
            ASSERT_EQ(objects_unaccounted(kMoveSize), outside + int(live.size()))
                << step.frees << " frees, " << step.allocations << " allocations";
        }
        // A long walk of single frees and allocations crossing every boundary many times.
        uint32_t state = 2024;
        for (int i = 0; i < 20000; ++i) {
            state = state * 1664525u + 1013904223u;
            const bool release = (state >> 16) % 2 == 0 && !live.empty();
            free_then_allocate(live, release ? 1 : 0, release ? 0 : 1, kMoveSize);
            if (live.size() > 160)
                free_then_allocate(live, 40, 0, kMoveSize);
        }
        EXPECT_EQ(objects_unaccounted(kMoveSize), outside + int(live.size()));
        free_then_allocate(live, int(live.size()), 0, kMoveSize);
    });
    retire_aged_magazines();
    EXPECT_EQ(class_row(kMoveSize).slabs, 0);
}

TEST(XAlloc, CallocClearsExactlyTheRequestedBytes)
{
    SKIP_WITHOUT_SLABS();
    on_new_thread([] {
        auto *block = static_cast<unsigned char *>(x_alloc(kCallocSize));
        std::memset(block, 0xff, kCallocSize);
        x_free(block, kCallocSize);
        auto *cleared = static_cast<unsigned char *>(x_calloc(20));
        ASSERT_EQ(cleared, block);   // the magazine hands back the block just freed
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(cleared[i], 0) << i;
        for (int i = 20; i < 24; ++i)
            EXPECT_EQ(cleared[i], 0xff) << i;
        x_free(cleared, 20);
    });
}

TEST(XAlloc, NullFreeAndEdgeSizesAreHandled)
{
    x_free(nullptr, 8);
    x_free(nullptr, 4000);
    x_free_chain(nullptr, 16, 0);
    void *empty = x_alloc(0);
    ASSERT_NE(empty, nullptr);
    x_free(empty, 0);
    auto *large = static_cast<char *>(x_calloc(201));
    ASSERT_NE(large, nullptr);
    for (int i = 0; i < 201; ++i)
        ASSERT_EQ(large[i], 0);
    x_free(large, 201);
}

TEST(XAlloc, ChainsAreFreedThroughTheirLinkOffset)
{
    struct Node {
        int payload[5];
        Node *link;
    };
    Node *chain = nullptr;
    for (int i = 0; i < 100; ++i) {
        auto *node = static_cast<Node *>(x_alloc(sizeof(Node)));
        node->link = chain;
        chain = node;
    }
    x_free_chain(chain, sizeof(Node), offsetof(Node, link));
}

namespace {

// Each thread allocates blocks of every size, checks its pattern, frees half itself and hands the
// other half to the next thread, which frees them. Returns the number of blocks found changed.
int exercise_every_class_across_threads()
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::vector<std::pair<unsigned char *, size_t>>> handed(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<std::pair<unsigned char *, size_t>> mine;
            for (int round = 0; round < kRounds; ++round)
                for (size_t size = 1; size <= 260; size += (size < 200 ? 1 : 30)) {
                    auto *block = static_cast<unsigned char *>(x_alloc(size));
                    std::memset(block, (t * 31 + int(size)) & 0xff, size);
                    mine.emplace_back(block, size);
                }
            for (auto &[block, size] : mine)
                for (size_t i = 0; i < size; ++i)
                    if (block[i] != ((t * 31 + int(size)) & 0xff)) {
                        ++failures;
                        break;
                    }
            for (size_t i = 0; i < mine.size(); i += 2)
                x_free(mine[i].first, mine[i].second);
            for (size_t i = 1; i < mine.size(); i += 2)
                handed[(t + 1) % kThreads].push_back(mine[i]);
        });
    for (std::thread &thread : threads)
        thread.join();
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (auto &[block, size] : handed[t])
                x_free(block, size);
        });
    for (std::thread &thread : threads)
        thread.join();
    return failures.load();
}

} // namespace

TEST(XAlloc, EveryClassFromManyThreadsWithCrossThreadFreesReturnsEverySlab)
{
    EXPECT_EQ(exercise_every_class_across_threads(), 0);

#ifndef ORELITH_SYSTEM_MALLOC
    retire_aged_magazines();
    // Whatever is still in use sits in the caches of live threads (this one's): nothing is
    // parked in the depot and no slab is kept without objects in use.
    x_alloc_class_statistics rows[X_ALLOC_CLASSES];
    x_allocator_get_statistics(x_allocator_get(), rows);
    for (const auto &row : rows) {
        EXPECT_EQ(row.full, 0) << row.size;
        if (row.used == 0)
            EXPECT_EQ(row.slabs, 0) << row.size;
    }
#endif
}

// Many more threads than processors hand batches of blocks round a ring while they allocate, so
// that trips to the depot meet a held lock and wait, some of them asleep. Each block carries its
// maker's stamp in every byte: a block handed to two threads at once, or lost, shows. Every thread
// ends well within the bound.
TEST(XAlloc, BlocksHandedRoundManyMoreThreadsThanProcessorsArriveIntact)
{
    constexpr int kThreads = 16, kRounds = 1500, kBatch = 12;
    struct Block {
        unsigned char *bytes;
        size_t size;
        unsigned char stamp;
    };
    struct Mailbox {
        std::mutex mutex;
        std::vector<Block> blocks;
    };
    struct Shared {
        Mailbox boxes[kThreads];
        std::atomic<int> changed{0};
        std::atomic<long> received{0};
        std::mutex mutex;
        std::condition_variable done;
        int finished = 0;
    };
    auto shared = std::make_shared<Shared>();
    auto check_and_free = [](Shared &sh, std::vector<Block> &blocks) {
        for (const Block &block : blocks) {
            for (size_t i = 0; i < block.size; ++i)
                if (block.bytes[i] != block.stamp) {
                    ++sh.changed;
                    break;
                }
            x_free(block.bytes, block.size);
        }
        sh.received += long(blocks.size());
        blocks.clear();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([shared, t, check_and_free] {
            std::vector<Block> batch, arrived;
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kBatch; ++i) {
                    const size_t size = 8 + size_t((round * 37 + i * 53 + t * 11) % 193);
                    const auto stamp = static_cast<unsigned char>(t * 16 + round + i);
                    auto *bytes = static_cast<unsigned char *>(x_alloc(size));
                    std::memset(bytes, stamp, size);
                    batch.push_back({bytes, size, stamp});
                }
                {
                    Mailbox &next = shared->boxes[(t + 1) % kThreads];
                    std::lock_guard<std::mutex> lock(next.mutex);
                    next.blocks.insert(next.blocks.end(), batch.begin(), batch.end());
                }
                batch.clear();
                {
                    Mailbox &own = shared->boxes[t];
                    std::lock_guard<std::mutex> lock(own.mutex);
                    arrived.swap(own.blocks);
                }
                check_and_free(*shared, arrived);
            }
            std::lock_guard<std::mutex> lock(shared->mutex);
            ++shared->finished;
            shared->done.notify_all();
        });
    bool all_through;
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        all_through = shared->done.wait_for(lock, std::chrono::seconds(120),
                                            [&] { return shared->finished == kThreads; });
    }
    for (std::thread &thread : threads)
        all_through ? thread.join() : thread.detach();
    ASSERT_TRUE(all_through) << "some threads never got through";
    // On a thread that ends, so that no live thread's cache keeps what the others made.
    on_new_thread([&] {
        for (Mailbox &box : shared->boxes)
            check_and_free(*shared, box.blocks);
    });
    EXPECT_EQ(shared->changed.load(), 0);
    EXPECT_EQ(shared->received.load(), long(kThreads) * kRounds * kBatch);
    retire_aged_magazines();
}

TEST(XAlloc, EverySlabIsReturnedOnceAllThreadsHaveEnded)
{
    SKIP_WITHOUT_SLABS();
    // In a process of its own, whose main thread never allocates: once the workers have ended
    // and their parked magazines have aged, no class may keep a slab, an object or a magazine.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int failures = exercise_every_class_across_threads();
            retire_aged_magazines();
            x_alloc_class_statistics rows[X_ALLOC_CLASSES];
            x_allocator_get_statistics(x_allocator_get(), rows);
            int kept = 0;
            for (const auto &row : rows)
                if (row.slabs || row.used || row.full || row.cache) {
                    std::fprintf(stderr, "class %d: %d slabs, %d used, %d full, %d cached\n", row.size,
                                 row.slabs, row.used, row.full, row.cache);
                    ++kept;
                }
            std::exit(failures || kept ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(XAlloc, IdleThreadMagazinesAreFreedAfterASecond)
{
    SKIP_WITHOUT_SLABS();
    constexpr size_t kIdleSize = 56;   // class 6
    constexpr size_t kOtherSize = 64;  // class 7
    on_new_thread([] {
        std::vector<void *> blocks;
        for (int i = 0; i < 8; ++i)
            blocks.push_back(x_alloc(kIdleSize));
        for (void *block : blocks)
            x_free(block, kIdleSize);
        EXPECT_EQ(class_row(kIdleSize).cache, 8);
        // More than a second later the flushes in another class trim this thread's old
        // magazines (the clock is read on every tenth stamp, so there are enough of them).
        fake_nanoseconds += 2000000000ull;
        std::vector<void *> others;
        for (int i = 0; i < 16 * X_MAGAZINE_CAPACITY; ++i)
            others.push_back(x_alloc(kOtherSize));
        for (void *block : others)
            x_free(block, kOtherSize);
        EXPECT_EQ(class_row(kIdleSize).cache, 0);
        EXPECT_EQ(class_row(kIdleSize).slabs, 0);
    });
}

TEST(XAlloc, StatisticsPrintAHeaderARowPerClassAndATotal)
{
    FILE *capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    FILE *previous = x_log_set_stream(capture);
    x_allocator_show_statistics(x_allocator_get());
    x_log_set_stream(previous);
    std::rewind(capture);
    std::vector<std::string> lines;
    char line[256];
    while (std::fgets(line, sizeof line, capture))
        lines.emplace_back(line);
    std::fclose(capture);
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], " size slabs  used  free  full cache\n");
    EXPECT_EQ(lines[1].substr(0, 6), "    8 ");
    EXPECT_EQ(lines[25].substr(0, 6), "  200 ");
    EXPECT_EQ(lines[26].substr(0, 6), "total ");
}

namespace {
struct Zeroed : X::Allocator0 {
    long fields[6];
};
struct Plain : X::Allocator {
    char bytes[40];
};
} // namespace

TEST(XAlloc, AllocatorBasesRouteNewAndDelete)
{
    auto *zeroed = new Zeroed;
    for (long field : zeroed->fields)
        EXPECT_EQ(field, 0);
    delete zeroed;
    auto *plain = new Plain;
    std::memset(plain->bytes, 1, sizeof plain->bytes);
    delete plain;
}
