/*
 * Exercises per-thread slots and records, the spin lock and the lazily made mutex, mostly by
 * running short-lived threads and checking what they leave behind. One set of slots serves the
 * whole process, and its destructors append to one shared log. Tests that compare the log
 * therefore empty it first, end their thread, and then take the log. Checks that abort the
 * process, pin it to one processor or install a system call filter run in a death-test child, so
 * the parent keeps its state. The lock tests count under the lock with plain integers, so a
 * failure of exclusion shows up as a wrong total.
 */
#include "x-thread.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Slots are registered once per process (at most eight), so the tests share these.
std::mutex log_mutex;
std::condition_variable log_changed;
std::vector<std::string> destructor_log;

// The value must point to a terminated string, because it is joined to the name: slot "first"
// holding "1" logs "first:1". The notification is for a test that cannot join its thread.
void log_destructor(const char *name, void *value)
{
    std::lock_guard<std::mutex> lock(log_mutex);
    destructor_log.push_back(std::string(name) + ":" + static_cast<const char *>(value));
    log_changed.notify_all();
}

void first_destructor(void *value) { log_destructor("first", value); }
void second_destructor(void *value) { log_destructor("second", value); }
void third_destructor(void *value) { log_destructor("third", value); }

// These are globals because a slot destructor receives only the value, yet this one has to know
// both slot numbers to clear them.
int pair_slot_a, pair_slot_b;
std::atomic<int> pair_destructor_calls{0};

// Like the allocator's cache: one value in two slots, cleared from both by its destructor.
void pair_destructor(void *)
{
    ++pair_destructor_calls;
    x_thread_slot_set(pair_slot_a, nullptr);
    // Clearing the second slot is what keeps the sweep at thread end from calling this destructor
    // again for the same value; without it the count would reach 2.
    x_thread_slot_set(pair_slot_b, nullptr);
}

// Registration order fixes the slot numbers, and so the order in which destructors run. One
// instance uses six of the eight slots, so a second one in the same process would run out.
struct Slots {
    int first, second, third, silent;
    Slots()
    {
        first = x_thread_slot_new(first_destructor);
        second = x_thread_slot_new(second_destructor);
        third = x_thread_slot_new(third_destructor);
        silent = x_thread_slot_new(nullptr);
        pair_slot_a = x_thread_slot_new(pair_destructor);
        pair_slot_b = x_thread_slot_new(pair_destructor);
    }
};

const Slots &slots()
{
    // Registered at the first call, not at program start. The numbering test needs this: its child
    // never calls slots(), so its first registration still gets number 1.
    static Slots registered;
    return registered;
}

std::vector<std::string> take_log()
{
    std::lock_guard<std::mutex> lock(log_mutex);
    std::vector<std::string> log;
    // Swapping under the lock hands over the entries and empties the shared log in one step, so no
    // entry is lost or returned twice.
    log.swap(destructor_log);
    return log;
}

} // namespace

