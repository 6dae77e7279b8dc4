// The producer side of image queues, and the consumer operations driven by synthetic updates.

#include "objects/image-queue.h"

#include "render/images/image.h"
#include "render/images/pixel-buffer.h"
#include "geometry/pixel-format.h"
#include "render/images/shared-memory.h"
#include "render/model/timing.h"
#include "render/update/update.h"
#include "../render/render-test-support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace TN;
using RenderTest::StderrCapture;

namespace {

// Bounds handed to every synthetic update; the tests look only at the update's time, stamp and
// seeds.
const DRRect kQueueTestBounds = {{0, 0}, {100, 100}};

// Reads a field by byte offset instead of through the struct, so a moved member fails the layout
// test even if all the code agrees on the new place. The copy avoids alignment and aliasing
// trouble.
template <class T>
T raw(const void *block, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t *>(block) + offset, sizeof value);
    return value;
}

// Every callback call: (kind, id, info).
struct Calls {
    struct Call {
        uint32_t kind;
        uint64_t id;
    };
    std::vector<Call> calls;
    // Ids in the order the callbacks came, since some tests check that order as well as the set.
    std::vector<uint64_t> ids() const
    {
        std::vector<uint64_t> result;
        for (const Call &c : calls)
            result.push_back(c.id);
        return result;
    }
};

// The info pointer must be the address of a Calls, as the fixture's insert passes it.
void record_call(uint32_t kind, uint64_t id, void *info)
{
    static_cast<Calls *>(info)->calls.push_back({kind, id});
}

// Gives each test a fresh queue of four 64 x 48 entries. The callbacks write into the calls
// member, so it has to outlive the queue; TearDown releases the queue while the members still
// exist.
struct QueueFixture : testing::Test {
    void SetUp() override { queue = TNImageQueueCreate(64, 48, 4); }
    void TearDown() override { OBRelease(queue); }

    TNImageQueueSharedHeader *header() { return image_queue_shared_header(queue); }
    // A reference into the shared block itself, so a test can write an entry's state and play the
    // consumer without running a selection.
    TNImageQueueEntry &entry(uint32_t i) { return image_queue_entries(header())[i]; }
    bool insert(double time, uint64_t id, uint32_t flags = 0)
    {
        return TNImageQueueInsertImage(queue, time, kTNImageQueueKindBuffer, id, flags, record_call, &calls);
    }
    // One consumer pass at time with a fresh update.
    bool select(double time, float rate = 1, uint32_t reference_seed = 0, TNImageQueueSelection *out = nullptr,
                uint32_t *count = nullptr)
    {
        Render::Update *update = Render::Update::begin(nullptr, 0, time, &stamp, reference_seed, &kQueueTestBounds);
        TNImageQueueSelection selection{};
        const bool chosen = TNImageQueueSelectImage(rate, update, out ? out : &selection, count, time, header());
        // Taken before the update is finished, because the update is not to be touched afterwards.
        // Tests compare it with the seed stored in an entry or pass it on as a later reference
        // seed.
        last_seed = update->seed();
        Render::Update::finish(update);
        return chosen;
    }
    std::vector<uint32_t> states()
    {
        std::vector<uint32_t> result;
        // A kind of zero marks a free entry; its state word is then ignored and the marker
        // reported instead.
        for (uint32_t i = 0; i < TNImageQueueGetCapacity(queue); ++i)
            result.push_back(entry(i).kind ? entry(i).state : 0xffffffff);
        return result;
    }

    TNImageQueueRef queue = nullptr;
    Calls calls;
    uint64_t stamp = 0x5eed;
    uint32_t last_seed = 0;
};

// Not a state the queue itself stores, only the marker that states() returns for a free entry.
constexpr uint32_t kFree = 0xffffffff;
constexpr uint32_t kUnconsumed = kTNImageQueueEntryUnconsumed;
constexpr uint32_t kDisplayed = kTNImageQueueEntryDisplayed;
constexpr uint32_t kConsumed = kTNImageQueueEntryConsumed;
constexpr uint32_t kFlushed = kTNImageQueueEntryFlushed;

