#include "x-thread.h"
#include "x-log.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>

x_spin_lock_t x_global_lock = 0;
x_spin_sleep_queue x_spin_sleep_queues[X_SPIN_SLEEP_QUEUES];
__thread x_thread *x_thread_tls __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// The key whose destructor frees a record when its thread ends (the thread-detach notice).
pthread_key_t thread_key;
std::atomic<bool> thread_key_made{false};

// Head of the circular list of all records.
x_thread thread_list;

std::atomic<int> slot_count{0};
x_thread_slot_destructor slot_destructors[X_MAX_SLOTS];

void x_thread_detach(void *value)
{
    auto *record = static_cast<x_thread *>(value);
    // Slot destructors may use this thread's slots again while the record is being freed.
    x_thread_tls = record;
    x_thread_record_free(record);
}

void link_record(x_thread *record)
{
    record->next = record->prev = record;
    X::SpinLockGuard guard(&x_global_lock);
    if (!thread_key_made.load(std::memory_order_relaxed)) {
        if (pthread_key_create(&thread_key, x_thread_detach) != 0) {
            x_warn("Tarnel: no thread key available\n");
            std::abort();
        }
        thread_list.next = thread_list.prev = &thread_list;
        thread_key_made.store(true, std::memory_order_release);
    }
    record->prev = thread_list.prev;
    record->next = &thread_list;
    thread_list.prev->next = record;
    thread_list.prev = record;
}

void unlink_record(x_thread *record)
{
    X::SpinLockGuard guard(&x_global_lock);
    record->prev->next = record->next;
    record->next->prev = record->prev;
    record->next = record->prev = record;
}

void mutex_make(x_mutex *mutex)
{
    X::SpinLockGuard guard(&x_global_lock);
    if (__atomic_load_n(&mutex->initialised, __ATOMIC_ACQUIRE))
        return;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex->section, &attributes);
    pthread_mutexattr_destroy(&attributes);
    __atomic_store_n(&mutex->initialised, 1, __ATOMIC_RELEASE);
}

void *x_thread_start(void *parameter)
{
    auto *record = static_cast<x_thread *>(parameter);
    record->handle = pthread_self();
    record->thread_id = static_cast<uint32_t>(syscall(SYS_gettid));
    x_thread_tls = record;
    pthread_setspecific(thread_key, record);
    record->routine(record->argument);
    // Freed while still current, so that slot destructors see their own record.
    pthread_setspecific(thread_key, nullptr);
    x_thread_record_free(record);
    return nullptr;
}

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Watches of a held word before its waiter sleeps: a few microseconds, longer than most holds.
constexpr int kSpinsBeforeSleep = 256;

long membarrier(int command)
{
    return syscall(SYS_membarrier, command, 0, 0);
}

// Set once the kernel has refused the expedited membarrier and its registration.
std::atomic<bool> barrier_missing{false};

// Makes every running thread of the process pass a full memory barrier: the other side of
// x_spin_unlock's missing fence. The first call registers the process, which waits once for the
// other threads to pass a scheduling point. False when the kernel offers no such barrier or refuses
// it (a forked child that cannot register again).
bool barrier_on_every_thread()
{
    if (barrier_missing.load(std::memory_order_relaxed))
        return false;
    if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return true;
    if (membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
        membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return true;
    barrier_missing.store(true, std::memory_order_relaxed);
    return false;
}

// Without the barrier an unlock may read the queue before its store is seen and miss a sleeper:
// a sleeper then looks at its word again after this long.
constexpr long kUnorderedSleepNanoseconds = 1000000;

void sleep_on(uint32_t *wakes, uint32_t seen, bool ordered)
{
    timespec limit{0, kUnorderedSleepNanoseconds};
    syscall(SYS_futex, wakes, FUTEX_WAIT_PRIVATE, seen, ordered ? nullptr : &limit, nullptr, 0);
}

} // namespace

void x_spin_lock_wait(x_spin_lock_t *word)
{
    x_spin_sleep_queue *queue = x_spin_sleepers(word);
    for (;;) {
        for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
            cpu_relax();
            if (__atomic_load_n(word, __ATOMIC_RELAXED) == 0 && x_spin_try_lock(word))
                return;
        }
        // Read before the mark: an unlock that takes the mark off advances `wakes` after, so the
        // futex below then finds it changed instead of sleeping through that unlock's wake.
        const uint32_t seen = __atomic_load_n(&queue->wakes, __ATOMIC_ACQUIRE);
        __atomic_store_n(&queue->waiting, 1, __ATOMIC_SEQ_CST);
        const bool ordered = barrier_on_every_thread();
        if (__atomic_load_n(word, __ATOMIC_RELAXED) != 0)
            sleep_on(&queue->wakes, seen, ordered);
        if (x_spin_try_lock(word))
            return;
    }
}

