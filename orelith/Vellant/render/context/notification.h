#ifndef ORELITH_RENDER_CONTEXT_NOTIFICATION_H
#define ORELITH_RENDER_CONTEXT_NOTIFICATION_H

#include <cstdint>

// The render model's process-wide notification channel: twelve kinds of events, each with its
// list of observers. Callbacks run outside the channel's lock, on the posting thread, so a
// callback may add observers, post again or remove observers (its own included).

namespace TN {
namespace Render {

enum NotificationKind : uint32_t {
    kNotificationContextCommitted = 0,   // a context was committed and unlocked
    kNotificationContextCreated = 1,
    kNotificationContextDestroyed = 2,   // posted with the removal flag
    kNotificationPixelsFinalized = 3,    // image, pixel buffer, shared memory or surface going away
    kNotificationCollect = 11,           // TNRenderCollect; the value is the level
    kNotificationKindCount = 12,
};

typedef void (*NotificationCallback)(void *object, void *context, void *value);

// An observer called for posts of kind about object (every object when null). Kinds above 11
// are ignored.
void add_observer(uint32_t kind, void *object, NotificationCallback callback, void *context);
// Removes the first observer that matches all four. When it returns, no other thread is inside
// the observer's callback and no post calls it again, even a post that was about to.
void remove_observer(uint32_t kind, void *object, NotificationCallback callback, void *context);
// Removes every observer with this context from every kind, likewise.
void remove_every_observer(void *context);
// Calls the kind's observers of object oldest first. With remove, the observers registered for
// exactly this object are removed after the call.
void post_notification(uint32_t kind, void *object, void *value, bool remove);

} // namespace Render
} // namespace TN

#endif
