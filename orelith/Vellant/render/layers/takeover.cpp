// Taking over, at commit, the property groups that did not change from the layer committed before,
// and finding sublayers by key-path component.

#include "render/layers/layer.h"

#include "render/model/array.h"
#include "render/context/handle.h"
#include "render/model/key-path.h"
#include "render/model/scratch-list.h"

#include <Obrion/OBBase.h>
#include <Orelith/TNAtom.h>

namespace TN {
namespace Render {

namespace {

Layer *layer_at(const Array *array, uint32_t index)
{
    return static_cast<Layer *>(array->get(index));
}

// The layer the handle of a committed layer holds now, or null when it has no handle.
Layer *current_layer(const Layer *layer)
{
    return layer && layer->handle() ? layer->handle()->layer() : nullptr;
}

bool is_current(const Layer *layer)
{
    return !layer || current_layer(layer) == layer;
}

// The previous array with the slots of the replaced sublayers renewed, when the handle's list
// names every one of them and each still has a layer; null when the whole array must be looked at.
Array *renew_replaced(Array *sublayers, const Handle *handle)
{
    const NotedList<Handle> &replaced = handle->replaced_below();
    if (replaced.overflowed())
        return nullptr;
    uint32_t indices[NotedList<Handle>::kCapacity];
    Object *layers[NotedList<Handle>::kCapacity];
    uint32_t changes = 0;
    for (uint32_t i = 0; i < replaced.count(); ++i) {
        const Handle *below = replaced.at(i);
        const uint32_t index = below->index_in_parent();
        if (index == Handle::kNotASublayer)
            continue;   // the mask
        const Layer *was = index < sublayers->count() ? layer_at(sublayers, index) : nullptr;
        if (!was || was->handle() != below || !below->layer())
            return nullptr;
        indices[changes] = index;
        layers[changes++] = below->layer();
    }
    if (changes == 0)
        return static_cast<Array *>(Object::ref(sublayers));
    return Array::new_patched(sublayers, changes, indices, layers);
}

} // namespace

void Layer::copy_unchanged_properties(const Layer *previous, uint32_t changes)
{
    if (!(changes & kChangeContents))
        set_contents(previous->_contents);
    if (!(changes & kChangeSublayers))
        take_over_sublayers(previous);
    if (!(changes & kChangeMask))
        take_over_mask(previous);
    if (!(changes & kChangePlacement)) {
        _position = previous->_position;
        set_object_flag(kLayerHidden, previous->has_flags(kLayerHidden));
    }
    if (!(changes & kChangeGeometry)) {
        _size = previous->_size;
        set_object_flag(kLayerMasksToBounds, previous->has_flags(kLayerMasksToBounds));
        set_object_flag(kLayerGeometryFlipped, previous->has_flags(kLayerGeometryFlipped));
    }
    if (!(changes & kChangeAppearance))
        _background_color = previous->_background_color;
    if (previous->_ext)
        take_over_ext(*previous->_ext, changes);
}


// The sublayers, each replaced by the layer its handle holds now; an array whose layers all are
// current is shared, and layers whose handle holds none are dropped. The handle notes which
// sublayers were replaced since the previous commit: only their slots are renewed, without
// visiting the siblings. Otherwise (too many, or one lost its layer) the array is looked at
// whole: the layers ahead of the first stale one are current, so they are copied without asking
// their handles again.
void Layer::take_over_sublayers(const Layer *previous)
{
    Array *sublayers = previous->_sublayers;
    if (!sublayers)
        return;
    if (const Handle *handle = previous->handle()) {
        if (Array *renewed = renew_replaced(sublayers, handle)) {
            set_sublayers(renewed);
            Object::unref(renewed);
            return;
        }
    }
    const uint32_t count = sublayers->count();
    uint32_t first_stale = 0;
    while (first_stale < count && is_current(layer_at(sublayers, first_stale)))
        ++first_stale;
    if (first_stale == count) {
        set_sublayers(sublayers);
        return;
    }
    ScratchList current(count);
    if (!current.ok())
        return;
    for (uint32_t i = 0; i < first_stale; ++i)
        if (Layer *layer = layer_at(sublayers, i))
            current.add(layer);
    for (uint32_t i = first_stale; i < count; ++i)
        if (Layer *layer = current_layer(layer_at(sublayers, i)))
            current.add(layer);
    if (current.count() == 0) {
        set_sublayers(nullptr);
        return;
    }
    Array *array = Array::new_array(uint32_t(current.count()), current.items(), true);
    if (!array)
        return;
    set_sublayers(array);
    Object::unref(array);
}

void Layer::take_over_mask(const Layer *previous)
{
    Layer *mask = previous->mask();
    if (mask && mask->handle())
        set_mask(mask->handle()->layer());
}

void Layer::take_over_ext(const LayerExt &p, uint32_t changes)
{
    if (!(changes & kChangePlacement)) {
        set_opacity(p.opacity);
        set_z_position(p.z_position);
    }
    if (!(changes & kChangeGeometry)) {
        set_bounds(DRRect{p.bounds_origin, _size});
        set_anchor_point(p.anchor_point);
        set_anchor_point_z(p.anchor_point_z);
        set_sorts_sublayers((p.flag_byte & LayerExt::kSortsSublayers) != 0);
    }
    if (!(changes & kChangeTransform))
        set_transform(p.transform);
    if (!(changes & kChangeSublayerTransform))
        set_sublayer_transform(p.sublayer_transform);
    if (!(changes & kChangeContentsTransform))
        set_contents_transform(p.contents_transform);
    if (!(changes & kChangeContentsRect))
        set_contents_rect(p.contents_rect);
    if (!(changes & kChangeFilters))
        set_filters(p.filters);
    if (!(changes & kChangeBackgroundFilters))
        set_background_filters(p.background_filters);
    if (!(changes & kChangeCompositingFilter))
        set_compositing_filter(p.compositing_filter);
    if (!(changes & kChangeTiming))
        set_timing(p.timing);
    if (!(changes & kChangeShadow)) {
        set_shadow_color(p.shadow_color);
        set_shadow_opacity(p.shadow_opacity);
        set_shadow_offset(p.shadow_offset);
        set_shadow_radius(p.shadow_radius);
    }
    if (!(changes & kChangeAppearance)) {
        set_name(p.name);
        set_background_pattern(p.background_pattern);
        set_minification_filter_bias(p.minification_filter_bias);
        const uint32_t packed = p.packed;
        set_magnification_filter(packed);
        set_minification_filter(packed >> 2);
        set_edge_antialiasing_mask(packed >> 4);
        set_contents_gravity(packed >> 8);
        set_border_color(p.border_color);
        set_border_pattern(p.border_pattern);
        set_border_width(p.border_width);
        set_corner_radius(p.corner_radius);
        set_double_sided((p.flag_byte & LayerExt::kDoubleSided) != 0);
    }
    if (!(changes & kChangeSubclass))
        set_subclass(p.subclass);
    if (!(changes & kChangeContentsCenter))
        set_contents_center(p.contents_center);
}

int32_t Layer::find_sublayer(uint32_t component, const Array *sublayers)
{
    if (!sublayers || sublayers->count() == 0)
        return -1;
    if (KeyPath::is_index(component)) {
        const uint32_t index = component & KeyPath::kMaxIndex;
        return index < sublayers->count() ? int32_t(index) : -1;
    }
    OBStringRef name = TNAtomGetString(component);
    if (!name)
        return -1;
    for (uint32_t i = 0; i < sublayers->count(); ++i) {
        Layer *layer = layer_at(sublayers, i);
        if (layer && layer->name() && OBEqual(name, layer->name()))
            return int32_t(i);
    }
    return -1;
}

} // namespace Render
} // namespace TN