TEST(ImageQueueTest, DefaultCapacityAndTheHeaderAtItsOffsets)
{
    TNImageQueueRef queue = TNImageQueueCreate(640, 480, 0);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(TNImageQueueGetCapacity(queue), 16u);
    // A capacity of 0 selects 16 entries: a header of 176 bytes plus 16 x 72 for the entries makes
    // 1328.
    EXPECT_EQ(queue->block->size(), 1328u);
    const void *block = image_queue_shared_header(queue);
    EXPECT_EQ(raw<uint32_t>(block, 0), 0x12345678u);
    EXPECT_EQ(raw<uint32_t>(block, 12), 0u);
    EXPECT_EQ(raw<uint32_t>(block, 20), 16u);
    EXPECT_EQ(raw<uint32_t>(block, 24), 0u);
    // All ones until a canonical time is set, so no time is taken to belong to generation 0.
    // Setting one below turns this word into 0, the current generation.
    EXPECT_EQ(raw<uint32_t>(block, 40), 0xffffffffu);
    EXPECT_EQ(TNImageQueueGetWidth(queue), 640);
    // The size is copied into an entry when it is inserted, so it has to change before the
    // insertions for the entry to show 320 x 200.
    TNImageQueueSetSize(queue, 320, 200);
    EXPECT_EQ(TNImageQueueGetHeight(queue), 200);

    EXPECT_TRUE(TNImageQueueInsertImage(queue, 1.5, 3, 0x1122334455667788ull, 0x9, nullptr, nullptr));
    EXPECT_TRUE(TNImageQueueInsertImage(queue, 2.5, 2, 7, 0x4, nullptr, nullptr));
    // Entries follow the header directly, 72 bytes apart, which puts the second one at 248.
    const size_t e0 = 176, e1 = 176 + 72;
    EXPECT_EQ(raw<double>(block, e0 + 0), 1.5);
    EXPECT_EQ(raw<uint64_t>(block, e0 + 8), 0x1122334455667788ull);
    EXPECT_EQ(raw<double>(block, e0 + 16), 0.0);
    EXPECT_EQ(raw<uint32_t>(block, e0 + 32), 0u);
    EXPECT_EQ(raw<uint32_t>(block, e0 + 36), 0u);
    EXPECT_EQ(raw<uint32_t>(block, e0 + 40), 3u);
    EXPECT_EQ(raw<uint32_t>(block, e0 + 44), 0x9u);
    EXPECT_EQ(raw<int32_t>(block, e0 + 48), 320);
    EXPECT_EQ(raw<int32_t>(block, e0 + 52), 200);
    EXPECT_EQ(raw<uint32_t>(block, e0 + 56), 0u);
    EXPECT_EQ(raw<uint32_t>(block, e1 + 36), 1u);   // the next generation, the header's unchanged
    EXPECT_EQ(raw<uint32_t>(block, e1 + 40), 2u);
    EXPECT_EQ(raw<uint32_t>(block, 12), 0u);

    TNImageQueueSetLatestCanonicalTime(queue, 4.25);
    EXPECT_EQ(raw<double>(block, 32), 4.25);
    EXPECT_EQ(raw<uint32_t>(block, 40), 0u);
    OBRelease(queue);
}

TEST(ImageQueueTest, BlocksBeyondTheSizeWordAreRefused)
{
    StderrCapture capture;
    // 0x10000000 entries of 72 bytes need 19327353008 bytes with the header, far more than 32 bits
    // can hold. The expected text is worked out in 64 bits, so a wrapped size would show up in the
    // message.
    EXPECT_EQ(TNImageQueueCreate(1, 1, 0x10000000), nullptr);
    EXPECT_EQ(capture.text(), "Tarnel: failed to allocate " + std::to_string(176 + 72ull * 0x10000000) + " bytes\n");
}

TEST_F(QueueFixture, FullQueueRefusesButAFlushInsertStillAdvances)
{
    for (uint64_t id = 1; id <= 4; ++id)
        EXPECT_TRUE(insert(id, id));
    EXPECT_FALSE(insert(5, 5));
    // A plain insertion that is refused leaves the generation alone.
    EXPECT_EQ(header()->generation, 0u);
    EXPECT_FALSE(insert(5, 5, kTNImageQueueImageFlush));
    // The image was not stored, yet the flush took effect: the four entries in the queue now
    // belong to an older generation.
    EXPECT_EQ(header()->generation, 1u);
}

