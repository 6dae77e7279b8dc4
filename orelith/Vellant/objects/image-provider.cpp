// Image providers: the client-side object, its exports, and the process-wide list of providers
// that have a callback.

#include "objects/image-provider.h"

#include "objects/interface-class.h"
#include "x-alloc.h"
#include "x-callback.h"

#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>

#include <initializer_list>

using namespace TN;

namespace {

// The reference in a node keeps a provider alive while its callback is set, even if the host has
// released its own.
struct ProviderListNode : X::Allocator {
    TNImageProvider *provider;   // retained
    ProviderListNode *next;
};

// Providers that have a callback, newest first; the lock also guards request seeds and callbacks.
x_spin_lock_t provider_list_lock;
ProviderListNode *provider_list;

// Call with provider_list_lock held. Only addresses are compared; the provider passed in is not
// read.
bool provider_list_contains(TNImageProvider *provider)
{
    for (ProviderListNode *node = provider_list; node; node = node->next)
        if (node->provider == provider)
            return true;
    return false;
}

// Walks the links rather than the nodes, so removing the first node needs no special case. The
// caller holds the lock and takes over the reference the node had; it is not released here.
void provider_list_unlink(TNImageProvider *provider)
{
    for (ProviderListNode **link = &provider_list; *link; link = &(*link)->next) {
        if ((*link)->provider == provider) {
            ProviderListNode *node = *link;
            *link = node->next;
            delete node;
            return;
        }
    }
}

// The shift count is taken modulo 32, so no shift is undefined.
uint32_t provider_level_extent(uint32_t extent, int64_t level)
{
    // A negative level enlarges: an extent of 512 gives 1024 at level -1, 512 at level 0 and 128
    // at level 2. Shifting right rounds down, so 5 at level 1 becomes 2.
    return level < 0 ? extent << uint32_t(-level & 31) : extent >> uint32_t(level & 31);
}

void finalize_provider(OBTypeRef object)
{
    auto *provider = static_cast<TNImageProvider *>(const_cast<void *>(object));
    // The provider list holds a reference while a callback is set, so none is set any more.
    if (provider->pending_tiles)
        OBRelease(provider->pending_tiles);
    // Each observer is unhooked before its object is released, so the list stays whole whatever
    // that release runs.
    while (TNImageProviderObserver *observer = provider->observers) {
        provider->observers = observer->next;
        OBRelease(observer->object);
        delete observer;
    }
    // No thread can be waiting here: TNImageProviderSetCallback gives up the list's reference only
    // after its wait is over.
    pthread_cond_destroy(&provider->callbacks_done);
    x_mutex_dispose(&provider->mutex);
}

OBStringRef provider_description(OBTypeRef object)
{
    auto *provider = static_cast<const TNImageProvider *>(object);
    return OBStringCreateWithFormat(OBGetAllocator(object), nullptr, OBSTR("<TNImageProvider %p: %u x %u>"), object,
                                    provider->width, provider->height);
}

OBStringRef provider_formatting_description(OBTypeRef object, OBDictionaryRef)
{
    return provider_description(object);
}

OBNumberRef provider_number(int32_t value)
{
    return OBNumberCreate(nullptr, kOBNumberSInt32Type, &value);
}

} // namespace

namespace TN {

const OBRuntimeClassRecord kImageProviderClassRecord = {
    0, "TNImageProvider", nullptr, nullptr, finalize_provider, nullptr, nullptr,
    provider_formatting_description, provider_description,
};

// Reads the callback and counts the call as running in one hold of the mutex. A clear that comes
// first makes this return null; one that comes later has to take the mutex before its wait, and so
// sees the raised count. The lock order is the provider's mutex, then the list's lock. Call
// image_provider_callback_leave only after a non-null result.
TNImageProviderCallback image_provider_callback_enter(TNImageProviderRef provider, void **info)
{
    X::MutexGuard guard(&provider->mutex);
    TNImageProviderCallback callback;
    {
        X::SpinLockGuard list_guard(&provider_list_lock);
        callback = provider->callback;
        *info = provider->callback_info;
    }
    if (callback)
        ++provider->callbacks_running;
    return callback;
}

void image_provider_callback_leave(TNImageProviderRef provider)
{
    X::MutexGuard guard(&provider->mutex);
    // Clearing a callback waits for the count to reach 0, so only the last call to end wakes the
    // waiters.
    if (--provider->callbacks_running == 0)
        pthread_cond_broadcast(&provider->callbacks_done);
}

bool image_provider_call_callback(TNImageProviderRef provider)
{
    void *info;
    TNImageProviderCallback callback = image_provider_callback_enter(provider, &info);
    if (!callback)
        return false;
    // Neither lock is held while the host's code runs; the raised count alone keeps a clear on
    // another thread from returning early.
    X::call_host("an image provider's callback", "the provider goes on", [&] { callback(provider, info); });
    image_provider_callback_leave(provider);
    return true;
}

// Borrowed from the provider, and null when no tile is waiting; TNImageProviderInvalidate releases
// the array.
OBArrayRef image_provider_pending_tiles(TNImageProviderRef provider)
{
    return provider->pending_tiles;
}

// The answer holds only for the moment of the call, since the lock is dropped on return.
bool image_provider_is_listed(TNImageProviderRef provider)
{
    X::SpinLockGuard guard(&provider_list_lock);
    return provider_list_contains(provider);
}

} // namespace TN