void x_spin_wake(x_spin_sleep_queue *queue)
{
    // Another unlock may have taken the mark off already: that one wakes them. Sleepers of other
    // words of the queue wake too, find their words held and sleep again.
    if (__atomic_exchange_n(&queue->waiting, 0, __ATOMIC_ACQUIRE) == 0)
        return;
    __atomic_fetch_add(&queue->wakes, 1, __ATOMIC_RELEASE);
    syscall(SYS_futex, &queue->wakes, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void x_mutex_lock(x_mutex *mutex)
{
    if (!__atomic_load_n(&mutex->initialised, __ATOMIC_ACQUIRE))
        mutex_make(mutex);
    pthread_mutex_lock(&mutex->section);
}

bool x_mutex_try_lock(x_mutex *mutex)
{
    if (!__atomic_load_n(&mutex->initialised, __ATOMIC_ACQUIRE))
        mutex_make(mutex);
    return pthread_mutex_trylock(&mutex->section) == 0;
}

void x_mutex_unlock(x_mutex *mutex)
{
    pthread_mutex_unlock(&mutex->section);
}

void x_mutex_dispose(x_mutex *mutex)
{
    if (__atomic_load_n(&mutex->initialised, __ATOMIC_ACQUIRE))
        pthread_mutex_destroy(&mutex->section);
}

x_thread *x_thread_current()
{
    if (x_thread *record = x_thread_tls)
        return record;
    auto *record = static_cast<x_thread *>(std::calloc(1, sizeof(x_thread)));
    if (!record)
        return nullptr;
    record->handle = pthread_self();
    link_record(record);
    x_thread_tls = record;
    pthread_setspecific(thread_key, record);
    return record;
}

int x_thread_slot_new(x_thread_slot_destructor destructor)
{
    X::SpinLockGuard guard(&x_global_lock);
    int count = slot_count.load(std::memory_order_relaxed);
    if (count >= X_MAX_SLOTS)
        std::abort();
    slot_destructors[count] = destructor;
    slot_count.store(count + 1, std::memory_order_release);
    return count + 1;
}

void x_thread_slot_set(int slot, void *value)
{
    if (!(slot > 0 && slot <= X_MAX_SLOTS))
        x_assert_failed("slot > 0 && slot <= MAX_SLOTS", "..\\util\\x-thread", 268);
    x_thread *record = x_thread_current();
    if (!record) {
        x_warn("Tarnel: no memory for a thread record\n");
        std::abort();
    }
    record->slots[slot - 1] = value;
}

void x_thread_record_free(x_thread *record)
{
    // Slots in increasing number, so destructors run in registration order; the count is re-read
    // at every step. A destructor that makes a lower slot live again (a late free that recreates
    // the allocator's cache) gets further passes, as the thread key's destructors would.
    for (int pass = 0; pass < 4; ++pass) {
        bool called = false;
        for (int n = 1; n <= slot_count.load(std::memory_order_acquire); ++n) {
            void *value = record->slots[n - 1];
            if (!value)
                continue;
            record->slots[n - 1] = nullptr;
            if (x_thread_slot_destructor destructor = slot_destructors[n - 1]) {
                destructor(value);
                called = true;
            }
        }
        if (!called)
            break;
    }
    unlink_record(record);
    if (x_thread_tls == record)
        x_thread_tls = nullptr;
    std::free(record);
}

int x_thread_record_count()
{
    X::SpinLockGuard guard(&x_global_lock);
    if (!thread_key_made.load(std::memory_order_relaxed))
        return 0;
    int count = 0;
    for (const x_thread *record = thread_list.next; record != &thread_list; record = record->next)
        ++count;
    return count;
}

x_thread *x_thread_create(x_thread_routine routine, void *argument)
{
    auto *record = static_cast<x_thread *>(std::calloc(1, sizeof(x_thread)));
    if (!record)
        return nullptr;
    record->routine = routine;
    record->argument = argument;
    link_record(record);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    int failed = pthread_create(&handle, &attributes, x_thread_start, record);
    pthread_attr_destroy(&attributes);
    if (failed) {
        unlink_record(record);
        std::free(record);
        return nullptr;
    }
    return record;
}
