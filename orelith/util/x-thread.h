#ifndef ORELITH_X_THREAD_H
#define ORELITH_X_THREAD_H

#include "x-assert.h"

#include <pthread.h>
#include <cstdint>

// Spin locks on plain 32-bit words, mutexes made on first use, and a per-thread record with
// eight numbered slots whose values are destroyed when the thread ends. The library has no
// thread of its own: all of this runs on the host's threads.

// A lock word: 0 = free, -1 = held, nothing else. Zero-initialised where it lives; no owner, no
// recursion, no fairness. Lock words live in this process's memory (a waiter sleeps on a
// process-private futex).
typedef int32_t x_spin_lock_t;

// Guards the thread list, the thread key, slot registration and the set-up of every x_mutex.
// A leaf lock: nothing else is taken while it is held.
extern x_spin_lock_t x_global_lock;

// Where threads sleep while a lock word stays held: one of 64 queues, by a hash of the word's
// address, shared by the words that hash alike. The word itself keeps only free and held, so a
// lock nobody waits for costs a compare-exchange to take and a plain store to release, with a read
// of `waiting`, which only sleepers and their wakers write.
enum { X_SPIN_SLEEP_QUEUES = 64 };
struct alignas(64) x_spin_sleep_queue {
    int32_t waiting;   // non-zero: a thread may be asleep on a word of this queue
    uint32_t wakes;    // what the sleepers sleep on; advanced by each unlock that wakes them
};
extern x_spin_sleep_queue x_spin_sleep_queues[X_SPIN_SLEEP_QUEUES];

inline x_spin_sleep_queue *x_spin_sleepers(const x_spin_lock_t *word)
{
    const uint64_t hash = uint64_t(reinterpret_cast<uintptr_t>(word)) * 0x9e3779b97f4a7c15ull;
    return &x_spin_sleep_queues[hash >> 58];
}

// The slow paths: watches a held word for a short while, then sleeps on its queue until an unlock
// of one of the queue's words wakes it; and wakes every thread asleep on a queue.
void x_spin_lock_wait(x_spin_lock_t *word);
void x_spin_wake(x_spin_sleep_queue *queue);

inline bool x_spin_try_lock(x_spin_lock_t *word)
{
    int32_t expected = 0;
    return __atomic_compare_exchange_n(word, &expected, -1, false, __ATOMIC_ACQUIRE,
                                       __ATOMIC_RELAXED);
}

// A thread that finds the word held spins briefly (a lock is usually held for a few hundred
// cycles), then sleeps rather than yields: a yielding waiter keeps competing for the processor
// with a holder that was preempted, and so keeps the lock held for whole time slices.
inline void x_spin_lock(x_spin_lock_t *word)
{
    if (__builtin_expect(!x_spin_try_lock(word), 0))
        x_spin_lock_wait(word);
}

inline void x_spin_unlock(x_spin_lock_t *word)
{
    __atomic_store_n(word, 0, __ATOMIC_RELEASE);
    // The read of `waiting` must not pass the store, yet costs no fence here: a thread that marks
    // the queue makes every running thread of the process pass a full memory barrier
    // (x_spin_lock_wait) before its last look at the word, so either that look sees this store or
    // this read sees the mark. Only the compiler is held back here.
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    x_spin_sleep_queue *queue = x_spin_sleepers(word);
    if (__builtin_expect(__atomic_load_n(&queue->waiting, __ATOMIC_RELAXED) != 0, 0))
        x_spin_wake(queue);
}

// A recursive mutex embedded by value in its owner, all zero bytes at start: the owner never
// initialises it; the first lock does.
struct x_mutex {
    int32_t initialised;
    pthread_mutex_t section;
};

void x_mutex_lock(x_mutex *mutex);
bool x_mutex_try_lock(x_mutex *mutex);
void x_mutex_unlock(x_mutex *mutex);
// Ends the mutex's use; it must not be locked again.
void x_mutex_dispose(x_mutex *mutex);

namespace X {

class SpinLockGuard {
public:
    explicit SpinLockGuard(x_spin_lock_t *word) : _word(word) { x_spin_lock(_word); }
    ~SpinLockGuard() { x_spin_unlock(_word); }
    SpinLockGuard(const SpinLockGuard &) = delete;
    SpinLockGuard &operator=(const SpinLockGuard &) = delete;

private:
    x_spin_lock_t *_word;
};

class MutexGuard {
public:
    explicit MutexGuard(x_mutex *mutex) : _mutex(mutex) { x_mutex_lock(_mutex); }
    ~MutexGuard() { x_mutex_unlock(_mutex); }
    MutexGuard(const MutexGuard &) = delete;
    MutexGuard &operator=(const MutexGuard &) = delete;

private:
    x_mutex *_mutex;
};

} // namespace X

enum { X_MAX_SLOTS = 8 };

typedef void (*x_thread_slot_destructor)(void *value);
typedef void (*x_thread_routine)(void *argument);

// One record per thread that uses the library, zero-filled at creation.
struct x_thread {
    x_thread *next;
    x_thread *prev;
    pthread_t handle;
    uint32_t thread_id;          // set only for threads started by x_thread_create
    x_thread_routine routine;    // likewise
    void *argument;              // likewise
    void *slots[X_MAX_SLOTS];    // slot n at index n - 1
};

// The calling thread's record (null before its first use of the library). Initial-exec TLS
// keeps the slot read a single load on the allocator's fast path.
extern __thread x_thread *x_thread_tls __attribute__((tls_model("initial-exec")));

// The calling thread's record, created on first use; null only when its memory cannot be had.
x_thread *x_thread_current();

// Registers a slot (once per process, never unregistered) and returns its number, 1 to 8.
// A ninth registration ends the process.
int x_thread_slot_new(x_thread_slot_destructor destructor);

// The calling thread's value of a slot (null when the thread has no record yet).
inline void *x_thread_slot_get(int slot)
{
    if (!(slot > 0 && slot <= X_MAX_SLOTS))
        x_assert_failed("slot > 0 && slot <= MAX_SLOTS", "..\\util\\x-thread", 280);
    x_thread *record = x_thread_tls;
    if (!record)
        record = x_thread_current();
    return record ? record->slots[slot - 1] : nullptr;
}

void x_thread_slot_set(int slot, void *value);

// Runs the slot destructors of a record in slot order, unlinks it and frees it.
void x_thread_record_free(x_thread *record);

// The number of records alive (threads that have used the library and not ended), for tests.
int x_thread_record_count();

// Starts a detached thread with its own record; the record belongs to that thread and is freed
// when the routine returns. Null when the record or the thread cannot be made.
x_thread *x_thread_create(x_thread_routine routine, void *argument);

#endif
