#include "render/render-notification.h"

#include "x-alloc.h"
#include "x-thread.h"

namespace TN {
namespace Render {

namespace {

struct Observer {
    Observer *next;
    NotificationCallback callback;
    void *object;
    void *context;
    uint8_t once;
    uint8_t removed;        // unlinked by a post while posts held it
    x_spin_lock_t in_use;   // held while any post has the observer on its call list
    int32_t use_count;      // posts holding it; changed under the observer lock only
};

// Guards the lists and every observer's use count and removed flag.
x_spin_lock_t observer_lock;
Observer *observer_lists[kNotificationKindCount];

Observer *list_head(uint32_t kind)
{
    return __atomic_load_n(&observer_lists[kind], __ATOMIC_RELAXED);
}

void unlink(Observer **link)
{
    __atomic_store_n(link, (*link)->next, __ATOMIC_RELAXED);
}

// Waits until no post calls the observer, then frees it. It is unlinked already, so no new
// post can pick it up.
void dispose_when_unused(Observer *observer)
{
    x_spin_lock(&observer->in_use);
    x_spin_unlock(&observer->in_use);
    x_free(observer, sizeof(Observer));
}

// Ends a post's hold on an observer. The last holder of an observer that a post unlinked frees
// it; otherwise the last holder lets a waiting removal go ahead.
void release_hold(Observer *observer)
{
    x_spin_lock(&observer_lock);
    const bool last = --observer->use_count == 0;
    const bool removed = observer->removed != 0;
    if (last && !removed)
        x_spin_unlock(&observer->in_use);
    x_spin_unlock(&observer_lock);
    if (last && removed)
        x_free(observer, sizeof(Observer));
}

} // namespace

void add_observer(uint32_t kind, void *object, NotificationCallback callback, void *context)
{
    if (kind >= kNotificationKindCount)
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
            unlink(link);
            found = observer;
            break;
        }
    }
    x_spin_unlock(&observer_lock);
    if (found)
        dispose_when_unused(found);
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
            unlink(link);
            // Posts read the link only under the lock, so it can chain the removed ones.
            observer->next = removed;
            removed = observer;
        }
    }
    x_spin_unlock(&observer_lock);
    while (removed) {
        Observer *next = removed->next;
        dispose_when_unused(removed);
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
            if (observer->use_count++ == 0)
                x_spin_lock(&observer->in_use);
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
    for (size_t i = count; i-- > 0;) {
        Observer *observer = calls[i];
        observer->callback(object, observer->context, value);
        release_hold(observer);
    }
    if (calls != inline_calls)
        x_free(calls, capacity * sizeof(Observer *));
}

} // namespace Render
} // namespace TN
