// Backing stores: the class, creation and finalization with the process-wide list, the setters and
// the images handed to the renderer.

#include "objects/backing-store.h"

#include "geometry/color.h"
#include "objects/interface-class.h"
#include "render/images/image.h"
#include "render/images/shared-memory.h"

#include <cmath>

using namespace TN;

namespace {

// Guards the head and the links of every store. Collection holds it while it tries each store's
// mutex, so code holding a store's mutex must not wait for this lock.
x_spin_lock_t backing_store_list_lock;
TNBackingStore *backing_store_list;

void backing_store_release_buffer(Render::Shmem **slot, DRColorSpaceRef *space)
{
    if (*slot)
        Render::Object::unref(*slot);
    *slot = nullptr;
    backing_store_set_space(space, nullptr);
}

// The store leaves the list before anything is released, because collection walks the list under
// the same lock and would otherwise reach a store being torn down.
void finalize_backing_store(OBTypeRef object)
{
    auto *store = static_cast<TNBackingStore *>(const_cast<void *>(object));
    {
        X::SpinLockGuard guard(&backing_store_list_lock);
        if (store->previous)
            store->previous->next = store->next;
        else if (backing_store_list == store)
            backing_store_list = store->next;
        if (store->next)
            store->next->previous = store->previous;
    }
    backing_store_set_space(&store->color_space, nullptr);
    backing_store_drop_images(store);
    backing_store_release_buffer(&store->front, &store->front_space);
    backing_store_release_buffer(&store->back, &store->back_space);
    if (store->update_region)
        DRSReleaseRegion(store->update_region);
    if (store->damage)
        DRSBoundingShapeRelease(store->damage);
    pthread_cond_destroy(&store->drawing_ended);
    x_mutex_dispose(&store->mutex);
}

} // namespace

namespace TN {

const OBRuntimeClassRecord kBackingStoreClassRecord = {
    0, "TNBackingStore", nullptr, nullptr, finalize_backing_store, nullptr, nullptr,
    interface_copy_formatting_description, interface_copy_description,
};

// Halves both sides until neither exceeds 8, counting the full size as the first level. 64 x 16
// goes to 32 x 8, 16 x 4 and 8 x 2, which makes 4. The shorter side may reach 0 on the way without
// affecting the count.
uint32_t backing_store_level_count(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    while (width > 8 || height > 8) {
        ++levels;
        width >>= 1;
        height >>= 1;
    }
    return levels;
}

// Both images are made from the front buffer, so they must be dropped whenever the front changes;
// the next getter call then makes new ones. The caller holds the store's mutex, except in
// finalization.
void backing_store_drop_images(TNBackingStore *store)
{
    if (store->render_image)
        Render::Object::unref(store->render_image);
    store->render_image = nullptr;
    if (store->dr_image)
        DRImageRelease(store->dr_image);
    store->dr_image = nullptr;
}

// The slot owns one reference. Either side may be null, and the new space is retained before the
// old one is let go.
void backing_store_set_space(DRColorSpaceRef *slot, DRColorSpaceRef value)
{
    if (*slot == value)
        return;
    if (value)
        DRColorSpaceRetain(value);
    if (*slot)
        DRColorSpaceRelease(*slot);
    *slot = value;
}

// The collection walks the list under its lock; it lives with the list.
double backing_store_collect_all(double now, double (*collect)(TNBackingStore *, double))
{
    double next = HUGE_VAL;
    // An empty list is answered without the lock. The acquire load pairs with the release store in
    // TNBackingStoreCreate.
    if (!__atomic_load_n(&backing_store_list, __ATOMIC_ACQUIRE))
        return next;
    // The lock stays held for the whole walk, so the function passed in must not create or
    // finalize a store, as both take it.
    X::SpinLockGuard guard(&backing_store_list_lock);
    for (TNBackingStore *store = backing_store_list; store; store = store->next) {
        const double time = collect(store, now);
        if (time < next)
            next = time;
    }
    return next;
}

} // namespace TN

OBTypeID TNBackingStoreGetTypeID(void)
{
    return interface_type_id(InterfaceClass::BackingStore);
}

