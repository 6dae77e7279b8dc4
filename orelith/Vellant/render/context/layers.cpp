// What a context does with layers: each layer is installed through the handle registered for its
// object id, its stable per-layer record, which survives the layer's commits.

#include "render/context/context.h"

#include "render/model/array.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/model/scratch-list.h"

#include <Dravia/DRRegion.h>

namespace TN {
namespace Render {

namespace {

// Objects that stand for contents another context registered by id; nothing in the library makes
// one, and nothing registers ids.
constexpr uint32_t kTypeProxy = 28;

const void *object_key(uint32_t id)
{
    return reinterpret_cast<const void *>(uintptr_t(id ^ Context::kObjectKeyBit));
}

Handle *handle_of(const Layer *layer)
{
    return layer ? layer->handle() : nullptr;
}

// Every layer of the array (sublayers of a committed layer) gets parent as its handle's parent,
// with its index.
void set_parents(const Array *sublayers, Handle *parent)
{
    if (!sublayers)
        return;
    for (uint32_t i = 0; i < sublayers->count(); ++i)
        if (Handle *handle = handle_of(static_cast<Layer *>(sublayers->get(i))))
            handle->set_parent(parent, i);
}

// The layers of the array lose parent as their handle's parent; a layer that moved to another
// layer committed earlier in the same flush keeps its new parent.
void clear_parents(const Array *sublayers, const Handle *parent)
{
    if (!sublayers)
        return;
    for (Object *element : *sublayers)
        if (Handle *handle = handle_of(static_cast<Layer *>(element)); handle && handle->parent() == parent)
            handle->set_parent(nullptr, Handle::kNotASublayer);
}

} // namespace

void Context::release_entry(Object *entry)
{
    // A handle must no longer point back at a context that drops it.
    if (entry->type() == kTypeHandle)
        static_cast<Handle *>(entry)->invalidate();
    Object::unref(entry);
}

Object *Context::handle_layer(Object *handle)
{
    return static_cast<Handle *>(handle)->layer();
}

Handle *Context::handle_for_id(uint32_t id, bool create)
{
    auto *entry = static_cast<Object *>(const_cast<void *>(OBDictionaryGetValue(_objects, object_key(id))));
    if (entry)
        return entry->type() == kTypeHandle ? static_cast<Handle *>(entry) : nullptr;
    if (!create || is_destroyed() || id == 0)
        return nullptr;
    if (!_objects && !(_objects = OBDictionaryCreateMutable(nullptr, 0, nullptr, nullptr)))
        return nullptr;
    auto *handle = new Handle;
    handle->set_context(this);
    OBDictionarySetValue(_objects, object_key(id), handle);
    if (OBDictionaryGetValue(_objects, object_key(id)) != handle) {
        handle->invalidate();
        Object::unref(handle);
        return nullptr;
    }
    return handle;
}

// The layers registered for the ids a converted layer carries as its mask and sublayers.
static void resolve_ids(Context *context, Layer *layer)
{
    const uint32_t mask_id = layer->take_mask_id();
    Object::clear_flags(layer, Layer::kLayerUnresolvedIds);
    if (mask_id)
        layer->set_mask(static_cast<Layer *>(context->lookup_object(mask_id, kTypeLayer)));
    Array *ids = layer->sublayers();
    if (!ids)
        return;
    ScratchList layers(ids->count());
    Array *resolved = nullptr;
    if (layers.ok()) {
        for (uint32_t i = 0; i < ids->count(); ++i)
            if (Object *sublayer = context->lookup_object(uint32_t(ids->raw(i)), kTypeLayer))
                layers.add(sublayer);
        resolved = Array::new_array(uint32_t(layers.count()), layers.items(), true);
    }
    // Without memory the ids go rather than stay where layers are expected.
    layer->set_sublayers(resolved);
    if (resolved)
        Object::unref(resolved);
}

void Context::commit_layer(uint32_t id, Object *object, uint32_t changes)
{
    auto *layer = static_cast<Layer *>(object);
    Handle *handle = handle_for_id(id, true);
    if (!handle || handle->layer() == layer) {
        Object::unref(layer);
        return;
    }
    Layer *previous = handle->layer();
    if (layer->has_flags(Layer::kLayerUnresolvedIds))
        resolve_ids(this, layer);
    if (changes & Layer::kChangeSublayers) {
        clear_parents(previous ? previous->sublayers() : nullptr, handle);
        set_parents(layer->sublayers(), handle);
    }
    if (changes & Layer::kChangeMask) {
        if (Handle *mask = handle_of(previous ? previous->mask() : nullptr); mask && mask->parent() == handle)
            mask->set_parent(nullptr, Handle::kNotASublayer);
        if (Handle *mask = handle_of(layer->mask()))
            mask->set_parent(handle, Handle::kNotASublayer);
    }
    if (!(changes & Layer::kChangeGeometryOnly) || (changes & (Layer::kChangeSublayers | Layer::kChangeMask)))
        handle->release_layer_node();
    // Proxy contents are replaced by what they resolve to. A proxy would resolve through the
    // object-id registry, which nothing fills, and no proxy carries an id to look up: the answer is
    // always nothing, so the contents become null rather than a stand-in the renderer cannot draw.
    if (layer->contents() && layer->contents()->type() == kTypeProxy)
        layer->set_contents(nullptr);
    if (previous) {
        layer->copy_unchanged_properties(previous, changes);
        handle->forget_replaced_below();
        if (!(handle->flag_word() & Handle::kHandleAnimationsChanged))
            layer->set_animations(previous->animations());
    }
    if (!previous || (handle->flag_word() & Handle::kHandleAnimationsChanged)) {
        Array *animations = handle->animation_array();
        layer->set_animations(animations);
        if (animations)
            Object::unref(animations);
        handle->set_flag_word(handle->flag_word() & ~Handle::kHandleAnimationsChanged);
    }
    handle->mark_changed(changes, layer);
    layer->set_handle(handle);
    if (LayerSubclass *kind = layer->subclass())
        kind->commit(this, layer, handle);
    if (handle->layer() != layer)
        handle->set_layer(layer);
    else
        Object::unref(layer);
}

void Context::root_will_change(uint32_t new_id)
{
    if (Handle *old = handle_of(root_layer())) {
        add_handle_damage(old->shape(), old->bounds());
        old->add_flag_word(Handle::kHandleRootChanged);
    }
    if (new_id == 0 || !_objects)
        return;
    if (Handle *handle = handle_of(static_cast<Layer *>(lookup_object(new_id, kTypeLayer))))
        handle->add_flag_word(Handle::kHandleNewRoot);
}

Handle *Context::root_handle()
{
    if (!_root_handle && _root_layer_id)
        if (Handle *handle = handle_for_id(_root_layer_id, false))
            _root_handle = Object::ref(handle);
    return static_cast<Handle *>(_root_handle);
}

Layer *Context::root_layer()
{
    Handle *handle = root_handle();
    return handle ? handle->layer() : nullptr;
}

DRSRegionRef Context::copy_bounds_region()
{
    Handle *handle = root_handle();
    if (!handle || handle->bounds().is_empty())
        return nullptr;
    const IntRect &bounds = handle->bounds();
    const DRRect rect = {{float(bounds.x), float(bounds.y)}, {float(bounds.width), float(bounds.height)}};
    return DRSNewRegionWithRect(&rect);
}

void Context::add_handle_damage(Shape *shape, const IntRect &rect)
{
    if (rect.is_empty())
        return;
    if (!shape) {
        add_damage_rect(rect);
        return;
    }
    if (shape_is_empty(shape))
        return;
    if (shape_is_single_rect(shape)) {
        IntRect overlap = shape_single_rect(shape);
        if (overlap.intersect(rect))
            add_damage_rect(overlap);
        return;
    }
    Shape *area = shape_intersect_rect(shape, rect);
    add_damage_shape(area);
    shape_release(area);
}

} // namespace Render
} // namespace TN
