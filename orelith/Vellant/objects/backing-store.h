#ifndef ORELITH_OBJECTS_BACKING_STORE_H
#define ORELITH_OBJECTS_BACKING_STORE_H

// The record of a backing store, shared by its operations (backing-store*.cpp).

#include <Orelith/TNBackingStore.h>

#include "x-thread.h"

#include <cstdint>

namespace TN {
namespace Render {
class Image;
class Shmem;
} // namespace Render
} // namespace TN

struct TNBackingStore {
    OBRuntimeBase base;
    x_mutex mutex;                       // guards every field below
    DRColorSpaceRef color_space;         // the space the next update draws in, retained
    TNBackingStore *next;                // the process-wide list of stores
    TNBackingStore *previous;
    TN::Render::Shmem *front;            // the pixels of the last finished update, or null
    TN::Render::Shmem *back;             // the buffer the next update draws into, or null
    DRColorSpaceRef front_space;         // the space each buffer was drawn in, retained
    DRColorSpaceRef back_space;
    TN::Render::Image *render_image;     // over the front buffer, or null
    DRImageRef dr_image;                 // over the front buffer, or null
    DRSBoundingShapeRef damage;          // rectangles invalidated since the last update
    DRSRegionRef update_region;          // what the last update redrew; null after a whole redraw
    double last_use;                     // host seconds; 0.0: no collection saw it since its update
    x_thread *drawing_thread;            // whose drawing callback is running, or null
    uint8_t recheck_countdown;
    uint8_t state;                       // kBackingStoreVolatile, kBackingStoreUpToDate, kBackingStoreInvalid
    pthread_cond_t drawing_ended;        // signalled, under the mutex, when a drawing ends
    uint32_t waiting_updates;            // updates waiting for another thread's drawing
};

namespace TN {

enum : uint8_t {
    kBackingStoreVolatile = 0x1,
    kBackingStoreUpToDate = 0x2,
    kBackingStoreInvalid = 0x4,          // the next update redraws everything
    kBackingStoreRecheckCount = 6,
};

// The pixel formats of stores.
enum : uint32_t { kBackingStoreFormat = 1, kBackingStoreOpaqueFormat = 3 };

// Levels of a store with detail levels: one more for every halving while a side is above 8.
uint32_t backing_store_level_count(uint32_t width, uint32_t height);

// Releases the cached images of the front buffer (under the mutex).
void backing_store_drop_images(TNBackingStore *store);

// Sets a retained slot to value (retained), releasing the old one; null allowed on both sides.
void backing_store_set_space(DRColorSpaceRef *slot, DRColorSpaceRef value);

// Runs collect on every store, under the list's lock, and returns the earliest time it gave
// (HUGE_VAL when none or no store exists).
double backing_store_collect_all(double now, double (*collect)(TNBackingStore *, double));

} // namespace TN

#endif
