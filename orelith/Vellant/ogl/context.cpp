// The abstract renderer: construction, destruction, the observers, base operations and settings.

#include "ogl/context.h"

#include "render/images/color-program.h"
#include "geometry/color.h"
#include "ogl/image.h"
#include "ogl/surface.h"
#include "render/model/globals.h"
#include "render/images/image.h"
#include "render/context/notification.h"
#include "render/model/object.h"
#include "render/images/subimage-cache.h"

#include <initializer_list>

namespace TN {
namespace OGL {

namespace {

// Supplies the parts of the renderer that need no drawing back end: setup and teardown, default
// operations, colour matching and the queues of image records. Image records live in a hash table
// keyed by render object. When an object is finalised or invalidated, an observer moves its record
// to the released queue, or marks a shared one stale, and the actual freeing waits for collect on
// the rendering thread. The table and these two queues are changed under the queue lock, while the
// refresh list is used without it. Colour programs hang off the destination colour space and are
// built on first need.
enum : uint32_t {
    kContextInvalidatedNotification = 5,    // observed; nothing in the library posts it
    kContextSharedImageFlag = 0x8,          // a shared-memory block holding an image
};

} // namespace

// The table is created before the observers are registered, because they may be called from
// another thread straight away. The colour space is set last; no program cache exists yet, so that
// call only retains it.
Context::Context()
{
    _effective_flags = Render::global_feature_flags.load(std::memory_order_relaxed);
    _image_cache = x_hash_table_create(nullptr, nullptr, nullptr);
    Render::add_observer(Render::kNotificationPixelsFinalized, nullptr, pixels_finalized, this);
    Render::add_observer(kContextInvalidatedNotification, nullptr, object_invalidated, this);
    set_color_space(get_standard_color_space(kStandardDisplayRGB));
}

Context::~Context()
{
    // The observers hold a pointer to this object, so they go first. Images dropped by the
    // sub-image cache below therefore no longer queue their records, which stay in the table and
    // are deleted with it.
    Render::remove_observer(Render::kNotificationPixelsFinalized, nullptr, pixels_finalized, this);
    Render::remove_observer(kContextInvalidatedNotification, nullptr, object_invalidated, this);
    if (_subimage_cache != nullptr) {
        _subimage_cache->destroy();
        x_free(_subimage_cache, sizeof(Render::SubimageCache));
        _subimage_cache = nullptr;
    }
    // A renderer deleted without a purge still returns its records: the back end is gone by now, so
    // only the base parts are freed.
    for (ImageQueueNode **queue : {&_released, &_stale, &_refresh}) {
        while (ImageQueueNode *node = *queue) {
            *queue = node->next;
            // A released record has already left the table, so this queue is its only owner. Stale
            // and refresh nodes merely point at records owned by the table or the released queue;
            // deleting those here would free them twice.
            if (queue == &_released)
                delete node->record;
            x_free(node, sizeof(ImageQueueNode));
        }
    }
    if (_image_cache != nullptr) {
        x_hash_table_foreach(
            _image_cache, [](void *, void *value, void *) { delete static_cast<Image *>(value); }, nullptr);
        x_hash_table_free(_image_cache);
    }
    if (_color_space != nullptr)
        DRColorSpaceRelease(_color_space);
    if (_color_programs != nullptr)
        ColorProgramCache::destroy(_color_programs);
}

// For the base renderer, zero means no pending error and, in refresh_color_matching, no lookup
// tables unless a feature flag forces them.
int Context::get_parameter(uint32_t kind)
{
    return kind == kParameterLookupTableSize ? int(kColorLookupTableSize) : 0;
}

bool Context::prepare_device()
{
    return true;
}

// Empties the table into the released queue, then runs a full collect that deletes the records
// through the back end's operations. The table itself remains, so later draws can make new
// records.
void Context::purge()
{
    {
        X::SpinLockGuard guard(&_queue_lock);
        if (_image_cache != nullptr) {
            x_hash_table_foreach_remove(
                _image_cache,
                [](void *, void *value, void *context) -> int {
                    push_queue(&static_cast<Context *>(context)->_released, static_cast<Image *>(value));
                    return 1;
                },
                this);
        }
    }
    // Called after the guarded block has ended, because collect takes the same spin lock and would
    // otherwise wait for itself.
    collect(nullptr);
    refresh_color_matching();
}

void Context::begin_frame() {}
void Context::end_frame() {}
void Context::reserved_9() {}
void Context::flush(bool) {}
void Context::reserved_11() {}

void Context::bind_square_image(uint32_t unit, float range[2])
{
    _state->source_kind[unit] = kSourceSquareEdge;
    _state->texcoord_scale[unit][0] = _state->texcoord_scale[unit][1] = 1;
    range[0] = -1;
    range[1] = 1;
}

void Context::bind_circle_image(uint32_t unit, float range[2])
{
    bind_square_image(unit, range);
    // Overrides the kind just set by the square version; scale and range are the same for both
    // shapes.
    _state->source_kind[unit] = kSourceCircleEdge;
}

void Context::bind_color_transform(uint32_t, Render::Image *) {}
void Context::unbind_color_transform(uint32_t) {}

bool Context::can_bind_natively(Render::Texture *)
{
    return false;
}

Image *Context::new_image()
{
    return new Image;
}

void Context::invalidate_image(Image *) {}
void Context::delete_image_texture(Image *) {}

// Samplers are numbered by adding up those of the lower units: if unit 0 reads a texture and has a
// lookup image it uses samplers 0 and 1, and unit 1 starts at 2. The result depends on the lower
// units' current state, so clearing a lower unit that has a lookup image first would shift the
// numbers of those above it.
void Context::unbind_unit(uint32_t unit)
{
    TextureStageState *state = _state;
    const ColorProgram *program = state->color_transform[unit];
    uint32_t first = 0;
    for (uint32_t u = 0; u < unit; ++u)
        first += sampler_count(state, u);
    // Counted while the colour program is still attached, since its lookup image adds one sampler
    // that must be cleared as well.
    const uint32_t count = sampler_count(state, unit);
    if (program != nullptr && program->lookup_image != nullptr)
        unbind_color_transform(unit);
    for (uint32_t s = first; s < first + count && s < 6; ++s) {
        state->sampler_stamp[s] = 0;
        state->sampler_texture[s] = nullptr;
    }
    state->color_transform[unit] = nullptr;
    state->source_kind[unit] = 0;
}

bool Context::surface_purge_hint(Surface *, uint32_t)
{
    return true;
}

void Context::reserved_29() {}
void Context::reserved_30() {}

bool Context::set_destination(void *, size_t, uint32_t, void *, size_t, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}

int Context::reserved_35()
{
    return 0;
}

void Context::will_change_device() {}

Surface *Context::new_pool_surface(uint32_t, uint32_t)
{
    return nullptr;
}

void Context::delete_pool_surface(Surface *) {}
void Context::recycle_pool_surface(Surface *) {}

void Context::set_feature_flags(uint32_t flags)
{
    const uint32_t old = _feature_flags;
    _feature_flags = flags;
    // Must be updated before the refresh, which reads the force bit from the effective flags.
    _effective_flags = flags | Render::global_feature_flags.load(std::memory_order_relaxed);
    // Going from 0x10 to 0x210 changes the force bit and refreshes; going from 0x210 to 0x200 does
    // not, so the colour cache is left alone.
    if ((old ^ flags) & kFeatureForceLookupTables)
        refresh_color_matching();
}

void Context::refresh_color_matching()
{
    // Nothing is lost by returning here: color_program_cache calls this function right after
    // creating the cache.
    if (_color_programs == nullptr)
        return;
    ColorProgramCache::set_use_lookup_tables(_color_programs, get_parameter(kParameterColorLookups) != 0);
    _color_programs->force_lookup_tables =
        get_parameter(kParameterColorLookupsForced) != 0 || (_effective_flags & kFeatureForceLookupTables) != 0;
    ColorProgramCache::set_lookup_table_size(_color_programs, uint32_t(get_parameter(kParameterLookupTableSize)));
}

void Context::set_color_space(DRColorSpaceRef space)
{
    // Comparing pointers first also means the old space can be released below without dropping the
    // one about to be retained.
    if (space == _color_space)
        return;
    if (_color_space != nullptr)
        DRColorSpaceRelease(_color_space);
    _color_space = space != nullptr ? DRColorSpaceRetain(space) : nullptr;
    if (_color_programs == nullptr)
        return;
    if (DRColorTransformRef transform = copy_color_transform(space)) {
        if (transform != _color_programs->destination)
            ColorProgramCache::set_destination_transform(_color_programs, transform);
        DRColorTransformRelease(transform);
    } else {
        // Without a transform the cached programs have no destination, so the cache goes;
        // color_program_cache tries again when next asked.
        ColorProgramCache::destroy(_color_programs);
        _color_programs = nullptr;
    }
}

ColorProgramCache *Context::color_program_cache()
{
    if (_color_programs == nullptr) {
        DRColorTransformRef transform = copy_color_transform(_color_space);
        // The failure is not remembered: each later call tries the transform again.
        if (transform == nullptr)
            return nullptr;
        _color_programs = ColorProgramCache::create(transform);
        DRColorTransformRelease(transform);
        refresh_color_matching();
    }
    return _color_programs;
}

// A kind outside the table reads no texture. Kind 6 with a lookup image gives 1 + 1 = 2, kind 4
// without one gives 0.
uint32_t Context::sampler_count(const TextureStageState *state, uint32_t unit)
{
    static constexpr uint8_t kSamplersPerKind[8] = {1, 1, 1, 0, 0, 0, 1, 1};
    const uint32_t kind = state->source_kind[unit];
    uint32_t count = kind < 8 ? kSamplersPerKind[kind] : 0;
    const ColorProgram *program = state->color_transform[unit];
    if (program != nullptr && program->lookup_image != nullptr)
        ++count;
    return count;
}

// Takes no lock itself. Callers pushing onto the released or stale queue must hold the queue lock.
void Context::push_queue(ImageQueueNode **queue, Image *record)
{
    auto *node = static_cast<ImageQueueNode *>(x_alloc(sizeof(ImageQueueNode)));
    node->record = record;
    node->next = *queue;
    *queue = node;
}

// The record leaves the table at once, so a later lookup of this texture cannot find it, but it
// stays allocated until a collect finds its seed old enough.
void Context::release_record(Render::Texture *texture)
{
    X::SpinLockGuard guard(&_queue_lock);
    if (_image_cache == nullptr)
        return;
    if (auto *record = static_cast<Image *>(x_hash_table_remove(_image_cache, texture)))
        push_queue(&_released, record);
}

void Context::mark_for_refresh(Image *record)
{
    if (record->flags & Image::kImageRefresh)
        return;
    // The flag is what keeps a record from being listed twice, and it tells collect_queues to
    // unlink the node before deleting the record.
    record->flags |= Image::kImageRefresh;
    push_queue(&_refresh, record);
}

// An object that is itself a key gives up its record. Otherwise it may be an image made from a
// shared-memory block, whose record is keyed by that block; other images can still depend on it,
// so it is only marked stale.
void Context::pixels_finalized(void *object, void *context, void *)
{
    auto *self = static_cast<Context *>(context);
    X::SpinLockGuard guard(&self->_queue_lock);
    if (self->_image_cache == nullptr)
        return;
    if (auto *record = static_cast<Image *>(x_hash_table_remove(self->_image_cache, object))) {
        push_queue(&self->_released, record);
        return;
    }
    auto *render_object = static_cast<Render::Object *>(object);
    if (render_object->type() != Render::kTypeImage)
        return;
    Render::Object *source = static_cast<Render::Image *>(render_object)->source();
    if (source == nullptr || !source->has_flags(kContextSharedImageFlag))
        return;
    // A lookup, not a removal, so the record stays usable. It may be queued again for each further
    // image of the block; collect_queues copes with such repeats.
    if (auto *record = static_cast<Image *>(x_hash_table_lookup(self->_image_cache, source)))
        push_queue(&self->_stale, record);
}

// Unlike pixels_finalized, this looks only for a record keyed by the object itself and does not
// follow an image to its source.
void Context::object_invalidated(void *object, void *context, void *)
{
    auto *self = static_cast<Context *>(context);
    X::SpinLockGuard guard(&self->_queue_lock);
    if (self->_image_cache == nullptr)
        return;
    if (auto *record = static_cast<Image *>(x_hash_table_remove(self->_image_cache, object)))
        push_queue(&self->_released, record);
}

} // namespace OGL
} // namespace TN