TEST(XThread, SlotsAreNumberedFromOneAndANinthEndsTheProcess)
{
    // The threadsafe style runs the test binary afresh for the child, so slots registered by
    // earlier tests do not count there. A wrong number exits with the number that was expected,
    // and a ninth registration that returns exits with 0; neither matches SIGABRT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int expected = 1; expected <= X_MAX_SLOTS; ++expected)
                if (x_thread_slot_new(nullptr) != expected)
                    std::exit(expected);
            x_thread_slot_new(nullptr);
            std::exit(0);
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST(XThread, SlotOutsideOneToEightStopsWithTheNamedAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 0 and 9 are the nearest values outside the range 1 to 8. The pattern covers the assertion's
    // text and its stated place, so changing either one fails the test.
    EXPECT_DEATH(x_thread_slot_get(0), "slot > 0 && slot <= MAX_SLOTS.*x-thread, line 280");
    EXPECT_DEATH(x_thread_slot_set(9, nullptr), "slot > 0 && slot <= MAX_SLOTS.*x-thread, line 268");
}

TEST(XThread, ThreadEndRunsSlotDestructorsOnceInSlotOrder)
{
    const Slots &s = slots();
    // Drops whatever earlier tests left, so that the comparison below sees this thread's entries
    // only.
    take_log();
    static char one[] = "1", two[] = "2", three[] = "3", quiet[] = "q";
    std::thread worker([&] {
        // Set out of order: the destructors still run by slot number.
        x_thread_slot_set(s.third, three);
        x_thread_slot_set(s.first, one);
        x_thread_slot_set(s.silent, quiet);
        x_thread_slot_set(s.second, two);
        EXPECT_EQ(x_thread_slot_get(s.second), two);
    });
    // The log is read straight after this, so the test relies on the slot destructors having run
    // by the time join returns.
    worker.join();
    // The value "q" is missing because its slot was registered without a destructor.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"first:1", "second:2", "third:3"}));
}

TEST(XThread, RecordWithEmptySlotsCallsNoDestructor)
{
    slots();
    take_log();
    std::thread worker([] {
        x_thread *record = x_thread_current();
        // A failed ASSERT leaves only the lambda, so the thread is still joined below.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(x_thread_current(), record);
        EXPECT_TRUE(pthread_equal(record->handle, pthread_self()));
    });
    worker.join();
    // This thread never calls the library, which covers a thread end without any record.
    std::thread idle([] {});
    idle.join();
    EXPECT_TRUE(take_log().empty());
}

TEST(XThread, RecordsAreMadeOnFirstUseAndFreedWhenTheirThreadsEnd)
{
    const Slots &s = slots();
    take_log();
    // Gives the main thread its record before the count is taken; made later, it would shift the
    // comparisons by one.
    x_thread_current();
    const int before = x_thread_record_count();
    static char value[] = "v";
    std::atomic<int> started{0};
    std::atomic<bool> finish{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // Half use a slot; the others never touch the library and so never get a record.
            if (t % 2 == 0)
                x_thread_slot_set(s.first, value);
            // Counted only after the slot is set, so once started reaches 6 the records of threads
            // 0, 2 and 4 exist: before + 3.
            ++started;
            while (!finish.load())
                std::this_thread::yield();
        });
    while (started.load() < 6)
        std::this_thread::yield();
    EXPECT_EQ(x_thread_record_count(), before + 3);
    // The threads spin until this flag is set, which keeps their records alive while they are
    // counted.
    finish = true;
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(x_thread_record_count(), before);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"first:v", "first:v", "first:v"}));
}

TEST(XThread, ValueHeldInTwoSlotsIsDestroyedOnce)
{
    slots();
    pair_destructor_calls = 0;
    static int shared;
    std::thread worker([] {
        x_thread_slot_set(pair_slot_a, &shared);
        x_thread_slot_set(pair_slot_b, &shared);
    });
    worker.join();
    EXPECT_EQ(pair_destructor_calls.load(), 1);
}

TEST(XThread, SlotValuesArePerThread)
{
    const Slots &s = slots();
    static char mine[] = "main";
    x_thread_slot_set(s.silent, mine);
    std::thread worker([&] { EXPECT_EQ(x_thread_slot_get(s.silent), nullptr); });
    worker.join();
    EXPECT_EQ(x_thread_slot_get(s.silent), mine);
    // The main thread outlives the test, so its slot is emptied by hand for the tests that follow.
    x_thread_slot_set(s.silent, nullptr);
}

TEST(XThread, TryLockOnAHeldWordFailsAndLeavesItHeld)
{
    // A free word is 0 and a held one is -1. The refused attempt must not change the word, since
    // the holder's unlock still has to bring it back to 0.
    x_spin_lock_t word = 0;
    EXPECT_TRUE(x_spin_try_lock(&word));
    EXPECT_EQ(word, -1);
    EXPECT_FALSE(x_spin_try_lock(&word));
    EXPECT_EQ(word, -1);
    x_spin_unlock(&word);
    EXPECT_EQ(word, 0);
    {
        X::SpinLockGuard guard(&word);
        EXPECT_EQ(word, -1);
    }
    EXPECT_EQ(word, 0);
}

TEST(XThread, SpinLockExcludesOtherThreads)
{
    x_spin_lock_t word = 0;
    // Deliberately not atomic: only the lock protects it, so two holders at once could lose an
    // increment and end below 4 * 20000 = 80000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                X::SpinLockGuard guard(&word);
                ++counter;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

// The scheduling state of one of this process's threads, from /proc: 'R' running or runnable,
// 'S' asleep; 0 when it cannot be read.
char thread_state(pid_t tid)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char line[512] = {};
    // Reads at most 511 bytes into the zeroed buffer, so a terminator always remains for strrchr.
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const char *close = std::strrchr(line, ')');
    // In "42 (a) b) S 1" the last ')' is the one before " S", and two characters on is 'S'. The
    // length check rejects a line that ends before the state.
    return close && close + 2 < line + length ? close[2] : 0;
}

