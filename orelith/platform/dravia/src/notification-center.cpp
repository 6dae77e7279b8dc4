// Notification centres of images and patterns. Observers are called on the posting thread, without the
// centre's lock held, so that a callback may add observers or release other objects.
#include "notification-center.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

struct Observer
{
    void *observer;
    DRNotificationCallback callback;
    DRNotificationName name;
    const void *object;

    bool operator==(const Observer &o) const
    {
        return observer == o.observer && callback == o.callback && name == o.name && object == o.object;
    }
};

struct DRNotificationCenter
{
    std::mutex lock;
    std::vector<Observer> observers;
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
    const Observer entry{observer, callback, name, object};
    std::lock_guard<std::mutex> guard(center->lock);
    if (std::find(center->observers.begin(), center->observers.end(), entry) != center->observers.end())
        return;
    try {
        center->observers.push_back(entry);
    } catch (const std::bad_alloc &) {
        // Not registered; nothing else changes.
    }
}

DR_EXPORT void DRNotificationCenterRemoveCallback(DRNotificationCenterRef center, void *observer,
                                                  DRNotificationCallback callback, DRNotificationName name,
                                                  const void *object)
{
    if (center == nullptr)
        return;
    const Observer entry{observer, callback, name, object};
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

void post_notification(DRNotificationCenterRef center, DRNotificationName name, const void *object)
{
    std::vector<Observer> matching;
    {
        std::lock_guard<std::mutex> guard(center->lock);
        try {
            for (const Observer &o : center->observers)
                if ((o.name == nullptr || same_name(o.name, name)) && (o.object == nullptr || o.object == object))
                    matching.push_back(o);
        } catch (const std::bad_alloc &) {
            matching.clear(); // no memory to copy the list: nobody hears of this object
        }
    }
    for (const Observer &o : matching) {
        // An observer that an earlier callback of this post removed is not called any more.
        {
            std::lock_guard<std::mutex> guard(center->lock);
            if (std::find(center->observers.begin(), center->observers.end(), o) == center->observers.end())
                continue;
        }
        o.callback(center, o.observer, name, object, nullptr);
    }
}

} // namespace dr
