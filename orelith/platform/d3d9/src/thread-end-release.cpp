// Giving back what a thread holds past a call when the thread ends.

#include "thread-end-release.h"

#include <pthread.h>

namespace TN {
namespace D3D9 {

// The holds watched on a thread: its key's value is the one taken last, linked through them.
struct ThreadEndList {
    static void at_thread_end(void *last);
    static ThreadEndRelease *head(pthread_key_t key)
    {
        return static_cast<ThreadEndRelease *>(pthread_getspecific(key));
    }
};

namespace {

// Made when the library is loaded, before the host's threads can take holds, and deleted when it is
// unloaded (no scene can be open then: every device is gone).
struct Key {
    pthread_key_t key;
    bool made;

    Key() : made(pthread_key_create(&key, ThreadEndList::at_thread_end) == 0) {}
    ~Key()
    {
        if (made)
            pthread_key_delete(key);
    }
};

const Key thread_holds;

} // namespace

// The thread's slot is empty when this runs; each hold is unlinked (the slot keeps the rest) before
// it is given back, so that a hold given back unwatches nothing and the loop ends.
void ThreadEndList::at_thread_end(void *last)
{
    for (auto *hold = static_cast<ThreadEndRelease *>(last); hold; hold = head(thread_holds.key)) {
        pthread_setspecific(thread_holds.key, hold->_next_watched);
        hold->_next_watched = nullptr;
        hold->give_back_at_thread_end();
    }
}

bool ThreadEndRelease::watch()
{
    if (!thread_holds.made)
        return false;
    ThreadEndRelease *const before = ThreadEndList::head(thread_holds.key);
    if (pthread_setspecific(thread_holds.key, this) != 0)
        return false;
    _next_watched = before;
    return true;
}

void ThreadEndRelease::unwatch()
{
    if (!thread_holds.made)
        return;
    ThreadEndRelease *const first = ThreadEndList::head(thread_holds.key);
    if (first == this) {
        pthread_setspecific(thread_holds.key, _next_watched);   // the slot exists: this cannot fail
        _next_watched = nullptr;
        return;
    }
    for (ThreadEndRelease *hold = first; hold; hold = hold->_next_watched)
        if (hold->_next_watched == this) {
            hold->_next_watched = _next_watched;
            _next_watched = nullptr;
            return;
        }
}

} // namespace D3D9
} // namespace TN