TNBackingStoreRef TNBackingStoreCreate(void)
{
    auto *store = interface_create<TNBackingStore>(InterfaceClass::BackingStore);
    if (!store)
        return nullptr;
    // The update's condition wait uses the mutex's inner section directly, so that has to exist
    // before any wait.
    x_mutex_lock(&store->mutex);   // the critical section is made now
    x_mutex_unlock(&store->mutex);
    pthread_cond_init(&store->drawing_ended, nullptr);
    backing_store_set_space(&store->color_space, get_standard_color_space(kStandardDisplayRGB));
    // Linking comes last: once on the list, the store can be reached by a collection on another
    // thread.
    X::SpinLockGuard guard(&backing_store_list_lock);
    store->next = backing_store_list;
    if (backing_store_list)
        backing_store_list->previous = store;
    __atomic_store_n(&backing_store_list, store, __ATOMIC_RELEASE);
    return store;
}

bool TNBackingStoreSetColorSpace(TNBackingStoreRef store, DRColorSpaceRef space)
{
    if (!store)
        return false;
    X::MutexGuard guard(&store->mutex);
    // Spaces that compare equal count as unchanged, which avoids a full redraw. True is returned
    // only when the space was replaced.
    if (space == store->color_space ||
        (store->color_space && space && DRColorSpaceEqualToColorSpace(space, store->color_space)))
        return false;
    backing_store_set_space(&store->color_space, space);
    // The up-to-date bit can stay set, because the update tests the invalid bit first.
    store->state |= kBackingStoreInvalid;
    return true;
}

void TNBackingStoreInvalidate(TNBackingStoreRef store, const DRRect *rect)
{
    if (!store)
        return;
    X::MutexGuard guard(&store->mutex);
    if (rect) {
        // If no shape can be made, the state is left as it was and the rectangle is not recorded.
        if (!store->damage && !(store->damage = DRSBoundingShapeCreate()))
            return;
        DRSBoundingShapeAddRect(store->damage, rect);
        // Without this the update would return before it looked at the damage. Clipping to the
        // store's size also happens there, since the size is not known here.
        store->state &= uint8_t(~kBackingStoreUpToDate);
    } else {
        store->state = uint8_t((store->state & ~kBackingStoreUpToDate) | kBackingStoreInvalid);
    }
}

bool TNBackingStoreSetVolatile(TNBackingStoreRef store, bool isVolatile)
{
    if (!store)
        return true;
    X::MutexGuard guard(&store->mutex);
    if (isVolatile == bool(store->state & kBackingStoreVolatile))
        return true;
    if (isVolatile) {
        // Zero means "not yet timed": the next collection writes its own time here, so the idle
        // period counts from that pass. If it runs at 100.0, the short cut-off is passed after
        // 100.35.
        store->last_use = 0.0;
        store->recheck_countdown = kBackingStoreRecheckCount;
        store->state |= kBackingStoreVolatile;
    } else {
        store->state &= uint8_t(~kBackingStoreVolatile);
    }
    return true;
}

bool TNBackingStoreIsVolatile(TNBackingStoreRef store)
{
    return store && (__atomic_load_n(&store->state, __ATOMIC_RELAXED) & kBackingStoreVolatile);
}

// The region still belongs to the store and is replaced by the next update that draws. It is set
// before drawing starts, so the drawing callback can ask for it; null after an update means
// everything was redrawn.
DRSRegionRef TNBackingStoreGetUpdateRegion(TNBackingStoreRef store)
{
    return store ? store->update_region : nullptr;
}

TNRenderImageRef TNBackingStoreGetRenderImage(TNBackingStoreRef store)
{
    if (!store)
        return nullptr;
    X::MutexGuard guard(&store->mutex);
    if (!store->front || (store->state & kBackingStoreVolatile))
        return nullptr;
    // The image is kept for later calls and no reference is added for the caller, so it lasts only
    // until the buffers swap or the images are dropped, unless the caller retains it.
    if (!store->render_image)
        store->render_image = Render::Image::new_with_shmem(store->front, store->front_space);
    return reinterpret_cast<TNRenderImageRef>(static_cast<Render::Object *>(store->render_image));
}

DRImageRef TNBackingStoreGetDRImage(TNBackingStoreRef store)
{
    if (!store)
        return nullptr;
    X::MutexGuard guard(&store->mutex);
    if (!store->front || (store->state & kBackingStoreVolatile))
        return nullptr;
    // A failed creation leaves the slot null, so the next call tries again. Ownership is as for
    // the render image.
    if (!store->dr_image)
        store->dr_image = store->front->copy_dr_image();
    return store->dr_image;
}
