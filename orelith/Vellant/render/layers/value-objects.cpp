/*
 * Reads and writes the values that a layer reaches through other objects, and hands out or takes
 * whole objects by key path. The float calls choose by the first component: the filter cases look
 * up the filter and give it the rest of the path, and the sublayer case gives the rest to the
 * sublayer's own get_values or set_values, so nested paths recurse. The object calls walk down the
 * sublayers with resolve_sublayer_path when they read, but write to this layer alone. Object paths
 * that the layer does not handle itself go to its subclass object.
 */
#include "render/layers/layer.h"

#include "render/model/layer-atoms.h"
#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/model/key-path-components.h"
#include "render/model/vector.h"

#include <Orelith/TNAtom.h>

#include <cstdlib>

// Key paths that pass through objects a layer links to: filter parameters, sublayers, and the
// render objects a layer holds. Committed layers, filters and arrays are shared with other threads,
// so a write replaces each of them by a copy: the filter by a private copy (changed in place by
// later writes to the same presentation layer), the array and the sublayer by new ones.

namespace TN {
namespace Render {

namespace {

// The filter of an array that a component names: "@index(n)", or the first filter of that name.
int32_t find_filter(uint32_t component, const Array *filters)
{
    if (!filters)
        return -1;
    // An index counts all slots of the array, not just its filters, and fails when its slot holds
    // something else. In an array of two filters, index 1 gives 1 and index 2 gives -1.
    if (KeyPath::is_index(component)) {
        const uint32_t index = component & KeyPath::kMaxIndex;
        return index < filters->count() && filters->get(index) && filters->get(index)->type() == kTypeFilter
                   ? int32_t(index)
                   : -1;
    }
    OBStringRef name = TNAtomGetString(component);
    if (!name)
        return -1;
    // Slots that are empty, hold another type or have a filter without a name are passed over.
    for (uint32_t i = 0; i < filters->count(); ++i) {
        Object *object = filters->get(i);
        if (object && object->type() == kTypeFilter) {
            OBStringRef filter_name = static_cast<Filter *>(object)->name();
            if (filter_name && OBEqual(filter_name, name))
                return int32_t(i);
        }
    }
    return -1;
}

// A new array of source's objects (one reference more each) with element index replaced by
// replacement; null when memory is short.
Array *array_replacing(const Array *source, uint32_t index, Object *replacement)
{
    Array *copy = Array::new_array(source->count(), nullptr, false);
    if (!copy)
        return nullptr;
    // Nobody else holds the new array yet, so its slots may be filled through the const pointer.
    // They must all be filled before the array reaches a setter.
    Object **slots = const_cast<Object **>(copy->begin());
    // The new array takes its own reference to replacement, so the caller still has to drop the
    // one it holds.
    for (uint32_t i = 0; i < source->count(); ++i)
        slots[i] = Object::ref(i == index ? replacement : source->get(i));
    return copy;
}

// The filter to change for a write: filter itself when it is a private copy, else a new private
// copy (the caller's reference, null when memory is short).
Filter *writable_filter(Filter *filter, bool *is_new)
{
    *is_new = !filter->has_flags(Filter::kFilterPrivateCopy);
    // The layer already holds this private copy and the caller gets no extra reference, so with
    // is_new false it must neither store nor unref the result.
    if (!*is_new)
        return filter;
    Filter *copy = filter->copy();
    // The flag lets the next write find this copy and change it in place instead of copying again.
    if (copy)
        Object::set_flags(copy, Filter::kFilterPrivateCopy);
    return copy;
}

// Tests the sign before the cast, since -1 as an unsigned index would be 4294967295. A slot that
// holds no layer also gives null, so callers need a single test.
Layer *sublayer_at(const Array *sublayers, int32_t index)
{
    if (index < 0)
        return nullptr;
    Object *object = sublayers->get(uint32_t(index));
    return object && object->type() == kTypeLayer ? static_cast<Layer *>(object) : nullptr;
}

bool is_vector_key(uint32_t key)
{
    return key == kAtomContentsCenter || key == kAtomContentsRect || key == kAtomContentsTransform ||
           key == kAtomSublayerTransform || key == kAtomTransform;
}

bool is_layer_object_key(uint32_t key)
{
    return key == kAtomBackgroundFilters || key == kAtomCompositingFilter || key == kAtomContents ||
           key == kAtomFilters || key == kAtomSublayers;
}

Object *vector_for_key(const Layer &layer, uint32_t key)
{
    switch (key) {
    case kAtomContentsCenter: return layer.contents_center();
    case kAtomContentsRect: return layer.contents_rect();
    case kAtomContentsTransform: return layer.contents_transform();
    case kAtomSublayerTransform: return layer.sublayer_transform();
    case kAtomTransform: return layer.transform();
    default: return nullptr;
    }
}

// Keys outside the switch fall through to the vectors, so one call serves both groups of keys.
// Null means either an unset property or a key of neither group.
Object *layer_object_for_key(const Layer &layer, uint32_t key)
{
    switch (key) {
    case kAtomBackgroundFilters: return layer.background_filters();
    case kAtomCompositingFilter: return layer.compositing_filter();
    case kAtomContents: return layer.contents();
    case kAtomFilters: return layer.filters();
    case kAtomSublayers: return layer.sublayers();
    default: return vector_for_key(layer, key);
    }
}

// The type a write of the key accepts.
uint32_t object_type_for_key(uint32_t key)
{
    // Contents has no case here: it takes an object of any type, and set_object_for_key_path
    // stores it before it asks for a type.
    if (key == kAtomCompositingFilter)
        return kTypeFilter;
    if (is_vector_key(key))
        return kTypeVector;
    return kTypeArray;
}

} // namespace

// Returns the number of floats read, 0 when the path is of a linked kind but leads to nothing, and
// -1 when the first component is no linked property. Only -1 lets get_values go on to the
// subclass.
int32_t Layer::get_linked_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                                 float **out_buffer) const
{
    switch (components[0]) {
    case kAtomCompositingFilter: {
        const Filter *filter = compositing_filter();
        return count == 2 && filter ? int32_t(filter->get_values(components + 1, out, capacity)) : 0;
    }
    case kAtomFilters:
    case kAtomBackgroundFilters: {
        const Array *array = components[0] == kAtomFilters ? filters() : background_filters();
        const int32_t index = count == 3 ? find_filter(components[1], array) : -1;
        if (index < 0)
            return 0;
        // The cast holds because find_filter returns only slots whose type it has checked.
        return int32_t(static_cast<const Filter *>(array->get(uint32_t(index)))->get_values(components + 2, out, capacity));
    }
    case kAtomSublayers: {
        // A path needs the key, the sublayer and at least one component inside it; two components
        // name a layer, which has no floats.
        if (count < 3 || has_flags(kLayerUnresolvedIds) || !sublayers())
            return 0;
        const Layer *sublayer = sublayer_at(sublayers(), find_sublayer(components[1], sublayers()));
        // Each level takes two components off: sublayers, a, sublayers, b, opacity has five, then
        // three in a, then one in b.
        return sublayer ? int32_t(sublayer->get_values(count - 2, components + 2, capacity, out, out_buffer)) : 0;
    }
    default:
        return -1;
    }
}

// True means the path belongs here, even if nothing was found or memory was short, so a failed
// write is not offered to the subclass. False is left for keys that are no linked property.
bool Layer::set_linked_values(uint32_t count, const uint32_t *components, uint32_t flags, uint32_t value_count,
                              const float *values)
{
    switch (components[0]) {
    case kAtomCompositingFilter: {
        Filter *filter = compositing_filter();
        if (count != 2 || !filter)
            return true;
        bool is_new;
        Filter *target = writable_filter(filter, &is_new);
        if (!target)
            return true;
        target->set_values(components + 1, value_count, values);
        // A new copy has to be stored in the layer, and the reference from its creation is dropped
        // after that. A copy that was private before is in the layer already.
        if (is_new) {
            set_compositing_filter(target);
            Object::unref(target);
        }
        return true;
    }
    case kAtomFilters:
    case kAtomBackgroundFilters: {
        const bool background = components[0] == kAtomBackgroundFilters;
        Array *array = background ? background_filters() : filters();
        const int32_t index = count == 3 ? find_filter(components[1], array) : -1;
        if (index < 0)
            return true;
        bool is_new;
        Filter *target = writable_filter(static_cast<Filter *>(array->get(uint32_t(index))), &is_new);
        if (!target)
            return true;
        target->set_values(components + 2, value_count, values);
        // The array has to change only when the filter object does. If the new array cannot be
        // made, the unref below gives up the changed copy and the layer keeps its old filter.
        if (is_new) {
            if (Array *replaced = array_replacing(array, uint32_t(index), target)) {
                background ? set_background_filters(replaced) : set_filters(replaced);
                Object::unref(replaced);
            }
            Object::unref(target);
        }
        return true;
    }
    case kAtomSublayers: {
        Array *array = sublayers();
        if (count < 3 || has_flags(kLayerUnresolvedIds) || !array)
            return true;
        const int32_t index = find_sublayer(components[1], array);
        const Layer *sublayer = sublayer_at(array, index);
        // Sublayers have no private mark as filters do, so every write makes a new copy of the
        // sublayer and a new array.
        Layer *copy = sublayer ? Layer::copy(sublayer) : nullptr;
        if (!copy)
            return true;
        // The copy is changed before it is put in the array. For a nested path this call copies
        // the next sublayer in turn, so each layer on the way down is replaced in its parent's
        // copy.
        copy->set_values(count - 2, components + 2, flags, value_count, values);
        if (Array *replaced = array_replacing(array, uint32_t(index), copy)) {
            set_sublayers(replaced);
            Object::unref(replaced);
        }
        Object::unref(copy);
        return true;
    }
    default:
        return false;
    }
}

// Moves *layer down the path and returns how many components that took, or -1 when a sublayer is
// missing. After -1, *layer may stand partway down and must not be used.
int32_t Layer::resolve_sublayer_path(const Layer **layer, uint32_t count, const uint32_t *components)
{
    int32_t consumed = 0;
    // Goes on only while a component would remain after the pair. Five components with two
    // sublayer pairs give 4, while sublayers and a name alone give 0, so the result is below any
    // count above zero.
    while (uint32_t(consumed) + 2 < count && components[consumed] == kAtomSublayers) {
        const Layer *current = *layer;
        if (current->has_flags(kLayerUnresolvedIds) || !current->sublayers())
            return -1;
        const Layer *sublayer =
            sublayer_at(current->sublayers(), find_sublayer(components[consumed + 1], current->sublayers()));
        if (!sublayer)
            return -1;
        *layer = sublayer;
        consumed += 2;
    }
    return consumed;
}

// True for a known object key means that the key is valid, not that the property is set. An empty
// path and a missing sublayer give false.
bool Layer::has_object_key_path(KeyPath path) const
{
    KeyPathComponents components(path);
    const uint32_t count = components.count();
    const Layer *layer = this;
    const int32_t consumed = count ? resolve_sublayer_path(&layer, count, components.words()) : -1;
    if (consumed < 0)
        return false;
    const uint32_t key = components.words()[consumed];
    if (uint32_t(consumed) + 1 == count && is_layer_object_key(key))
        return true;
    LayerSubclass *kind = subclass();
    return kind && kind->has_key_path(count, components.words());
}

Object *Layer::object_for_key_path(KeyPath path) const
{
    KeyPathComponents components(path);
    const uint32_t count = components.count();
    const Layer *layer = this;
    const int32_t consumed = count ? resolve_sublayer_path(&layer, count, components.words()) : -1;
    if (consumed < 0)
        return nullptr;
    const uint32_t key = components.words()[consumed];
    // Only a path that ends at the key is answered from the layer; with more components after the
    // key the subclass is asked.
    if (uint32_t(consumed) + 1 == count && (is_layer_object_key(key) || is_vector_key(key)))
        return layer_object_for_key(*layer, key);
    LayerSubclass *kind = subclass();
    return kind ? kind->value_for_key_path(count, components.words()) : nullptr;
}

void Layer::set_object_for_key_path(Object *object, KeyPath path)
{
    KeyPathComponents components(path);
    const uint32_t count = components.count();
    if (count == 0)
        return;
    const uint32_t key = components.words()[0];
    if (key == kAtomSublayers && count > 2)
        return;   // a sublayer of a shared array is not written in place
    if (count == 1 && (is_layer_object_key(key) || is_vector_key(key))) {
        if (key == kAtomContents) {
            set_contents(object);
            return;
        }
        // Null can be stored for contents only; for the other keys null or an object of the wrong
        // type leaves the property as it was. The casts below rely on this test.
        if (!object || object->type() != object_type_for_key(key))
            return;
        switch (key) {
        case kAtomBackgroundFilters: set_background_filters(static_cast<Array *>(object)); break;
        case kAtomCompositingFilter: set_compositing_filter(static_cast<Filter *>(object)); break;
        case kAtomFilters: set_filters(static_cast<Array *>(object)); break;
        case kAtomSublayers: set_sublayers(static_cast<Array *>(object)); break;
        case kAtomContentsCenter: set_contents_center(static_cast<Vector *>(object)); break;
        case kAtomContentsRect: set_contents_rect(static_cast<Vector *>(object)); break;
        case kAtomContentsTransform: set_contents_transform(static_cast<Vector *>(object)); break;
        case kAtomSublayerTransform: set_sublayer_transform(static_cast<Vector *>(object)); break;
        case kAtomTransform: set_transform(static_cast<Vector *>(object)); break;
        default: break;
        }
        return;
    }
    if (LayerSubclass *kind = subclass())
        kind->set_value_for_key_path(object, count, components.words());
}

} // namespace Render
} // namespace TN
