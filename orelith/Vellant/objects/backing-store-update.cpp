// The update of a backing store: what to redraw, which buffer to draw into, bringing the rest of
// that buffer up to date from the front buffer, and the drawing of every level.

#include "objects/backing-store.h"

#include "geometry/bitmap-context.h"
#include "render/model/debug-flags.h"
#include "geometry/pixel-format.h"
#include "render/images/shared-memory.h"
#include "x-callback.h"
#include "x-log.h"
#include "x-stack.h"

#include <algorithm>

using namespace TN;
using TN::Render::Shmem;
using TN::Render::ShmemImage;

namespace {

// One update's working state; the store's mutex is held whenever these run.
struct BackingStoreUpdate {
    TNBackingStore *store;
    uint32_t width, height, flags;
    TNBackingStoreDrawCallback callback;
    void *info;
    x_thread *self;
    bool whole = false;
    DRSRegionRef damage = nullptr;   // owned until it becomes the update region

    // Step 2: a whole redraw or the damage inside the store; false when there is nothing to do.
    bool decide()
    {
        whole = store->state & kBackingStoreInvalid;
        if (!whole) {
            if ((store->state & kBackingStoreUpToDate) || !store->damage)
                return false;
            DRSRegionRef pending = DRSBoundingShapeGetRegion(store->damage);
            if (!pending)
                return false;
            const DRRect all = DRRectMake(0, 0, float(width), float(height));
            if (DRSRectInRegion(pending, &all)) {
                whole = true;
            } else if ((damage = DRSIntersectRegionWithRect(pending, &all)) && DRSRegionIsEmpty(damage)) {
                DRSReleaseRegion(damage);
                damage = nullptr;
            }
            DRSReleaseRegion(pending);
            if (!whole && !damage)
                return false;
        }
        if (store->state & kBackingStoreVolatile) {
            set_whole();
            store->state &= uint8_t(~kBackingStoreVolatile);
        }
        return true;
    }

    void set_whole()
    {
        whole = true;
        if (damage)
            DRSReleaseRegion(damage);
        damage = nullptr;
    }

    void release_update_region()
    {
        if (store->update_region)
            DRSReleaseRegion(store->update_region);
        store->update_region = nullptr;
    }

    void swap_buffers()
    {
        std::swap(store->front, store->back);
        std::swap(store->front_space, store->back_space);
        backing_store_drop_images(store);
    }

    // Steps 4 to 6: a back buffer of the wanted layout; false when none can be had.
    bool take_back_buffer()
    {
        if (whole && !store->back && store->front && !store->front->image()->in_use())
            swap_buffers();
        const uint32_t format = (flags & kTNBackingStoreOpaque) ? kBackingStoreOpaqueFormat : kBackingStoreFormat;
        const uint32_t levels = (flags & kTNBackingStoreMipmaps) ? backing_store_level_count(width, height) : 1;
        if (Shmem *back = store->back) {
            const ShmemImage *b = back->image();
            if (!b->in_use() && b->format == format && b->width == width && b->height == height &&
                b->level_count == levels)
                return true;
            if ((TNGetDebugFlags() & kDebugLogTripleBuffering) && b->in_use())
                x_log("Tarnel: triple buffered backing store %p\n", static_cast<void *>(store));
            // The renderer keeps its own reference to a buffer it still shows.
            Render::Object::unref(back);
            store->back = nullptr;
            backing_store_set_space(&store->back_space, nullptr);
        }
        if (!(store->back = Shmem::new_image(format, width, height, levels)))
            return false;
        flags &= ~uint32_t(kTNBackingStoreClear);   // a new buffer is zero already
        release_update_region();
        return true;
    }

    // Step 7.
    void take_color_space()
    {
        if (store->back_space == store->color_space)
            return;
        backing_store_set_space(&store->back_space, store->color_space);
        if (store->back_space != store->front_space)
            release_update_region();
    }

    // Step 8: the back buffer gets what it lacks of the front buffer, outside the damage.
    void prepare_pixels()
    {
        ShmemImage *back = store->back->image();
        if (whole) {
            if (flags & kTNBackingStoreClear)
                ShmemImage::clear_region(back, nullptr);
            return;
        }
        if (Shmem *front_block = store->front) {
            ShmemImage *front = front_block->image();
            const DRRect overlap =
                DRRectMake(0, 0, float(std::min(front->width, width)), float(std::min(front->height, height)));
            DRSRegionRef wanted = store->update_region ? DRSIntersectRegionWithRect(store->update_region, &overlap)
                                                       : DRSNewRegionWithRect(&overlap);
            DRSRegionRef copy = wanted ? DRSDiffRegion(wanted, damage) : nullptr;
            if (copy && !DRSRegionIsEmpty(copy))
                ShmemImage::copy_region(back, front, copy);
            if (copy)
                DRSReleaseRegion(copy);
            if (wanted)
                DRSReleaseRegion(wanted);
        }
        if (flags & kTNBackingStoreClear)
            ShmemImage::clear_region(back, damage);
    }