// Polls until the condition holds, for at most half a minute.
template <typename Condition> bool eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A waiter that kept asking for the processor would keep a preempted holder from it.
TEST(XThread, AThreadWaitingForAHeldLockSleepsUntilTheLockIsFreed)
{
    x_spin_lock_t word = 0;
    x_spin_lock(&word);
    std::atomic<pid_t> waiter_tid{0};
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        // The thread id is published before the lock is tried, because the waiter cannot report
        // anything while it is blocked.
        waiter_tid = static_cast<pid_t>(syscall(SYS_gettid));
        x_spin_lock(&word);
        taken = true;
        x_spin_unlock(&word);
    });
    const bool started = eventually([&] { return waiter_tid.load() != 0; });
    char state = 0;
    const bool slept = started && eventually([&] { return (state = thread_state(waiter_tid)) == 'S'; });
    // Sampled before the unlock; afterwards the waiter may set it at any moment. The checks wait
    // until after the join, so a failure cannot leave the waiter running on dead locals.
    const bool taken_while_held = taken.load();
    x_spin_unlock(&word);
    waiter.join();

    EXPECT_TRUE(slept) << "last state seen: " << (state ? state : '?');
    EXPECT_FALSE(taken_while_held);
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(word, 0);
}

// More threads than processors on three words, two of which share a sleep queue; holders
// sometimes sleep inside, so that waiters go to sleep too. Every increment is made under its lock
// and every waiter is woken: the threads all end, well within the bound. Returns what went wrong,
// or nothing.
std::string many_threads_on_three_locks(int threads = 12)
{
    struct Shared {
        x_spin_lock_t candidates[512] = {};
        x_spin_lock_t *words[3] = {};
        long counters[3] = {};
        std::mutex mutex;
        std::condition_variable changed;
        int finished = 0;
    };
    // The threads are detached and may still be running when the wait below times out, so each
    // holds its own reference to the shared state.
    auto shared = std::make_shared<Shared>();
    // Takes the first pair of words that map to the same sleep queue; setting words[1] ends both
    // loops.
    for (int i = 0; i < 512 && !shared->words[1]; ++i)
        for (int j = i + 1; j < 512 && !shared->words[1]; ++j)
            if (x_spin_sleepers(&shared->candidates[i]) == x_spin_sleepers(&shared->candidates[j])) {
                shared->words[0] = &shared->candidates[i];
                shared->words[1] = &shared->candidates[j];
            }
    for (x_spin_lock_t &candidate : shared->candidates)
        if (shared->words[0] && x_spin_sleepers(&candidate) != x_spin_sleepers(shared->words[0]))
            shared->words[2] = &candidate;
    if (!shared->words[1] || !shared->words[2])
        return "no words sharing a sleep queue and one apart from them";

    const int kThreads = threads;
    constexpr int kRounds = 3000;
    for (int t = 0; t < kThreads; ++t)
        std::thread([shared, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Threads rotate through the words from different starts: thread 0 takes 0, 1, 2
                // and thread 1 takes 1, 2, 0. Every fifth round uses try-lock instead, and as 5
                // and 3 share no factor, those rounds reach all three words too.
                const int which = (t + round) % 3;
                if (round % 5 == 0) {
                    while (!x_spin_try_lock(shared->words[which]))
                        std::this_thread::yield();
                } else {
                    x_spin_lock(shared->words[which]);
                }
                ++shared->counters[which];
                if (round % 32 == t % 32)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                x_spin_unlock(shared->words[which]);
            }
            // Finishing under this mutex also makes the counters and words visible to the checking
            // thread, which reads them only after seeing every thread finished.
            std::lock_guard<std::mutex> lock(shared->mutex);
            ++shared->finished;
            shared->changed.notify_all();
        }).detach();
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->changed.wait_for(lock, std::chrono::seconds(120), [&] { return shared->finished == kThreads; }))
        return std::to_string(shared->finished) + " of " + std::to_string(kThreads) + " threads got through";
    // With 12 threads each word expects 12 * 3000 / 3 = 12000 increments.
    long expected[3] = {};
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round)
            ++expected[(t + round) % 3];
    for (int which = 0; which < 3; ++which) {
        if (shared->counters[which] != expected[which])
            return "word " + std::to_string(which) + " counted " + std::to_string(shared->counters[which]) +
                   " of " + std::to_string(expected[which]);
        if (*shared->words[which] != 0)
            return "word " + std::to_string(which) + " left at " + std::to_string(*shared->words[which]);
    }
    return "";
}