TEST_F(QueueFixture, WithoutAConsumerOnlyInvalidateGivesEntriesBack)
{
    // An empty queue reports -1, unlike an invalidated one, which reports 0 further down.
    EXPECT_EQ(TNImageQueueGetLatestTime(queue), -1.0);
    EXPECT_TRUE(insert(1, 10));
    EXPECT_TRUE(insert(3, 30));
    EXPECT_TRUE(insert(2, 20));
    // The result is the number of free entries, here 4 - 3 = 1. No entry is marked consumed or
    // flushed, so none can be given back.
    EXPECT_EQ(TNImageQueueCollect(queue), 1u);
    // Flushing makes the entries stale but does not mark them; that happens in a selection, and
    // without one they stay occupied.
    EXPECT_EQ(TNImageQueueFlush(queue), 1u);
    EXPECT_TRUE(calls.calls.empty());
    // The largest time among the entries, not that of the last insertion, which was 2.
    EXPECT_EQ(TNImageQueueGetLatestTime(queue), 3.0);
    EXPECT_EQ(TNImageQueueGetDisplayTime(queue), -1.0);
    TNImageQueueInvalidate(queue);
    // Given back from the highest entry to the lowest, whatever their times: 20 sits in entry 2,
    // 30 in entry 1 and 10 in entry 0.
    EXPECT_EQ(calls.ids(), (std::vector<uint64_t>{20, 30, 10}));
    EXPECT_EQ(calls.calls[0].kind, uint32_t(kTNImageQueueKindBuffer));
    // Nothing is left to touch.
    EXPECT_EQ(TNImageQueueGetLatestTime(queue), 0.0);
    EXPECT_EQ(TNImageQueueGetDisplayTime(queue), 0.0);
    EXPECT_EQ(TNImageQueueCollect(queue), 0u);
    EXPECT_EQ(TNImageQueueFlush(queue), 0u);
    EXPECT_FALSE(insert(4, 40));
    EXPECT_EQ(TNImageQueueSetFlags(queue, 1, 1), 0u);
    EXPECT_EQ(TNImageQueueGetFlags(queue), 0u);
    double times[4];
    EXPECT_EQ(TNImageQueueGetTimes(queue, times, 4), 0u);
    EXPECT_EQ(TNImageQueueGetUnconsumedImageCount(queue, nullptr, nullptr), 0u);
    // A second invalidation finds no entries, so no image is given back twice.
    TNImageQueueInvalidate(queue);
    EXPECT_EQ(calls.calls.size(), 3u);
}

TEST_F(QueueFixture, SetFlagsReplacesTheMaskedBits)
{
    struct Case {
        // The rows build on each other: each starts from the flags the row before it left. The
        // result is the old flags outside the mask joined with the value inside it, so 0x1 with
        // mask 0x2 and value 0x2 becomes 0x3, and a zero mask changes nothing. The call returns
        // the flags from before.
        uint32_t mask, value, before, after;
    } cases[] = {{0x3, 0x1, 0x0, 0x1}, {0x2, 0x2, 0x1, 0x3}, {0x1, 0x0, 0x3, 0x2}, {0x0, 0xff, 0x2, 0x2},
                 {0xffffffff, 0x10, 0x2, 0x10}};
    for (const Case &c : cases) {
        EXPECT_EQ(TNImageQueueSetFlags(queue, c.mask, c.value), c.before);
        EXPECT_EQ(TNImageQueueGetFlags(queue), c.after);
    }
}

struct Reinserting {
    TNImageQueueRef queue;
    int calls = 0;
};

TEST_F(QueueFixture, AReleaseCallbackMayInsertAgain)
{
    // Static because the callback is a lambda without captures, as a plain function pointer
    // requires, and so can reach only static data.
    static Reinserting again;
    again = Reinserting{queue};
    TNImageQueueInsertImage(queue, 1, 3, 1, 0, [](uint32_t, uint64_t, void *) {
        ++again.calls;
        EXPECT_TRUE(TNImageQueueInsertImage(again.queue, 2, 3, 2, 0, nullptr, nullptr));
    }, nullptr);
    // Marked by hand as a consumer would, which makes the entry ready to be given back.
    entry(0).state = kConsumed;
    // Three free entries plus the one given back make 4; the image inserted from within the
    // callback is not deducted from the result.
    EXPECT_EQ(TNImageQueueCollect(queue), 4u);
    EXPECT_EQ(again.calls, 1);
    // The new image is still in the queue, so the collection did not wipe out what its callback
    // inserted.
    EXPECT_EQ(TNImageQueueGetLatestTime(queue), 2.0);
}

