/*
 * Creates, copies and destroys layers together with their optional ext record. A layer starts
 * without the record, and ext() makes it from one set of defaults. Copying duplicates the record
 * and retains the objects it shares with the source; destruction gives those references back. In
 * both, kLayerUnresolvedIds decides whether the mask field is a counted pointer or a plain id.
 */
#include "render/layers/layer.h"

#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/context/handle.h"
#include "render/model/timing.h"
#include "render/model/vector.h"

#include <initializer_list>
#include <new>

namespace TN {
namespace Render {

namespace {

Object *retained(Object *object)
{
    return object ? Object::ref(object) : nullptr;
}

template <typename T>
T *retained(T *object)
{
    // The cast selects the plain Object overload above, so this does not call itself.
    return static_cast<T *>(retained(static_cast<Object *>(object)));
}

void release(Object *object)
{
    if (object)
        Object::unref(object);
}

// These values must agree with what the readers in layer.h return without an ext; otherwise making
// the record for one property would change others. Fields not set here stay zero or null.
const LayerExt kDefaultExt = [] {
    LayerExt ext = {};
    ext.opacity = 1;
    ext.anchor_point = DRPoint{0.5f, 0.5f};
    ext.shadow_color = Layer::kDefaultShadowColor;
    ext.shadow_offset = DRSize{0, -3};
    ext.shadow_radius = 3;
    ext.border_color = Layer::kDefaultBorderColor;
    ext.flag_byte = LayerExt::kDoubleSided | LayerExt::kSortsSublayers;
    ext.packed = Layer::kDefaultPacked;
    return ext;
}();

// A copy of an ext: every object retained, the subclass through its own copy.
LayerExt *copy_ext(const LayerExt &source, bool mask_is_id)
{
    auto *ext = static_cast<LayerExt *>(x_alloc(sizeof(LayerExt)));
    if (!ext)
        return nullptr;
    *ext = source;
    // The assignment above only shared the source's pointers. The subclass is replaced by the
    // result of its copy(), so it needs no retain; the shared objects below do.
    ext->subclass = source.subclass ? source.subclass->copy() : nullptr;
    if (ext->name)
        OBRetain(ext->name);
    retained(ext->timing);
    retained(ext->transform);
    retained(ext->sublayer_transform);
    retained(ext->contents_transform);
    retained(ext->contents_rect);
    retained(ext->contents_center);
    retained(ext->background_pattern);
    // An id in the union is a number, and retaining it would use that number as an address.
    if (!mask_is_id)
        retained(ext->mask);
    retained(ext->compositing_filter);
    retained(ext->filters);
    retained(ext->background_filters);
    retained(ext->border_pattern);
    return ext;
}

// Counterpart of copy_ext: a counted field added to LayerExt needs a line in both. mask_is_id must
// tell how the mask field was stored.
void free_ext(LayerExt *ext, bool mask_is_id)
{
    release(ext->subclass);
    if (ext->name)
        OBRelease(ext->name);
    release(ext->transform);
    release(ext->sublayer_transform);
    release(ext->contents_transform);
    release(ext->contents_rect);
    release(ext->contents_center);
    if (!mask_is_id)
        release(ext->mask);
    release(ext->compositing_filter);
    release(ext->filters);
    release(ext->background_filters);
    release(ext->timing);
    release(ext->background_pattern);
    release(ext->border_pattern);
    x_free(ext, sizeof(LayerExt));
}

} // namespace

Layer::Layer()
    : _background_color(0), _ext(nullptr), _handle(nullptr), _contents(nullptr), _position{0, 0}, _size{0, 0},
      _sublayers(nullptr), _animations(nullptr)
{
    live_count_add(type_number, 1);
}

Layer::Layer(const Layer &source, LayerExt *ext)
    : _background_color(source._background_color), _ext(ext), _handle(retained(source._handle)),
      _contents(retained(source._contents)), _position(source._position), _size(source._size),
      _sublayers(retained(source._sublayers)), _animations(nullptr)
{
    // The flags must travel with the ext, because the destructor reads kLayerUnresolvedIds to
    // interpret the copied mask field.
    init_flags(source.flags());
    live_count_add(type_number, 1);
}

Layer *Layer::copy(const Layer *source)
{
    LayerExt *ext = nullptr;
    // The ext is copied before the layer is made, so a failure here leaves nothing to undo.
    if (source->_ext && !(ext = copy_ext(*source->_ext, source->has_flags(kLayerUnresolvedIds))))
        return nullptr;
    return new Layer(*source, ext);
}

Layer::~Layer()
{
    release(_handle);
    release(_contents);
    release(_animations);
    release(_sublayers);
    if (_ext)
        free_ext(_ext, has_flags(kLayerUnresolvedIds));
    live_count_add(type_number, -1);
}

void Layer::visit(VisitCallback callback, void *context)
{
    for (Object *object : {_contents, background_pattern(), border_pattern()})
        if (object)
            object->visit(callback, context);
}

LayerExt *Layer::ext()
{
    if (_ext)
        return _ext;
    auto *ext = static_cast<LayerExt *>(x_alloc(sizeof(LayerExt)));
    if (ext)
        *ext = kDefaultExt;
    // A failed allocation stores null, so the next call tries again.
    return _ext = ext;
}

LayerSubclass *Layer::subclass_of_type(uint32_t type) const
{
    LayerSubclass *kind = subclass();
    return kind && kind->type() == type ? kind : nullptr;
}

void Layer::set_handle(Handle *handle)
{
    if (handle == _handle)
        return;
    // Retained first, in case releasing the old handle would drop the last other reference to the
    // new one.
    retained(handle);
    release(_handle);
    _handle = handle;
}

DRRect Layer::get_bounds() const
{
    // An ext origin of (0, 20) with a size of 100 by 50 gives the rectangle (0, 20, 100, 50).
    const DRPoint origin = _ext ? _ext->bounds_origin : DRPoint{0, 0};
    return DRRect{origin, _size};
}

} // namespace Render
} // namespace TN
