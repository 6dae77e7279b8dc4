// The bitmap contexts made so far, newest first; a context not in use is pointed at new memory instead
// of being made again.
#include "geometry/bitmap-context.h"
#include "geometry/pixel-format.h"

#include "x-alloc.h"
#include "x-thread.h"

namespace {

// The list only grows: a released context keeps its record, ready for a later request with the
// same layout and colour space.
struct ContextRecord {
    ContextRecord *next;
    DRContextRef context;    // one reference held by the record
    DRColorSpaceRef space;   // retained
    uint32_t bitmap_info;
    uint8_t in_use;
};

ContextRecord *context_records;
// Guards the list and the in_use flags, so two threads can't claim the same record.
x_spin_lock_t context_lock;

bool same_space(DRColorSpaceRef a, DRColorSpaceRef b)
{
    // A null space matches only another null one.
    return a == b || (a && b && DRColorSpaceEqualToColorSpace(a, b));
}

} // namespace

DRContextRef TN::acquire_bitmap_context(uint32_t format, void *data, size_t width, size_t height, size_t row_bytes,
                                        DRColorSpaceRef space)
{
    const size_t bits_per_component = Render::pixel_format(format).bits_per_component;
    const size_t bits_per_pixel = Render::pixel_format(format).bits_per_pixel;
    const uint32_t bitmap_info = Render::pixel_format(format).bitmap_info;
    if (bits_per_pixel == 0)
        return nullptr;

    X::SpinLockGuard guard(&context_lock);
    for (ContextRecord *record = context_records; record; record = record->next) {
        // Size and row bytes are not compared, because the call below replaces them along with the
        // memory.
        if (record->in_use || record->bitmap_info != bitmap_info || !same_space(record->space, space))
            continue;
        if (!DRBitmapContextSetData(record->context, 0, 0, width, height, data, bits_per_component, bits_per_pixel,
                                    row_bytes))
            return nullptr;
        // Marked only after the context accepted the new memory, so a refusal leaves the record
        // free for others.
        record->in_use = 1;
        return record->context;
    }

    DRContextRef context = DRBitmapContextCreate(data, width, height, bits_per_component, row_bytes, space, bitmap_info);
    if (!context)
        return nullptr;
    auto *record = static_cast<ContextRecord *>(x_alloc(sizeof(ContextRecord)));
    record->next = context_records;
    record->context = context;
    record->space = space ? DRColorSpaceRetain(space) : nullptr;
    record->bitmap_info = bitmap_info;
    record->in_use = 1;
    context_records = record;
    // The reference from the create call stays with the record. The caller only borrows the
    // context and hands it back through release_bitmap_context.
    return context;
}

void TN::release_bitmap_context(DRContextRef context)
{
    if (!context)
        return;
    {
        X::SpinLockGuard guard(&context_lock);
        for (ContextRecord *record = context_records; record; record = record->next) {
            if (record->context != context)
                continue;
            // Reset before the record is free again, so the next user starts from a clean state.
            DRContextResetState(context);
            record->in_use = 0;
            return;
        }
    }
    // Reached only for a context that no record holds. Its reference is dropped here, after the
    // inner scope has let go of the lock.
    DRContextRelease(context);
}