TEST_F(QueueFixture, UnconsumedCountSkipsPassedShownAndStaleEntries)
{
    insert(1, 1);
    insert(2, 2);
    insert(3, 3);
    insert(4, 4, kTNImageQueueImageNextGeneration);
    entry(0).state = kConsumed;
    entry(1).state = kDisplayed;
    entry(1).displayCount = 1;
    double earliest = 0, latest = 0;
    // Left are the entries at 3 and 4. The one for the next generation counts too, since it is
    // newer than the queue's generation and not stale.
    EXPECT_EQ(TNImageQueueGetUnconsumedImageCount(queue, &earliest, &latest), 2u);
    EXPECT_EQ(earliest, 3.0);
    EXPECT_EQ(latest, 4.0);
    EXPECT_EQ(TNImageQueueGetDisplayTime(queue), 2.0);
    TNImageQueueFlush(queue);   // entry 2 becomes stale; entry 0 goes back
    EXPECT_EQ(calls.ids(), (std::vector<uint64_t>{1}));
    // The generation is now 1, so only the entry inserted for the next generation is still
    // current.
    EXPECT_EQ(TNImageQueueGetUnconsumedImageCount(queue, nullptr, nullptr), 1u);
}

// Consumer passes over synthetic updates.

TEST_F(QueueFixture, ForwardShowsTheLatestDueEntryAndConsumesTheEarlier)
{
    insert(1, 1);
    insert(2, 2);
    insert(3, 3);
    TNImageQueueSelection chosen{};
    uint32_t count = 0;
    // Slightly past 2, so the images at 1 and 2 are both due and the later one wins; the one at 3
    // is not due yet.
    ASSERT_TRUE(select(2.00005, 1, 0, &chosen, &count));
    EXPECT_EQ(chosen.image_id, 2u);
    EXPECT_EQ(chosen.display_time, 2.0);
    EXPECT_EQ(chosen.kind, uint32_t(kTNImageQueueKindBuffer));
    EXPECT_EQ(chosen.width, 64);
    EXPECT_FALSE(chosen.late);
    // Counts what still waits after the selection: only the image at 3.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(states(), (std::vector<uint32_t>{kConsumed, kDisplayed, kUnconsumed, kFree}));
    EXPECT_EQ(entry(1).displayCount, 1u);
    EXPECT_EQ(entry(1).firstDisplayTime, 2.00005);
    EXPECT_EQ(entry(1).firstTimeStamp, 0x5eedu);
    // The entry remembers the seed of the update that showed it, which a later selection compares
    // with the reference seed.
    EXPECT_EQ(entry(1).seed, last_seed);
    // The entry's own time, not the 2.00005 at which it was shown.
    EXPECT_EQ(TNImageQueueGetDisplayTime(queue), 2.0);
    // One entry was free and the passed one is given back, which makes 2; the displayed one must
    // stay.
    EXPECT_EQ(TNImageQueueCollect(queue), 2u);
    EXPECT_EQ(calls.ids(), (std::vector<uint64_t>{1}));
}

TEST_F(QueueFixture, BackwardMirrorsForwardAndStillConsumesNothing)
{
    insert(1, 1);
    insert(2, 2);
    insert(3, 3);
    TNImageQueueSelection chosen{};
    ASSERT_TRUE(select(2, -1, 0, &chosen));
    EXPECT_EQ(chosen.image_id, 2u);
    // With time running backward the image at 3 has been passed and the one at 1 is still to come.
    EXPECT_EQ(states(), (std::vector<uint32_t>{kUnconsumed, kDisplayed, kConsumed, kFree}));

    // Swaps in a new queue for the second half. The framework's own TearDown then releases only
    // this new one.
    QueueFixture::TearDown();
    calls.calls.clear();
    QueueFixture::SetUp();
    insert(1, 1);
    insert(2, 2);
    insert(3, 3);
    ASSERT_TRUE(select(2.4, 0, 0, &chosen));
    EXPECT_EQ(chosen.image_id, 2u);
    // At rate 0 the image at 1 stays unconsumed although a later one is shown.
    EXPECT_EQ(states(), (std::vector<uint32_t>{kUnconsumed, kDisplayed, kUnconsumed, kFree}));
}

TEST_F(QueueFixture, NothingDueShowsTheNextEntryEarlyOnlyWithTheHeaderFlag)
{
    // Inserted in reverse, so that a choice by entry instead of by time would pick 6 rather than
    // 5.
    insert(6, 6);
    insert(5, 5);
    uint32_t count = 0;
    EXPECT_FALSE(select(2, 1, 0, nullptr, &count));
    // Nothing was chosen, so both images still wait.
    EXPECT_EQ(count, 2u);
    TNImageQueueSetFlags(queue, kTNImageQueueShowEarly, kTNImageQueueShowEarly);
    TNImageQueueSelection chosen{};
    ASSERT_TRUE(select(2, 1, 0, &chosen, &count));
    EXPECT_EQ(chosen.image_id, 5u);
    // An image shown ahead of its time is reported as late as well.
    EXPECT_TRUE(chosen.late);
    EXPECT_EQ(count, 1u);
}