    // Step 9: the damage is taken; it becomes the update region.
    void take_damage()
    {
        if (store->damage)
            DRSBoundingShapeReset(store->damage);
        store->state = uint8_t((store->state & ~kBackingStoreInvalid) | kBackingStoreUpToDate);
        release_update_region();
        store->update_region = damage;
    }

    // Step 10, one level drawn by the client with the mutex released.
    void draw_level(ShmemImage *back, uint32_t level)
    {
        const uint32_t w = back->level_width(level), h = back->level_height(level);
        DRContextRef context =
            acquire_bitmap_context(back->format, back->level_data(level), w, h, back->row_bytes(level), store->back_space);
        if (!context)
            return;
        const float sx = level == 0 ? 1.0f : float(w) / float(width);
        const float sy = level == 0 ? 1.0f : float(h) / float(height);
        if (!whole) {
            DRSRegionRef clip = level == 0 ? damage : DRSTransformRegion(damage, DRAffineTransformMakeScale(sx, sy));
            DRContextReplacePathWithShapePath(context, clip);
            DRContextClip(context);
            if (clip && clip != damage)
                DRSReleaseRegion(clip);
        }
        if (level > 0)
            DRContextScaleCTM(context, sx, sy);
        if (callback) {
            store->drawing_thread = self;
            x_mutex_unlock(&store->mutex);
            X::call_host("a backing store's drawing callback", "what it drew is kept",
                         [&] { callback(context, info); });
            x_mutex_lock(&store->mutex);
            store->drawing_thread = nullptr;
            pthread_cond_broadcast(&store->drawing_ended);
        }
        release_bitmap_context(context);
    }

    // A level made from the one below it, scaled down.
    void scale_level(ShmemImage *back, uint32_t level)
    {
        const uint32_t w = back->level_width(level), h = back->level_height(level);
        convert_pixels(back->format, back->level_data(level - 1), back->row_bytes(level - 1),
                       back->level_width(level - 1), back->level_height(level - 1), back->level_data(level),
                       back->row_bytes(level), DRRectMake(0, 0, float(w), float(h)), 0);
    }

    void draw()
    {
        ShmemImage *back = store->back->image();
        for (uint32_t level = 0; level < back->level_count; ++level) {
            if (level > 0 && (flags & kTNBackingStoreScaleLevels))
                scale_level(back, level);
            else
                draw_level(back, level);
        }
        // Step 11: the finished buffer becomes the front.
        back->seed.fetch_add(1, std::memory_order_acq_rel);
        swap_buffers();
        store->last_use = 0.0;
        store->recheck_countdown = kBackingStoreRecheckCount;
    }

    void run()
    {
        if (!decide())
            return;
        if (!take_back_buffer()) {
            // Nothing drawn: the damage and the state stay for the next update.
            if (damage)
                DRSReleaseRegion(damage);
            return;
        }
        take_color_space();
        prepare_pixels();
        take_damage();
        draw();
    }
};

} // namespace

void TNBackingStoreUpdate(TNBackingStoreRef store, uint32_t width, uint32_t height, uint32_t flags,
                          TNBackingStoreDrawCallback callback, void *info)
{
    if (!store)
        return;
    x_thread *self = x_thread_current();
    X::MutexGuard guard(&store->mutex);
    // Another thread's drawing is waited for with the mutex released (the condition wait releases
    // it), since that thread takes the mutex again before it ends its drawing.
    while (store->drawing_thread) {
        if (store->drawing_thread == self)
            return;   // a nested update from the drawing callback
        ++store->waiting_updates;
        pthread_cond_wait(&store->drawing_ended, &store->mutex.section);
        --store->waiting_updates;
    }
    if (width == 0 || height == 0 || !self)
        return;
    BackingStoreUpdate update{store, width, height, flags, callback, info, self};
    // The drawing (the host's callback, the 2-D library's rasterising) runs on a library segment.
    x_stack_enter_with_room([&] { update.run(); });
}
