// Render patterns: the per-DRPattern cache, the cell image, show and visit.

#include "render/model/pattern.h"

#include "geometry/bitmap-context.h"
#include "geometry/color.h"
#include "render/images/image-memory.h"
#include "render/images/image.h"
#include "geometry/pixel-format.h"
#include "render/model/show.h"
#include "x-hash.h"
#include "x-log.h"
#include "x-thread.h"

#include <atomic>
#include <cmath>

namespace TN {
namespace Render {

namespace PatternCache {

// Guards table and its entries. Only lookups, stores and reference counts happen under it; making
// and dropping patterns is done outside.
x_spin_lock_t lock = 0;
x_hash_table *table = nullptr;              // DRPattern -> Pattern, one reference each
// Relaxed is enough for a lone switch that orders no other data. It is read when a Pattern is
// made, so patterns already cached keep the cell they have.
std::atomic<bool> render_cells{false};

constexpr uint32_t kOpaqueFormat = 3;       // BRGX8888
constexpr uint32_t kAlphaFormat = 1;        // BGRA8888

void drop(Object *object)
{
    if (object != nullptr)
        Object::unref(object);
}

// Runs when the graphics library announces that a DRPattern is going away. The entry has to leave
// now: the table holds no reference of the DRPattern, so a later one at the same address would
// otherwise find this one's cell.
void will_deallocate(DRNotificationCenterRef, void *, DRNotificationName, const void *object, const void *)
{
    Object *removed = nullptr;
    {
        X::SpinLockGuard guard(&lock);
        if (table != nullptr)
            removed = static_cast<Object *>(x_hash_table_remove(table, object));
    }
    drop(removed);
}

// The cache, made on first use under the lock.
x_hash_table *cache_table()
{
    // The caller holds the lock, so the table is made and the callback registered once, together,
    // before an entry can exist that the callback would have to remove.
    if (table == nullptr) {
        table = x_hash_table_create(nullptr, nullptr, nullptr);
        DRNotificationCenterAddCallback(DRPatternNotificationCenter(), nullptr, will_deallocate,
                                        kDRPatternWillDeallocate, nullptr);
    }
    return table;
}

// The data provider's release: the counted block goes back with its counted size.
struct CellMemory {
    void *pixels;
    uint32_t allocated;
};

void release_cell_memory(void *info, const void *, size_t)
{
    // The provider's size argument is ignored; the count to give back is the one
    // image_memory_allocate reported.
    auto *m = static_cast<CellMemory *>(info);
    image_memory_free(m->pixels, m->allocated);
    delete m;
}

bool usable_side(float v)
{
    // The side is rounded up before the comparison: 32766.5 becomes 32767 and passes, 32767.5
    // becomes 32768 and fails. Passing this also keeps the conversions to size_t in render_cell
    // defined.
    return std::isfinite(v) && v > 0 && std::ceil(double(v)) <= double(Pattern::kMaxCellSide);
}

} // namespace PatternCache

void Pattern::set_render_cells(bool render)
{
    PatternCache::render_cells.store(render, std::memory_order_relaxed);
}

DRImageRef Pattern::render_cell(DRPatternRef p, DRColorSpaceRef space, const DRRect &bounds)
{
    using namespace PatternCache;
    const float w = float(bounds.size.width), h = float(bounds.size.height);
    if (!usable_side(w) || !usable_side(h))
        return nullptr;
    const uint32_t format = DRPatternIsOpaque(p) ? kOpaqueFormat : kAlphaFormat;
    const PixelFormat &f = pixel_format(format);
    // Rounding up keeps a partly covered last pixel: bounds of 10.2 x 4 give 11 x 4 pixels.
    const size_t width = size_t(std::ceil(double(w))), height = size_t(std::ceil(double(h)));
    const size_t row_bytes = pixel_format_rowbytes(format, width);
    const uint64_t size = uint64_t(row_bytes) * uint64_t(height);
    uint32_t allocated = 0;
    void *pixels = row_bytes != 0 ? image_memory_allocate(size_t(size), &allocated) : nullptr;
    if (pixels == nullptr)
        return nullptr;
    DRContextRef context = acquire_bitmap_context(format, pixels, width, height, row_bytes, space);
    if (context == nullptr) {
        // No provider exists yet, so the pixels still belong to this function and are freed
        // directly.
        image_memory_free(pixels, allocated);
        return nullptr;
    }
    DRColorRef color = create_pattern_color(p);
    DRContextSetFillColorWithColor(context, color);
    // The fill starts at (0, 0) whatever the origin of bounds, and uses the unrounded size.
    DRContextFillRect(context, DRRectMake(0, 0, bounds.size.width, bounds.size.height));
    DRColorRelease(color);
    // Pending drawing must reach the pixels before the context is handed back and the image reads
    // that memory.
    DRContextFlush(context);
    release_bitmap_context(context);

    auto *memory = new CellMemory{pixels, allocated};
    // On success the provider takes over memory and frees it through the callback. On null nothing
    // has taken it, so the callback is called by hand.
    DRDataProviderRef provider = DRDataProviderCreateWithData(memory, pixels, size_t(size), release_cell_memory);
    if (provider == nullptr) {
        release_cell_memory(memory, pixels, size_t(size));
        return nullptr;
    }
    DRImageRef image = DRImageCreate(width, height, f.bits_per_component, f.bits_per_pixel, row_bytes, space,
                                     f.bitmap_info, provider, nullptr, true, kDRRenderingIntentDefault);
    // The image holds the provider from here on, and with it the pixels.
    DRDataProviderRelease(provider);
    return image;
}

Pattern::Pattern(DRPatternRef p, DRColorSpaceRef space)
{
    const DRAffineTransform m = DRPatternGetMatrix(p);
    const float matrix[6] = {float(m.a), float(m.b), float(m.c), float(m.d), float(m.tx), float(m.ty)};
    for (int i = 0; i < 6; ++i)
        _matrix[i] = matrix[i];
    _space = space != nullptr ? DRColorSpaceRetain(space) : nullptr;
    const DRRect b = DRPatternGetBounds(p);
    _bounds[0] = float(b.origin.x);
    _bounds[1] = float(b.origin.y);
    _bounds[2] = float(b.size.width);
    _bounds[3] = float(b.size.height);
    const DRSize step = DRPatternGetStep(p);
    _step[0] = float(step.width);
    _step[1] = float(step.height);
    _tiling = DRPatternGetTiling(p);

    DRImageRef image = PatternCache::render_cells.load(std::memory_order_relaxed) ? nullptr : DRPatternGetImage(p);
    // The pattern's own image is borrowed and not released here, while a rendered one is owned and
    // released once the cell is made. If neither exists _cell stays null, and
    // pattern_for_dr_pattern discards the object.
    if (image != nullptr) {
        _cell = Image::image_for_dr_image(image, space, false);
    } else if (DRImageRef rendered = render_cell(p, space, b)) {
        _cell = Image::image_for_dr_image(rendered, space, false);
        DRImageRelease(rendered);
    }
    live_count_add(type_number, 1);
}

Pattern::~Pattern()
{
    if (_space != nullptr)
        DRColorSpaceRelease(_space);
    PatternCache::drop(_cell);
    live_count_add(type_number, -1);
}

// Looks in the cache, makes a Pattern outside the lock on a miss, then looks again under the lock
// to settle with threads that did the same. A failure is not remembered, so the next call tries
// again.
Pattern *Pattern::pattern_for_dr_pattern(DRPatternRef p, DRColorSpaceRef space)
{
    using namespace PatternCache;
    if (p == nullptr || DRPatternGetType(p) != kDRPatternTypeTiling || DRRectIsEmpty(DRPatternGetBounds(p)))
        return nullptr;
    {
        X::SpinLockGuard guard(&lock);
        auto *cached = static_cast<Pattern *>(x_hash_table_lookup(cache_table(), p));
        if (cached != nullptr && color_spaces_match(space, cached->_space)) {
            // The reference is taken before the lock is released; otherwise another thread could
            // remove the entry and drop its last reference first.
            Object::ref(cached);
            return cached;
        }
    }
    // Made outside the lock: rendering a cell calls into the graphics library, which may release
    // another pattern, whose callback takes the lock.
    auto *made = new Pattern(p, space);
    if (made->_cell == nullptr) {
        Object::unref(made);
        made = nullptr;
    }
    Object *old = nullptr;
    Pattern *result = made;
    {
        X::SpinLockGuard guard(&lock);
        auto *cached = static_cast<Pattern *>(x_hash_table_lookup(cache_table(), p));
        if (cached != nullptr && made != nullptr && cached != made && color_spaces_match(space, cached->_space)) {
            // Another thread stored one for this space meanwhile: that one is shared.
            Object::ref(cached);
            result = cached;
        } else if (made != nullptr) {
            // The entry for another space is displaced and its reference dropped below. With one
            // entry per DRPattern, asking in turn for spaces A, B and A makes three Patterns.
            old = cached;
            x_hash_table_set(table, p, made, false);
            // The reference from new goes to the caller; this second one belongs to the table.
            Object::ref(made);
        } else if (cached != nullptr) {
            // No cell could be made, so an entry still held for p is taken out whatever its space,
            // and the caller gets null.
            old = static_cast<Object *>(x_hash_table_remove(table, p));
        }
    }
    // Both drops wait until the lock is released, as a last reference runs ~Pattern, which calls
    // into the graphics library.
    if (result != made)
        drop(made);
    drop(old);
    return result;
}

void Pattern::visit(VisitCallback callback, void *context)
{
    if (_cell != nullptr)
        _cell->visit(callback, context);
}

void Pattern::show(int level, uint32_t flags)
{
    x_log("(pattern [%g %g %g %g] [%g %g]", _bounds[0], _bounds[1], _bounds[2], _bounds[3], _step[0], _step[1]);
    show_affine(level, _matrix, "matrix");
    show_indent(level + 1);
    if (_cell != nullptr) {
        x_log("(cell ");
        _cell->show(level + 1, flags);
        x_log(")");
    }
    x_log(")");
}

} // namespace Render
} // namespace TN