TEST_F(QueueFixture, LateWhenTheCanonicalTimeIsBehind)
{
    insert(1, 1);
    // The selection at 2 lies beyond this time and is late; the one at 1.2 lies before it and is
    // not. The same image is chosen both times.
    TNImageQueueSetLatestCanonicalTime(queue, 1.5);
    TNImageQueueSelection chosen{};
    ASSERT_TRUE(select(2, 1, 0, &chosen));
    EXPECT_TRUE(chosen.late);
    ASSERT_TRUE(select(1.2, 1, 0, &chosen));
    EXPECT_FALSE(chosen.late);
    // A canonical time of an older generation says nothing.
    TNImageQueueFlush(queue);
    insert(1, 2);
    ASSERT_TRUE(select(2, 1, 0, &chosen));
    EXPECT_FALSE(chosen.late);
}

TEST_F(QueueFixture, AFlushInsertMakesOlderEntriesFlushedAtTheNextSelection)
{
    insert(1, 1);
    insert(2, 2);
    insert(3, 3, kTNImageQueueImageFlush);
    TNImageQueueSelection chosen{};
    ASSERT_TRUE(select(5, 1, 0, &chosen));
    EXPECT_EQ(chosen.image_id, 3u);
    EXPECT_EQ(chosen.generation, 1u);
    // The flushing insertion only raised the generation. It is this selection that compares the
    // entries with it and marks the two older ones.
    EXPECT_EQ(states(), (std::vector<uint32_t>{kFlushed, kFlushed, kDisplayed, kFree}));
    // One free entry plus the two flushed ones.
    EXPECT_EQ(TNImageQueueCollect(queue), 3u);
    EXPECT_EQ(calls.ids(), (std::vector<uint64_t>{2, 1}));   // highest entry first
}

TEST_F(QueueFixture, NextGenerationEntriesWaitForTheirGeneration)
{
    insert(1, 1, kTNImageQueueImageNextGeneration);
    uint32_t count = 0;
    EXPECT_FALSE(select(5, 1, 0, nullptr, &count));
    // The time is long due but the generation is ahead of the queue's. Such an entry must wait and
    // may not be marked flushed, as an older one would be.
    EXPECT_EQ(states(), (std::vector<uint32_t>{kUnconsumed, kFree, kFree, kFree}));
    // Raises the queue's generation to 1, the one the entry was stamped with, so the next
    // selection accepts it.
    TNImageQueueFlush(queue);
    TNImageQueueSelection chosen{};
    ASSERT_TRUE(select(5, 1, 0, &chosen));
    EXPECT_EQ(chosen.image_id, 1u);
}

TEST_F(QueueFixture, ADisplayedEntryReturnsToUnconsumedOnceTheReferenceSeedCatchesUp)
{
    insert(1, 1);
    insert(2, 2);
    ASSERT_TRUE(select(1.5));
    // The seed of the pass that showed entry 0. A reference seed one below it means that pass has
    // not been caught up with yet.
    const uint32_t shown = last_seed;
    EXPECT_EQ(states(), (std::vector<uint32_t>{kDisplayed, kUnconsumed, kFree, kFree}));
    // Not caught up: the shown entry is still on screen, so it stays displayed when passed.
    ASSERT_TRUE(select(2.5, 1, shown - 1));
    EXPECT_EQ(states(), (std::vector<uint32_t>{kDisplayed, kDisplayed, kFree, kFree}));
    EXPECT_EQ(entry(1).displayCount, 1u);
    // Caught up: it returns to unconsumed and is then passed.
    ASSERT_TRUE(select(2.6, 1, last_seed));
    EXPECT_EQ(states(), (std::vector<uint32_t>{kConsumed, kDisplayed, kFree, kFree}));
    // Entry 1 went back to unconsumed and was chosen again, so this is a second showing; the time
    // of the first one is kept.
    EXPECT_EQ(entry(1).displayCount, 2u);
    EXPECT_EQ(entry(1).firstDisplayTime, 2.5);
}

