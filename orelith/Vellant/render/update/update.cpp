// The record of one frame: its arena, time, bounds, update shape, root nodes and release list.

#include "render/update/update.h"

#include "render/model/debug-flags.h"
#include "render/model/object.h"
#include "x-alloc.h"
#include "x-log-repeat.h"
#include "x-thread.h"

#include <Orelith/TNDebug.h>

#include <atomic>
#include <cmath>
#include <new>

namespace TN {
namespace Render {

namespace {

// A root node is listed through its own sibling links by the one update that draws it. Updates of
// one context on two threads meet on those links: one lists the node under the context's lock
// while the other, finished drawing, unlists it outside that lock. Listing and unlisting therefore
// take a lock of their own.
x_spin_lock_t root_listing_lock;

// The number of the last update begun in the process.
std::atomic<uint32_t> update_seed{0};

constexpr uint32_t kArenaBlockSize = 4096;

} // namespace

Update *Update::begin(void *buffer, size_t buffer_size, double time, void *time_stamp,
                      uint32_t reference_seed, const DRRect *bounds)
{
    if (reference_seed == 0)
        reference_seed = update_seed.load(std::memory_order_relaxed);
    auto *update = new (std::nothrow) Update();
    if (!update)
        return nullptr;
    update->_time = time;
    update->_time_stamp = time_stamp;
    update->_reference_seed = reference_seed;
    if (bounds)
        update->_bounds.set_enclosing(*bounds);
    update->_next_time = HUGE_VAL;
    update->_arena = buffer ? x_arena_init(buffer, buffer_size, kArenaBlockSize) : x_arena_create(kArenaBlockSize);
    if (!update->_arena) {
        delete update;
        return nullptr;
    }
    const uint32_t debug_flags = TNGetDebugFlags();
    LayerNode::init_list(&update->_root_nodes);
    update->_seed = update_seed.fetch_add(1, std::memory_order_relaxed) + 1;
    if ((debug_flags & kDebugDisableDirtyRegions) && !update->_bounds.is_empty())
        update->_update_shape = shape_new_rect(update->_bounds);
    else
        update->_update_shape = shape_empty();
    return update;
}

void Update::finish(Update *update)
{
    if (!update)
        return;
    update->finish();
    delete update;
}

// Listing it again would corrupt the list that holds it: a node listed by an unfinished update is
// left out of this one.
bool Update::link_root_node(LayerNode *node)
{
    bool listed_elsewhere;
    {
        X::SpinLockGuard guard(&root_listing_lock);
        listed_elsewhere = LayerNode::is_linked(node);
        if (!listed_elsewhere)
            LayerNode::link_after(&_root_nodes, LayerNode::ref(node));
    }
    // Threads drawing one context without taking turns would say so at every frame.
    static x_log_repeat listed_lines;
    if (listed_elsewhere)
        x_warn_repeat(&listed_lines, "TNRenderUpdateAddContext: the context's root node is already listed by an "
                                     "update; not drawn by this one\n");
    return !listed_elsewhere;
}

// Unlisted one at a time under the lock; the list's reference is dropped outside it, since the last
// one frees the node's tree.
void Update::unlist_root_nodes()
{
    for (;;) {
        LayerNode *node = nullptr;
        {
            X::SpinLockGuard guard(&root_listing_lock);
            if (_root_nodes.next != &_root_nodes) {
                node = LayerNode::of(_root_nodes.next);
                LayerNode::unlink(node);
            }
        }
        if (!node)
            return;
        LayerNode::unref(node);
    }
}

void Update::finish()
{
    unlist_root_nodes();
    shape_release(_update_shape);
    _update_shape = nullptr;
    shape_release(_visible_shape);
    _visible_shape = nullptr;
    release_objects();
    x_arena_free(_arena);
    _arena = nullptr;
}

void Update::defer_release(Object *object)
{
    if (!object)
        return;
    auto *cell = static_cast<ReleaseCell *>(x_arena_alloc(_arena, sizeof(ReleaseCell)));
    bool on_heap = false;
    if (!cell) {
        cell = static_cast<ReleaseCell *>(x_alloc(sizeof(ReleaseCell)));
        on_heap = true;
    }
    cell->object = object;
    cell->next = _release_list;
    cell->on_heap = on_heap;
    _release_list = cell;
}

void Update::release_objects()
{
    ReleaseCell *cell = _release_list;
    _release_list = nullptr;
    while (cell) {
        ReleaseCell *next = cell->next;
        Object::unref(cell->object);
        if (cell->on_heap)
            x_free(cell, sizeof(ReleaseCell));
        cell = next;
    }
}

void Update::add_rect(const DRRect &rect)
{
    IntRect pixels;
    pixels.set_enclosing(rect);
    shape_union_rect_into(&_update_shape, pixels);
}

void Update::set_rect(const DRRect &rect)
{
    IntRect pixels;
    pixels.set_enclosing(rect);
    Shape *shape = pixels.is_empty() ? shape_empty() : shape_new_rect(pixels);
    set_shape(shape);
    shape_release(shape);
}

namespace {

// The region as a shape; null for a null region or one whose data is not a band list.
Shape *shape_of_region(DRSRegionRef region)
{
    if (!region)
        return nullptr;
    if (DRSRegionIsEmpty(region))
        return shape_empty();
    Shape *shape = shape_new_from_region(region);
    return shape_is_empty(shape) ? nullptr : shape;
}

} // namespace

void Update::add_region(DRSRegionRef region)
{
    if (Shape *shape = shape_of_region(region)) {
        shape_union_into(&_update_shape, shape);
        shape_release(shape);
    }
}

void Update::set_region(DRSRegionRef region)
{
    if (Shape *shape = shape_of_region(region)) {
        set_shape(shape);
        shape_release(shape);
    }
}

DRSRegionRef Update::copy_region() const
{
    if (shape_is_empty(_update_shape))
        return DRSNewEmptyRegion();
    const int32_t words = shape_word_count(_update_shape);
    return DRSNewRegionWithData(shape_words(_update_shape) + 2, size_t(words - 2) * sizeof(int32_t));
}

void Update::set_shape(Shape *shape)
{
    if (shape == _update_shape)
        return;
    shape_retain(shape);
    shape_release(_update_shape);
    _update_shape = shape;
}

} // namespace Render
} // namespace TN
