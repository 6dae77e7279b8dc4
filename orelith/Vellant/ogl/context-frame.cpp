// The frame and the collect of image records.

#include "ogl/context.h"

#include "render/model/debug-counters.h"
#include "ogl/image.h"
#include "ogl/layer-list.h"
#include "ogl/surface-cache.h"
#include "ogl/surface.h"
#include "render/model/globals.h"
#include "render/images/subimage-cache.h"
#include "render/update/update.h"
#include "x-assert.h"
#include "x-log-repeat.h"

#include <Orelith/TNDebug.h>

#include <cstring>
#include <new>

namespace TN {
namespace OGL {

namespace {

// Draws one frame from an update, then gives back image records that are no longer needed. render
// points the context at its stored buffers, builds a layer list from the root nodes, draws it,
// clears those pointers and goes on to collect, even when nothing was drawn. collect detaches the
// queues filled by the observers, lets collect_queues sort them by seed, then trims the refresh
// list and the surfaces. A released record stamped later than the reference seed waits for a later
// collect.
constexpr const char *kContextUnit = "..\\Vellant\\ogl-context";

bool context_frame_region_is_empty(const Shape *shape)
{
    return shape == nullptr || shape_is_empty(shape);
}

// Appends list at the end of *queue.
void context_queue_append(ImageQueueNode **queue, ImageQueueNode *list)
{
    // Walking the links rather than the nodes lets an empty queue take the same path: the loop
    // ends at once and the head itself is set.
    while (*queue != nullptr)
        queue = &(*queue)->next;
    *queue = list;
}

} // namespace

void Context::render(Render::Update *u)
{
    // _update doubles as the mark of a frame in progress; it is set here and cleared at the end,
    // so a nested call trips the assertion.
    X_ASSERT(_update == 0, kContextUnit, 1127);
    _update = u;
    _drawn_pixels = 0;
    _uploaded_bytes = 0;
    _bounds.set_enclosing(u->get_bounds());
    if (_bounds.width < 0 || _bounds.height < 0)
        _bounds = kIntRectZero;

    const Render::NodeLinks &roots = u->root_nodes();
    Shape *region = u->update_shape();
    // If this allocation fails the pointer stays empty and drawing is skipped below, but the
    // collect still runs.
    if (!_frame_storage)
        _frame_storage.reset(new (std::nothrow) FrameStorage);
    // The roots form a ring, so a head linked to itself means no layers. prepare_device comes last
    // and is called only when there is something to draw and storage to draw with.
    if (roots.next != nullptr && roots.next != &roots && !context_frame_region_is_empty(region) &&
        _frame_storage && prepare_device()) {
        _effective_flags = _feature_flags | Render::global_feature_flags.load(std::memory_order_relaxed);
        _debug_flags = TNGetDebugFlags();

        FrameStorage *frame = _frame_storage.get();
        // Both the wanted state and the state last given to the device start zeroed, so nothing
        // carries over from the previous frame's bindings.
        std::memset(frame->states, 0, sizeof(frame->states));
        _state = &frame->states[0];
        _device_state = &frame->states[1];
        _vertices = frame->vertices;
        _vertex_capacity = kFrameVertices;
        _vertices_used = 0;
        _indices = frame->indices;
        _index_capacity = kFrameIndices;
        _index_count = 0;
        _arena = x_arena_init(frame->arena, sizeof(frame->arena), kFrameArenaBlock);
        _primitive_flags &= ~kPrimitiveNoPixelCount;
        _gstate = nullptr;
        _free_layers = nullptr;
        _free_nodes = nullptr;

        Gstate root = {};
        root.clip = region;
        root.transform = &TNTransform3DIdentity;
        root.modulation_color = 0xffffffff;
        root.shade = 255;
        root.blend_mode = kBlendSourceOver;
        root.translation_only = 1;
        root.axis_aligned = 1;
        root.opacity = 255;

        // The result is dropped on purpose: where a back end clears its error on reading, the
        // check after collect then reports only what this frame caused.
        get_parameter(kParameterError);
        begin_frame_state(this, &root);
        Layer *list = nullptr;
        for (const Render::NodeLinks *link = roots.next; link != &roots; link = link->next)
            list = build_layer_list(this, Render::LayerNode::of(const_cast<Render::NodeLinks *>(link)), list);
        if (list != nullptr)
            render_layer_list(this, list, &root);
        end_frame_state(this);

        // The pointers set up for drawing are cleared along with the arena, since the buffers
        // outlive the frame but their contents do not.
        x_arena_free(_arena);
        _arena = nullptr;
        _state = nullptr;
        _device_state = nullptr;
        _vertices = nullptr;
        _vertices_used = 0;
        _vertex_capacity = 0;
        _indices = nullptr;
        _index_count = 0;
        _index_capacity = 0;
    }

    // Has to come before _update is cleared, and outside the drawing block so that records are
    // returned even by frames that draw nothing.
    collect(u);
    if (const int error = get_parameter(kParameterError))
        x_warn_repeat(&_error_lines, "Tarnel: rendering error %x\n", unsigned(error));
    X_ASSERT(_update == u, kContextUnit, 1229);
    _update = nullptr;

    const double area = region != nullptr ? double(shape_area(region))
                                          : double(_bounds.width) * double(_bounds.height);
    perf_add_frame(area, _drawn_pixels, double(_uploaded_bytes));
    TNPrintPerf(u->time());
}

void Context::collect(Render::Update *u)
{
    const bool everything = u == nullptr;
    // A null update, as passed by purge, sets both seeds to the maximum: no record then counts as
    // newer than r, so nothing in the released queue is held back.
    const uint32_t s = everything ? 0xffffffff : u->seed();
    const uint32_t r = everything ? 0xffffffff : u->reference_seed();
    if (!everything) {
        // Rendering again with the same seed skips the whole collect.
        if (s == _collected_seed)
            return;
        _collected_seed = s;
        u->release_objects();
    }
    // Images the sub-image cache drops finalise now, so their records join this collect's queue.
    if (_subimage_cache != nullptr)
        _subimage_cache->collect(u);

    ImageQueueNode *stale, *released;
    {
        // The lock covers only the detaching. The observers take the same spin lock, so the slower
        // work on the records is done afterwards on private lists.
        X::SpinLockGuard guard(&_queue_lock);
        stale = _stale;
        released = _released;
        _stale = _released = nullptr;
    }
    collect_queues(stale, released, s, r, everything);

    // Keeps a record only if it was used in this very update. With s = 8, a record stamped 8 stays
    // on the list; one stamped 7 is unlinked and loses its texture, but the record itself
    // survives.
    for (ImageQueueNode **link = &_refresh; *link != nullptr;) {
        ImageQueueNode *node = *link;
        Image *e = node->record;
        if (e->seed == s) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        x_free(node, sizeof(ImageQueueNode));
        // Clearing the flag lets mark_for_refresh put the record on the list again.
        e->flags &= ~Image::kImageRefresh;
        if (everything)
            invalidate_image(e);
        delete_image_texture(e);
    }
    collect_surface_cache(this, s, everything);
    collect_surfaces(this, r, everything);
}

// Splits both queues by seed. With r = 5 and s = 8, a stale record stamped 8 is kept, one stamped
// 7 is invalidated and reset, and one stamped 5 is reset only; a released record stamped 7 is kept
// and one stamped 5 is deleted. Stale nodes go first because a record can be in both queues: one
// kept as stale is newer than r, so the second loop keeps it too and no stale node is left
// pointing at a deleted record.
void Context::collect_queues(ImageQueueNode *stale, ImageQueueNode *released, uint32_t s, uint32_t r,
                             bool everything)
{
    ImageQueueNode *kept_stale = nullptr, *kept_released = nullptr;
    while (ImageQueueNode *node = stale) {
        stale = node->next;
        Image *e = node->record;
        if (e->seed > r && e->seed == s) {
            node->next = kept_stale;
            kept_stale = node;
            continue;
        }
        if (e->seed > r || everything)
            invalidate_image(e);
        // With the seed at zero, a further stale node for the same record is no longer newer than
        // r, and a released node for it can be deleted in this same pass.
        e->seed = 0;
        e->release_held_image();
        x_free(node, sizeof(ImageQueueNode));
    }
    while (ImageQueueNode *node = released) {
        released = node->next;
        Image *e = node->record;
        if (e->seed > r) {
            node->next = kept_released;
            kept_released = node;
            continue;
        }
        if (everything)
            invalidate_image(e);
        delete_image_texture(e);
        e->release_held_image();
        // The refresh node must go before the record does, because collect walks that list next
        // and reads each record's seed.
        if (e->flags & Image::kImageRefresh)
            unlink_refresh(e);
        delete e;
        x_free(node, sizeof(ImageQueueNode));
    }
    // Observers may have pushed new nodes since the queues were detached, so the kept ones are
    // appended under the lock rather than assigned.
    if (kept_stale != nullptr || kept_released != nullptr) {
        X::SpinLockGuard guard(&_queue_lock);
        context_queue_append(&_stale, kept_stale);
        context_queue_append(&_released, kept_released);
    }
}

// Stopping at the first match is enough: mark_for_refresh checks the flag before pushing, so a
// record has at most one node here.
void Context::unlink_refresh(Image *record)
{
    for (ImageQueueNode **link = &_refresh; *link != nullptr; link = &(*link)->next) {
        if ((*link)->record == record) {
            ImageQueueNode *node = *link;
            *link = node->next;
            x_free(node, sizeof(ImageQueueNode));
            record->flags &= ~Image::kImageRefresh;
            return;
        }
    }
}

} // namespace OGL
} // namespace TN