// The seed is written only while the provider is listed, because then the list's reference keeps
// it alive under the lock. Without a callback the seed is ignored.
void TNImageProviderSetRequestSeed(TNImageProviderRef provider, uint32_t seed)
{
    if (!provider)
        return;
    X::SpinLockGuard guard(&provider_list_lock);
    if (provider_list_contains(provider))
        provider->request_seed = seed;
}

OBTypeID TNImageProviderGetTypeID(void)
{
    return interface_type_id(InterfaceClass::ImageProvider);
}

uint32_t TNImageProviderMaxLOD(uint32_t width, uint32_t height)
{
    const uint32_t side = width < height ? width : height;
    // Counts the halvings of the shorter side down to 1, plus the full size: 1024 x 600 gives 1 +
    // 9 = 10 levels (600, 300, 150, 75, 37, 18, 9, 4, 2, 1). Sides of 0 and 1 are answered first,
    // as __builtin_clz is undefined for 0.
    return side <= 1 ? 1 : 1 + uint32_t(31 - __builtin_clz(side));
}

TNImageProviderRef TNImageProviderCreate(uint32_t width, uint32_t height, int32_t subImageWidth,
                                         int32_t subImageHeight, uint32_t maxLODCount, uint32_t lodBias,
                                         uint32_t flags, double value)
{
    // Added in 64 bits, so a large bias cannot wrap the sum.
    const uint64_t levels = uint64_t(TNImageProviderMaxLOD(width, height)) + lodBias;
    auto *provider = interface_create<TNImageProvider>(InterfaceClass::ImageProvider);
    if (!provider)
        return nullptr;
    pthread_cond_init(&provider->callbacks_done, nullptr);
    x_mutex_lock(&provider->mutex);   // made now, as the record says
    x_mutex_unlock(&provider->mutex);
    provider->width = width;
    provider->height = height;
    provider->tile_width = subImageWidth;
    provider->tile_height = subImageHeight;
    // The bias adds enlarged levels in front of the full size. A 256 x 256 image has 9 levels, 10
    // with a bias of 1, and a maxLODCount of 4 cuts that to 4.
    provider->level_count = levels < maxLODCount ? uint32_t(levels) : maxLODCount;
    provider->level_bias = lodBias;
    provider->flags = flags;
    provider->value = float(value);
    return provider;
}

uint32_t TNImageProviderGetFlags(TNImageProviderRef provider)
{
    return provider ? provider->flags : 0;
}

void TNImageProviderSetImageSize(TNImageProviderRef provider, uint32_t width, uint32_t height)
{
    if (provider && (provider->width != width || provider->height != height)) {
        provider->width = width;
        provider->height = height;
    }
}

uint32_t TNImageProviderGetImageWidth(TNImageProviderRef provider)
{
    return provider ? provider->width : 0;
}

uint32_t TNImageProviderGetImageHeight(TNImageProviderRef provider)
{
    return provider ? provider->height : 0;
}

int32_t TNImageProviderGetSubImageWidth(TNImageProviderRef provider)
{
    return provider ? provider->tile_width : 0;
}

int32_t TNImageProviderGetSubImageHeight(TNImageProviderRef provider)
{
    return provider ? provider->tile_height : 0;
}

uint32_t TNImageProviderGetLODCount(TNImageProviderRef provider)
{
    return provider ? provider->level_count : 0;
}

uint32_t TNImageProviderGetLODBias(TNImageProviderRef provider)
{
    return provider ? provider->level_bias : 0;
}

