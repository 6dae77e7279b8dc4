// Notification centres of images and patterns. Observers are called on the posting thread, without the
// centre's lock held, so that a callback may add observers or release other objects.
#include "notification-center.h"
#include "dr-guard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

struct Observer
{
    void *observer;
    DRNotificationCallback callback;
    DRNotificationName name;
    const void *object;
    uint64_t id; // grows along the list

    bool operator==(const Observer &o) const
    {
        return observer == o.observer && callback == o.callback && name == o.name && object == o.object;
    }
};

struct DRNotificationCenter
{
    std::mutex lock;
    std::vector<Observer> observers;
    uint64_t next_id = 1;
};

extern "C" {

const DRNotificationName kDRImageWillDeallocate = "kDRImageWillDeallocate";
const DRNotificationName kDRPatternWillDeallocate = "kDRPatternWillDeallocate";

DR_EXPORT DRNotificationCenterRef DRImageNotificationCenter(void)
{
    static DRNotificationCenter center;
    return &center;
}

DR_EXPORT DRNotificationCenterRef DRPatternNotificationCenter(void)
{
    static DRNotificationCenter center;
    return &center;
}

DR_EXPORT void DRNotificationCenterAddCallback(DRNotificationCenterRef center, void *observer,
                                               DRNotificationCallback callback, DRNotificationName name,
                                               const void *object)
{
    if (center == nullptr || callback == nullptr)
        return;
    std::lock_guard<std::mutex> guard(center->lock);
    const Observer entry{observer, callback, name, object, center->next_id};
    if (std::find(center->observers.begin(), center->observers.end(), entry) != center->observers.end())
        return;
    try {
        center->observers.push_back(entry);
        ++center->next_id;
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        // Not registered; nothing else changes.
    }
}

DR_EXPORT void DRNotificationCenterRemoveCallback(DRNotificationCenterRef center, void *observer,
                                                  DRNotificationCallback callback, DRNotificationName name,
                                                  const void *object)
{
    if (center == nullptr)
        return;
    const Observer entry{observer, callback, name, object, 0};
    std::lock_guard<std::mutex> guard(center->lock);
    auto &list = center->observers;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
}

}

namespace dr {

namespace {

bool same_name(DRNotificationName a, DRNotificationName b)
{
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

} // namespace

// Posts come from finalizers, which cannot fail, so a post needs no memory: instead of calling a copy of
// the list, each step looks up the next matching observer after the one it called last, by id. Observers
// added during the post are not called, and one that an earlier callback removed is not called any more.
void post_notification(DRNotificationCenterRef center, DRNotificationName name, const void *object)
{
    uint64_t last = 0, newest = 0;
    {
        std::lock_guard<std::mutex> guard(center->lock);
        newest = center->next_id;
    }
    for (;;) {
        Observer next;
        {
            std::lock_guard<std::mutex> guard(center->lock);
            const auto &list = center->observers;
            auto o = std::upper_bound(list.begin(), list.end(), last,
                                      [](uint64_t id, const Observer &other) { return id < other.id; });
            o = std::find_if(o, list.end(), [&](const Observer &other) {
                return (other.name == nullptr || same_name(other.name, name)) &&
                       (other.object == nullptr || other.object == object);
            });
            if (o == list.end() || o->id >= newest)
                return;
            next = *o;
        }
        last = next.id;
        next.callback(center, next.observer, name, object, nullptr);
    }
}

} // namespace dr