TEST(XThread, ManyThreadsOnLocksThatShareASleepQueueAllGetThrough)
{
    EXPECT_EQ(many_threads_on_three_locks(), "");
}

// A holder that is preempted can run again only when its waiters give the processor up.
TEST(XThread, SixteenThreadsOnOneProcessorAllGetThrough)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Threads inherit the affinity set here, so all sixteen share one processor. Exit status 2
    // means the pinning failed and 1 that the run failed, with the reason on stderr.
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0)
                std::exit(2);
            const std::string failure = many_threads_on_three_locks(16);
            std::fprintf(stderr, "%s\n", failure.c_str());
            std::exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// From now on this thread and the threads it starts get ENOSYS from membarrier, as on a kernel
// without it or in a sandbox that forbids it. True when that took.
bool refuse_membarrier()
{
    // Loads the system call number; on a match the jump falls through to the ENOSYS return,
    // otherwise it skips one instruction to the allow.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_membarrier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // An unprivileged process may install a filter only after giving up new privileges. The last
    // call checks that the refusal is in effect. A filter cannot be removed again, so call this
    // only in a child process.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 &&
           syscall(SYS_membarrier, 0, 0, 0) == -1 && errno == ENOSYS;
}

// Without the barrier that stands for the unlock's fence, an unlock may miss a sleeper: sleepers
// then look at their words again after a while, and all still get through.
TEST(XThread, WithoutMembarrierManyThreadsOnLocksStillAllGetThrough)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!refuse_membarrier())
                std::exit(2);
            const std::string failure = many_threads_on_three_locks();
            std::fprintf(stderr, "%s\n", failure.c_str());
            std::exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(XThread, FreshMutexIsMadeOnceUnderConcurrentFirstLocks)
{
    x_mutex mutex{};
    std::atomic<int> ready{0};
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            ++ready;
            // Spins without yielding so that the eight threads reach the still unmade mutex as
            // nearly together as possible.
            while (ready.load() < 8) {
            }
            for (int i = 0; i < 2000; ++i) {
                X::MutexGuard outer(&mutex);
                X::MutexGuard inner(&mutex);   // recursive
                ++counter;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(counter, 16000);
    EXPECT_EQ(mutex.initialised, 1);
    // Succeeds only if no worker still holds the mutex, so each nested lock was matched by an
    // unlock.
    EXPECT_TRUE(x_mutex_try_lock(&mutex));
    x_mutex_unlock(&mutex);
    x_mutex_dispose(&mutex);
}

TEST(XThread, MutexTryLockFailsWhileAnotherThreadHoldsIt)
{
    x_mutex mutex{};
    x_mutex_lock(&mutex);
    bool taken = true;
    // The attempt needs another thread, because the mutex is recursive and its holder would
    // succeed. taken starts as true, so a false can only come from the call.
    std::thread other([&] { taken = x_mutex_try_lock(&mutex); });
    other.join();
    EXPECT_FALSE(taken);
    x_mutex_unlock(&mutex);
    x_mutex_dispose(&mutex);
}

TEST(XThread, CreatedThreadRunsItsRoutineAndFreesItsRecord)
{
    const Slots &s = slots();
    take_log();
    struct Start {
        int slot;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        x_thread *record = nullptr;
    } start;
    start.slot = s.first;

    // The destructor runs after the routine; wait for its log line, bounded.
    x_thread *record = x_thread_create(
        [](void *argument) {
            auto *st = static_cast<Start *>(argument);
            // Static because the destructor reads it after the routine has returned.
            static char created[] = "created";
            st->record = x_thread_current();
            x_thread_slot_set(st->slot, created);
            std::lock_guard<std::mutex> lock(st->mutex);
            st->done = true;
            st->finished.notify_all();
        },
        &start);
    ASSERT_NE(record, nullptr);
    {
        std::unique_lock<std::mutex> lock(start.mutex);
        ASSERT_TRUE(start.finished.wait_for(lock, std::chrono::seconds(30), [&] { return start.done; }));
    }
    // Compares the pointers only: the thread may have ended by now, so the record must not be read
    // through.
    EXPECT_EQ(start.record, record);
    {
        // This scope must close before take_log(), which locks the same non-recursive mutex.
        std::unique_lock<std::mutex> lock(log_mutex);
        ASSERT_TRUE(log_changed.wait_for(lock, std::chrono::seconds(30), [] { return !destructor_log.empty(); }));
    }
    EXPECT_EQ(take_log(), (std::vector<std::string>{"first:created"}));
}