uint32_t TNImageProviderGetLODWidth(TNImageProviderRef provider, uint32_t lod)
{
    if (!provider || lod >= provider->level_count)
        return 0;
    // Level number lod counts from the most enlarged one, so the bias is taken off in signed
    // 64-bit arithmetic. With a bias of 1 and a width of 512, lod 0 gives 1024, lod 1 gives 512
    // and lod 2 gives 256.
    return provider_level_extent(provider->width, int64_t(lod) - provider->level_bias);
}

uint32_t TNImageProviderGetLODHeight(TNImageProviderRef provider, uint32_t lod)
{
    if (!provider || lod >= provider->level_count)
        return 0;
    return provider_level_extent(provider->height, int64_t(lod) - provider->level_bias);
}

DRSize TNImageProviderGetLODScale(TNImageProviderRef provider, uint32_t lod)
{
    if (!provider || lod >= provider->level_count)
        return DRSizeMake(0, 0);
    // Uses the rounded extents, so the scale is not always a power of two: a width of 5 without
    // bias gives 2 / 5 = 0.4 at lod 1, not 0.5.
    return DRSizeMake(float(TNImageProviderGetLODWidth(provider, lod)) / float(provider->width),
                      float(TNImageProviderGetLODHeight(provider, lod)) / float(provider->height));
}

void TNImageProviderSetSubImageWithSeed(TNImageProviderRef provider, int32_t a, int32_t b, int32_t c, OBTypeRef image,
                                        int32_t d, int32_t seed)
{
    if (!provider)
        return;
    // The order of the six values is the layout of a tile record. A missing image is stored as the
    // null object, so the seed keeps its place at index 5.
    const void *values[6] = {provider_number(a), provider_number(b),   provider_number(c),
                             image ? image : kOBNull, provider_number(d), provider_number(seed)};
    OBArrayRef tile = OBArrayCreate(nullptr, values, 6, &kOBTypeArrayCallBacks);
    // Index 3 is left out: the image belongs to the caller, while the five numbers were made here.
    for (int i : {0, 1, 2, 4, 5})
        OBRelease(values[i]);
    if (!tile)
        return;
    // Tiles wait in the provider only while render_link is 0; the array for them is made with the
    // first one.
    if (provider->render_link == 0) {
        if (!provider->pending_tiles)
            provider->pending_tiles = OBArrayCreateMutable(nullptr, 0, &kOBTypeArrayCallBacks);
        if (provider->pending_tiles)
            OBArrayAppendValue(provider->pending_tiles, tile);
    }
    OBRelease(tile);
}

void TNImageProviderSetSubImage(TNImageProviderRef provider, int32_t a, int32_t b, int32_t c, OBTypeRef image,
                                int32_t d)
{
    TNImageProviderSetSubImageWithSeed(provider, a, b, c, image, d, 0);
}

void TNImageProviderInvalidate(TNImageProviderRef provider)
{
    if (provider && provider->pending_tiles) {
        OBMutableArrayRef tiles = provider->pending_tiles;
        // Emptied before the release, so the provider never shows an array that is going away. The
        // next tile starts a new one, and the callback stays set.
        provider->pending_tiles = nullptr;
        OBRelease(tiles);
    }
}

// Setting the first callback lists the provider and clearing it takes it off again. Replacing one
// callback by another keeps the node and does not wait, so a call already running may still use
// the old callback and info. Only a clear waits until the running calls have ended.
void TNImageProviderSetCallback(TNImageProviderRef provider, TNImageProviderCallback callback, void *info)
{
    if (!provider)
        return;
    // Remembers the clear, because the wait and the release must happen after the spin lock is
    // dropped.
    bool cleared = false;
    {
        X::SpinLockGuard guard(&provider_list_lock);
        if (!callback && provider->callback) {
            provider_list_unlink(provider);
            cleared = true;
        } else if (callback && !provider->callback) {
            auto *node = new ProviderListNode;
            node->provider = provider;
            node->next = provider_list;
            OBRetain(provider);
            provider_list = node;
        }
        provider->callback = callback;
        provider->callback_info = info;
    }
    if (!cleared)
        return;
    // Waits for running calls without spinning: leaving a call signals the condition.
    x_mutex_lock(&provider->mutex);
    // The wait gives up the mutex so that a running call can leave, and the loop tests the count
    // again because a condition can wake without a signal.
    while (provider->callbacks_running != 0)
        pthread_cond_wait(&provider->callbacks_done, &provider->mutex.section);
    x_mutex_unlock(&provider->mutex);
    // This is the reference the list held. It goes last, after the unlock, since it may finalize
    // the provider and its mutex with it.
    OBRelease(provider);
}