TEST_F(QueueFixture, ABlockOfTheOtherByteOrderIsComparedAfterSwapping)
{
    insert(1, 1);
    insert(2, 2);
    // As a producer of the other byte order would have written the generations 1 (header, second
    // entry) and 0 (first entry).
    header()->magic = kImageQueueSwappedMagic;
    header()->generation = __builtin_bswap32(1);
    entry(1).generation = __builtin_bswap32(1);
    TNImageQueueSelection chosen{};
    ASSERT_TRUE(select(5, 1, 0, &chosen));
    EXPECT_EQ(chosen.image_id, 2u);
    // Reported in native order; unswapped it would be 0x01000000.
    EXPECT_EQ(chosen.generation, 1u);
    EXPECT_EQ(states(), (std::vector<uint32_t>{kFlushed, kDisplayed, kFree, kFree}));
}

TEST_F(QueueFixture, ShowPrintsEveryOccupiedEntry)
{
    TNImageQueueInsertImage(queue, 1.5, 3, 0xab, kTNImageQueueImageOpaque | kTNImageQueueImageFlipped, nullptr,
                            nullptr);
    // Kind 9 has no name and must print as unknown instead of being left out.
    TNImageQueueInsertImage(queue, 2, 9, 0xcd, 0, nullptr, nullptr);
    entry(1).state = kConsumed;
    TNImageQueueSetFlags(queue, kTNImageQueueAsynchronous, kTNImageQueueAsynchronous);
    StderrCapture capture;
    TNImageQueueShow(header(), 0x2);
    // The free entries do not appear, and the text ends without a line break.
    EXPECT_EQ(capture.text(), "(image-queue async changed\n"
                              "  (generation 0x00000000)\n"
                              "  (samples\n"
                              "    (0xab buffer [64 48] 1.500000 (generation 0x00000000) unconsumed opaque flipped)\n"
                              "    (0xcd unknown [64 48] 2.000000 (generation 0x00000000) consumed)))");
}

// A timing chain for the refresh records.
struct Chain {
    // Two nested timings, the inner one linked to the outer. The inner link holds the address of
    // the outer link, so a Chain must not be copied or moved. The timings are declared first
    // because the links are initialised from them.
    Render::Timing *outer = new Render::Timing;
    Render::Timing *inner = new Render::Timing;
    TNImageQueueTimingLink outer_link{outer, nullptr};
    TNImageQueueTimingLink inner_link{inner, &outer_link};
    ~Chain()
    {
        // Drops the references that creating the timings gave to the Chain.
        Render::Object::unref(outer);
        Render::Object::unref(inner);
    }
};

// Writes one set of refresh records, as a consumer does, from an update at the given time. The
// stamp may be null, in which case tests can rely only on the spacing of the host times.
void publish(TNImageQueueSharedHeader *header, double time, const TNImageQueueTimingLink *timings, uint64_t *stamp,
             uint32_t flags = 0)
{
    Render::Update *update = Render::Update::begin(nullptr, 0, time, stamp, 0, &kQueueTestBounds);
    TNImageQueueSetVBLInfo(header, 0x5, 1.0f, timings, update, flags);
    Render::Update::finish(update);
}

