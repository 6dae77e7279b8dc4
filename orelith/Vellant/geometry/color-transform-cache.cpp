// Colour transforms to the last three destination spaces, and colours converted through them.
#include "geometry/color.h"

#include "x-alloc.h"
#include "x-list.h"
#include "x-thread.h"

namespace {

struct TransformEntry {
    DRColorSpaceRef space;          // retained
    DRColorTransformRef transform;  // one reference held by the entry
};

enum { kMaximumTransforms = 3 };

x_list *transform_entries; // oldest first
x_spin_lock_t transform_lock;

// The caller holds transform_lock and makes sure the list is not empty, since the head is read
// without a test.
void drop_oldest_entry()
{
    x_list *node = transform_entries;
    auto *entry = static_cast<TransformEntry *>(node->value);
    transform_entries = node->next;
    DRColorSpaceRelease(entry->space);
    DRColorTransformRelease(entry->transform);
    x_free(entry, sizeof(TransformEntry));
    x_free(node, sizeof(x_list));
}

} // namespace

DRColorTransformRef TN::copy_color_transform(DRColorSpaceRef destination)
{
    if (!destination)
        return nullptr;
    // Held until the new entry is in the list, so two threads asking for one destination can't
    // both add it.
    X::SpinLockGuard guard(&transform_lock);
    int count = 0;
    for (x_list *node = transform_entries; node; node = node->next, ++count) {
        auto *entry = static_cast<TransformEntry *>(node->value);
        // A hit does not move the entry, so eviction goes by age of creation and not by last use.
        if (DRColorSpaceEqualToColorSpace(entry->space, destination))
            return DRColorTransformRetain(entry->transform);
    }
    // A full scan leaves count at the list's length: with three entries one is dropped, making
    // room for the append.
    for (; count >= kMaximumTransforms; --count)
        drop_oldest_entry();
    DRColorTransformRef transform = DRColorTransformCreate(destination, nullptr);
    if (!transform)
        return nullptr;
    auto *entry = static_cast<TransformEntry *>(x_alloc(sizeof(TransformEntry)));
    entry->space = DRColorSpaceRetain(destination);
    entry->transform = transform;
    transform_entries = x_list_append(transform_entries, entry);
    // The caller gets a reference of its own, so the transform outlives a later eviction of its
    // entry.
    return DRColorTransformRetain(transform);
}

void TN::get_color_components(DRColorRef color, DRColorSpaceRef destination, float out[4])
{
    const DRFloat *components = DRColorGetComponents(color);
    DRColorTransformRef transform = copy_color_transform(destination);
    if (transform) {
        DRColorTransformConvertColorComponents(transform, DRColorGetColorSpace(color), 0, components, out);
        DRColorTransformRelease(transform);
    }
    // Written last, so the alpha replaces whatever the conversion left in the fourth slot.
    out[3] = DRColorGetAlpha(color);
}
