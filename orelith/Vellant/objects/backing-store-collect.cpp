// The collection of backing stores: buffers idle past the cut-offs are released, and the earliest
// time a later collection could free something is worked out.

#include "objects/backing-store.h"

#include "render/images/shared-memory.h"

#include <algorithm>
#include <cmath>

using namespace TN;

namespace {

constexpr double kBackingStoreShortIdle = 0.35;
constexpr double kBackingStoreLongIdle = 10.0;
constexpr double kBackingStoreRecheckDelay = 0.5;

// One store, with the list lock held; a store locked elsewhere is skipped and looked at again soon.
double backing_store_collect_one(TNBackingStore *store, double now)
{
    if (!x_mutex_try_lock(&store->mutex))
        return now + kBackingStoreRecheckDelay;
    const double cut_short = now - kBackingStoreShortIdle;
    const double cut_long = now - kBackingStoreLongIdle;
    if (store->last_use == 0.0)
        store->last_use = now;
    const double last_use = store->last_use;
    bool recheck = false;
    double next = HUGE_VAL;
    if (store->back && !store->drawing_thread) {
        const bool in_use = store->back->image()->in_use();
        if (last_use < cut_long) {
            if (!in_use) {
                Render::Object::unref(store->back);
                store->back = nullptr;
                backing_store_set_space(&store->back_space, nullptr);
            } else {
                recheck = true;
            }
        } else if (last_use < cut_short) {
            recheck = in_use;
            next = last_use + kBackingStoreLongIdle;
        } else {
            next = last_use + kBackingStoreShortIdle;
        }
    }
    if (store->front && (store->state & kBackingStoreVolatile)) {
        backing_store_drop_images(store);
        if (last_use < cut_short && store->front->image()->in_use())
            recheck = true;
    }
    if (recheck && store->recheck_countdown != 0 && --store->recheck_countdown != 0)
        next = std::min(next, now + kBackingStoreRecheckDelay);
    x_mutex_unlock(&store->mutex);
    return next;
}

} // namespace

double TNBackingStoreCollect(double now)
{
    return backing_store_collect_all(now, backing_store_collect_one);
}