TEST_F(QueueFixture, RefreshRecordsAreOneSixtiethApart)
{
    Chain chain;
    chain.inner->set_begin_time(1.0);
    uint64_t stamp = 1000000000;
    // One timing: media time = (t - 1) x 1 + 0.
    publish(header(), 2.0, &chain.inner_link, &stamp);
    TNImageQueueVBLInfo info[4];
    ASSERT_EQ(TNImageQueueGetVBLInfo(queue, info, 4), 4u);
    EXPECT_EQ(TNImageQueueGetDisplayMask(queue), 0x5u);
    for (int i = 0; i < 4; ++i) {
        // One sixtieth of a second in nanoseconds, rounded to 16666667. The first record lies one
        // refresh after the update, hence i + 1.
        EXPECT_EQ(info[i].hostTime, 1000000000u + uint64_t(i + 1) * 16666667u) << i;
        EXPECT_NEAR(info[i].mediaTime, 1.0 + (i + 1) / 60.0, 1e-9) << i;
        EXPECT_EQ(info[i].rate, 1.0f);
    }
    double times[2];
    // A smaller array is filled to its size, although four records are there.
    EXPECT_EQ(TNImageQueueGetTimes(queue, times, 2), 2u);
    EXPECT_NEAR(times[1], 1.0 + 2 / 60.0, 1e-9);
    uint64_t copied = 0;
    EXPECT_TRUE(TNImageQueueGetTimeStamp(queue, &stamp, &copied));
    EXPECT_EQ(copied, stamp);

    // Nested: the outer timing runs at speed 2, the inner starts at local time 1; from the update
    // time itself with flag 0x10.
    chain.outer->set_speed(2);
    publish(header(), 1.0, &chain.inner_link, &stamp, kImageQueueShowFromUpdateTime);
    ASSERT_EQ(TNImageQueueGetVBLInfo(queue, info, 4), 4u);
    EXPECT_EQ(info[0].hostTime, stamp);
    // The outer timing doubles the time and the inner one takes 1 off: at 1.0 that is 2 - 1 = 1,
    // and at the last record, 1.05, it is 1.1.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(info[i].mediaTime, (1.0 + i / 60.0) * 2 - 1.0, 1e-9) << i;

    // Not active yet: -1.
    chain.outer->set_speed(1);
    chain.inner->set_begin_time(10.0);
    publish(header(), 1.0, &chain.inner_link, nullptr);
    ASSERT_EQ(TNImageQueueGetVBLInfo(queue, info, 4), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(info[i].mediaTime, -1.0) << i;
    // No stamp was given, so only the distance between the host times is checked.
    EXPECT_EQ(info[1].hostTime - info[0].hostTime, 16666667u);
}

TEST_F(QueueFixture, AnUnfinishedTimingWriteReadsAsNoRecords)
{
    publish(header(), 1.0, nullptr, nullptr);
    // The begin count now runs ahead with no matching end. A reader has to give up with no records
    // instead of waiting for a writer that may never finish.
    __atomic_add_fetch(&header()->timingBeginCount, 1, __ATOMIC_SEQ_CST);   // a writer inside its window
    TNImageQueueVBLInfo info[4];
    EXPECT_EQ(TNImageQueueGetVBLInfo(queue, info, 4), 0u);
    uint64_t source = 1, destination = 0;
    EXPECT_FALSE(TNImageQueueGetTimeStamp(queue, &source, &destination));
}

TEST(ImageQueueThreadTest, ProducerAndConsumerGiveEveryImageBackExactlyOnce)
{
    constexpr int kImages = 400;
    TNImageQueueRef queue = TNImageQueueCreate(8, 8, 6);
    // Static because the callback cannot capture. The counts are therefore reset below, in case
    // the test runs more than once in a process.
    static std::atomic<int> given_back[kImages];
    for (auto &count : given_back)
        count = 0;
    std::atomic<bool> producing{true};
    // The consumer only selects. It marks passed entries but gives none back; that is left to the
    // producer, which collects.
    std::thread consumer([&] {
        TNImageQueueSharedHeader *header = image_queue_shared_header(queue);
        double time = 0;
        while (producing.load()) {
            Render::Update *update = Render::Update::begin(nullptr, 0, time, nullptr, 0, &kQueueTestBounds);
            TNImageQueueSelection chosen;
            TNImageQueueSelectImage(1.0f, update, &chosen, nullptr, time, header);
            Render::Update::finish(update);
            // Moves on by less than the 0.01 between images, and keeps going so that full queues
            // empty in the end.
            time += 0.004;
        }
    });
    auto callback = [](uint32_t, uint64_t id, void *) { given_back[id].fetch_add(1); };
    for (int i = 0; i < kImages; ++i)
        while (!TNImageQueueInsertImage(queue, i * 0.01, 3, uint64_t(i), 0, callback, nullptr)) {
            // With 6 entries for 400 images the queue fills up. Progress depends on the consumer
            // passing entries, which this call then gives back through the callback.
            TNImageQueueCollect(queue);
            std::this_thread::yield();
        }
    producing = false;
    // Joined before the invalidation, since the consumer works on the shared block until it ends.
    consumer.join();
    // Gives back what is still queued or displayed. Together with the collections each image must
    // then have come back once: 0 would be a lost image, 2 a double release.
    TNImageQueueInvalidate(queue);
    for (int i = 0; i < kImages; ++i)
        EXPECT_EQ(given_back[i].load(), 1) << "image " << i;
    OBRelease(queue);
}

TEST(ImageQueueThreadTest, RefreshRecordsAreReadWholeOrNotAtAll)
{
    TNImageQueueRef queue = TNImageQueueCreate(8, 8, 1);
    TNImageQueueSharedHeader *header = image_queue_shared_header(queue);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        // Successive writes are half a second apart, so records mixed from two of them would break
        // the spacing checked below.
        for (int i = 0; i < 3000; ++i)
            publish(header, i * 0.5, nullptr, nullptr);
        writing = false;
    });
    int whole = 0;
    while (writing.load()) {
        TNImageQueueVBLInfo info[4];
        const uint32_t n = TNImageQueueGetVBLInfo(queue, info, 4);
        // A read that met a write is allowed to return nothing; what it may not do is return a
        // mixture.
        if (n == 0)
            continue;
        ASSERT_EQ(n, 4u);
        ++whole;
        for (int i = 1; i < 4; ++i) {
            ASSERT_EQ(info[i].hostTime - info[i - 1].hostTime, 16666667u);
            ASSERT_NEAR(info[i].mediaTime - info[i - 1].mediaTime, 1 / 60.0, 1e-9);
        }
    }
    writer.join();
    TNImageQueueVBLInfo last[4];
    // With the writer gone nothing can disturb the read, so all four records must come back.
    EXPECT_EQ(TNImageQueueGetVBLInfo(queue, last, 4), 4u);
    OBRelease(queue);
}

