#ifndef ORELITH_OBJECTS_IMAGE_PROVIDER_H
#define ORELITH_OBJECTS_IMAGE_PROVIDER_H

// The record of an image provider and the operations a render-side counterpart would call.

#include <Orelith/TNImageProvider.h>
#include <Obrion/OBArray.h>

#include "x-alloc.h"
#include "x-thread.h"

#include <cstdint>

// Made with new (the library's allocator), freed by the finalizer.
struct TNImageProviderObserver : X::Allocator {
    OBTypeRef object;   // retained
    TNImageProviderObserver *next;
};

struct TNImageProvider {
    OBRuntimeBase base;
    x_spin_lock_t observer_lock;
    uintptr_t render_link;               // while 0, posted tiles are queued
    TNImageProviderObserver *observers;
    OBMutableArrayRef pending_tiles;     // of six-element tile arrays, or null
    uint32_t request_seed;
    TNImageProviderCallback callback;
    void *callback_info;
    uint32_t callbacks_running;          // guarded by mutex
    x_mutex mutex;
    pthread_cond_t callbacks_done;       // signalled when callbacks_running falls to 0
    uint32_t flags;
    uint32_t width, height;
    int32_t tile_width, tile_height;
    uint32_t level_count, level_bias;
    float value;
};

// The update seed at which a render-side counterpart last missed a tile; only a provider with a
// callback takes it.
void TNImageProviderSetRequestSeed(TNImageProviderRef provider, uint32_t seed);

namespace TN {

// Around a call of the client's callback: enter gives the callback (null when none is set, and
// then leave must not be called) and raises the running count; leave lowers it and wakes a
// clearing SetCallback. Any thread.
TNImageProviderCallback image_provider_callback_enter(TNImageProviderRef provider, void **info);
void image_provider_callback_leave(TNImageProviderRef provider);
// Enter, call, leave; false when there was no callback.
bool image_provider_call_callback(TNImageProviderRef provider);

// The pending tile arrays (not retained), or null.
OBArrayRef image_provider_pending_tiles(TNImageProviderRef provider);
// Whether the provider is on the process-wide list of providers with a callback.
bool image_provider_is_listed(TNImageProviderRef provider);

} // namespace TN

#endif
