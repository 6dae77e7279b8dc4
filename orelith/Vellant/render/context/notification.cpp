#include "render/context/notification.h"

#include "x-alloc.h"
#include "x-callback.h"
#include "x-thread.h"

#include <sched.h>

namespace TN {
namespace Render {

namespace {

struct Observer {
    Observer *next;
    NotificationCallback callback;
    void *object;
    void *context;
    uint8_t once;
    uint8_t removed;     // unlinked: the last holder frees it
    uint8_t withdrawn;   // removed by a removal call: posts that still hold it skip it
    int32_t use_count;   // posts (and removal calls) holding the record
    int32_t calling;     // posts inside its callback right now
};

// Guards the lists and every observer's flags and counts.
x_spin_lock_t observer_lock;
Observer *observer_lists[kNotificationKindCount];

// The callbacks this thread is inside, innermost first: a removal made from a callback does not
// wait for the calls its own thread is making.
struct CallFrame {
    Observer *observer;
    CallFrame *outer;
};
// Initial-exec, as the allocator's cache: one load, also where the guarded callback call makes
// the compiler find the thread's slot again afterwards.
thread_local CallFrame *current_calls __attribute__((tls_model("initial-exec")));

int32_t calls_on_this_thread(Observer *observer)
{
    int32_t count = 0;
    for (CallFrame *frame = current_calls; frame; frame = frame->outer)
        count += frame->observer == observer;
    return count;
}

Observer *list_head(uint32_t kind)
{
    return __atomic_load_n(&observer_lists[kind], __ATOMIC_RELAXED);
}

void unlink(Observer **link)
{
    __atomic_store_n(link, (*link)->next, __ATOMIC_RELAXED);
}

// Drops one hold, called under observer_lock, which it releases; the last holder of an unlinked
// observer frees it (outside the lock).
void drop_hold_and_unlock(Observer *observer)
{
    const bool last = --observer->use_count == 0 && observer->removed;
    x_spin_unlock(&observer_lock);
    if (last)
        x_free(observer, sizeof(Observer));
}

// Unlinks an observer for a removal call, which holds it from then on; under observer_lock.
// Posts that picked it up before no longer call it.
void withdraw_locked(Observer **link)
{
    Observer *observer = *link;
    unlink(link);
    observer->removed = 1;
    observer->withdrawn = 1;
    ++observer->use_count;
}

// Waits until no other thread is inside the observer's callback, then drops the removal's hold.
// Calls still running on this thread (a callback removing itself) end on their own, and the post
// making them frees the record.
void finish_removal(Observer *observer)
{
    const int32_t own_calls = calls_on_this_thread(observer);
    for (;;) {
        x_spin_lock(&observer_lock);
        if (observer->calling <= own_calls)
            break;
        x_spin_unlock(&observer_lock);
        sched_yield();
    }
    drop_hold_and_unlock(observer);
}

// Calls one observer of a post's call list unless a removal withdrew it, then drops the post's
// hold.
void call_held(Observer *observer, void *object, void *value)
{
    x_spin_lock(&observer_lock);
    const bool call = !observer->withdrawn;
    if (call)
        ++observer->calling;
    x_spin_unlock(&observer_lock);
    if (call) {
        CallFrame frame = {observer, current_calls};
        current_calls = &frame;
        X::call_host("a notification observer", "the other observers are still called",
                     [&] { observer->callback(object, observer->context, value); });
        current_calls = frame.outer;
    }
    x_spin_lock(&observer_lock);
    if (call)
        --observer->calling;
    drop_hold_and_unlock(observer);
}

} // namespace

void add_observer(uint32_t kind, void *object, NotificationCallback callback, void *context)
{
    // An observer without a callback could only crash the posts that reach it.
    if (kind >= kNotificationKindCount || !callback)
        return;
    auto *observer = static_cast<Observer *>(x_calloc(sizeof(Observer)));
    observer->callback = callback;
    observer->object = object;
    observer->context = context;
    X::SpinLockGuard guard(&observer_lock);
    observer->next = observer_lists[kind];
    __atomic_store_n(&observer_lists[kind], observer, __ATOMIC_RELAXED);
}

void remove_observer(uint32_t kind, void *object, NotificationCallback callback, void *context)
{
    if (kind >= kNotificationKindCount)
        return;
    Observer *found = nullptr;
    x_spin_lock(&observer_lock);
    for (Observer **link = &observer_lists[kind]; *link; link = &(*link)->next) {
        Observer *observer = *link;
        if (observer->object == object && observer->callback == callback && observer->context == context) {
            withdraw_locked(link);
            found = observer;
            break;
        }
    }
    x_spin_unlock(&observer_lock);
    if (found)
        finish_removal(found);
}

void remove_every_observer(void *context)
{
    Observer *removed = nullptr;
    x_spin_lock(&observer_lock);
    for (uint32_t kind = 0; kind < kNotificationKindCount; ++kind) {
        for (Observer **link = &observer_lists[kind]; *link;) {
            Observer *observer = *link;
            if (observer->context != context) {
                link = &observer->next;
                continue;
            }
            withdraw_locked(link);
            // Unlinked records are read by nobody through their link, so it can chain them.
            observer->next = removed;
            removed = observer;
        }
    }
    x_spin_unlock(&observer_lock);
    while (removed) {
        Observer *next = removed->next;
        finish_removal(removed);
        removed = next;
    }
}

void post_notification(uint32_t kind, void *object, void *value, bool remove)
{
    if (kind >= kNotificationKindCount || !list_head(kind))
        return;

    enum { kInlineCalls = 16 };
    Observer *inline_calls[kInlineCalls];
    Observer **calls = inline_calls;
    size_t capacity = kInlineCalls;
    size_t count = 0;

    x_spin_lock(&observer_lock);
    size_t matching = 0;
    for (Observer *observer = observer_lists[kind]; observer; observer = observer->next)
        if (!observer->object || observer->object == object)
            ++matching;
    if (matching > kInlineCalls) {
        capacity = matching;
        calls = static_cast<Observer **>(x_alloc(capacity * sizeof(Observer *)));
    }
    for (Observer **link = &observer_lists[kind]; *link;) {
        Observer *observer = *link;
        const bool matches = !observer->object || observer->object == object;
        if (matches) {
            ++observer->use_count;
            calls[count++] = observer;
        }
        // Removal on behalf of an object concerns the observers registered for that object;
        // those watching every object stay.
        if ((matches && observer->once) || (remove && object && observer->object == object)) {
            observer->removed = 1;
            unlink(link);
        } else {
            link = &observer->next;
        }
    }
    x_spin_unlock(&observer_lock);

    // The lists hold the newest first; callbacks run oldest first.
    for (size_t i = count; i-- > 0;)
        call_held(calls[i], object, value);
    if (calls != inline_calls)
        x_free(calls, capacity * sizeof(Observer *));
}

} // namespace Render
} // namespace TN