TEST(ImageQueueBufferTest, RegisteredPixelsAreSharedNotCopied)
{
    TNImageQueueRef queue = TNImageQueueCreate(8, 8, 2);
    std::vector<uint32_t> pixels(4 * 4, 0);
    // Rows of 16 bytes hold 4 pixels of 4 bytes. The queue works on this memory directly, so the
    // vector has to outlive the registration.
    const uint64_t id = TNImageQueueRegisterBuffer(queue, pixels.data(), 16, 4, 4, 1);
    ASSERT_NE(id, 0u);
    const uint64_t other = TNImageQueueRegisterBuffer(queue, pixels.data(), 16, 4, 4, 1);
    // Registering the same memory again makes a separate buffer with its own id, so each can be
    // deleted alone.
    EXPECT_NE(other, id);
    Render::Object *object = TNImageQueueCopyBuffer(queue, id);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->type(), uint32_t(Render::kTypePixelBuffer));
    Render::Image *image = static_cast<Render::PixelBuffer *>(object)->image();
    ASSERT_NE(image, nullptr);
    // Changed after the registration: only shared memory can show the new value in the image.
    // Index 5 is the second pixel of the second row.
    pixels[5] = 0xdeadbeef;
    EXPECT_EQ(reinterpret_cast<const uint32_t *>(image->data())[5], 0xdeadbeefu);
    // Copying a buffer hands out a reference, which the caller has to drop.
    Render::Object::unref(object);

    // An id that was never registered is ignored and leaves the two real buffers in place.
    TNImageQueueDeleteBuffer(queue, 0x1234);
    TNImageQueueDeleteBuffer(queue, id);
    EXPECT_EQ(TNImageQueueCopyBuffer(queue, id), nullptr);
    Render::Object *kept = TNImageQueueCopyBuffer(queue, other);
    EXPECT_NE(kept, nullptr);
    Render::Object::unref(kept);
    OBRelease(queue);   // the remaining buffer goes with it
}

TEST(ImageQueueBufferTest, BuffersThatDescribeNoRowsAreRefused)
{
    TNImageQueueRef queue = TNImageQueueCreate(8, 8, 2);
    uint32_t pixels[64] = {};
    struct Case {
        const char *name;
        size_t row_bytes;
        int32_t width, height;
        uint32_t format;
    } cases[] = {
        {"format without a pixel type", 32, 4, 4, 13},
        {"zero width", 32, 0, 4, 1},
        {"negative height", 32, 4, -2, 1},
        {"zero height", 32, 4, 0, 1},
        {"rows shorter than their pixels", 8, 4, 4, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TNImageQueueRegisterBuffer(queue, pixels, c.row_bytes, c.width, c.height, c.format), 0u) << c.name;
    // The full size is 4 rows of 16 bytes, or 64. Refused are a null base address, a size of 0 and
    // one of 63, a single byte short of the last row.
    EXPECT_EQ(TNImageQueueRegisterPixelBuffer(queue, nullptr, 64, 16, 4, 4, TN::Render::four_cc("BGRA"), nullptr), 0u);
    EXPECT_EQ(TNImageQueueRegisterPixelBuffer(queue, pixels, 0, 16, 4, 4, TN::Render::four_cc("BGRA"), nullptr), 0u);
    EXPECT_EQ(TNImageQueueRegisterPixelBuffer(queue, pixels, 63, 16, 4, 4, TN::Render::four_cc("BGRA"), nullptr), 0u);
    TNImageQueueInvalidate(queue);
    // This description is valid, so the refusal comes from the invalidated queue alone.
    EXPECT_EQ(TNImageQueueRegisterBuffer(queue, pixels, 16, 4, 4, 1), 0u);
    OBRelease(queue);
}

} // namespace
