// The commit's conversion of a layer into a render layer, and of interface values into render
// objects. Only the groups in the change word are read and written; values that live in the
// render layer's ext are stored through its setters, which make the ext only for a value that
// differs from its default, so a layer whose only change is its position costs one allocation.

#include "objects/layer-conversion.h"

#include "geometry/color.h"
#include "objects/filter-object.h"
#include "objects/interface-class.h"
#include "render/model/layer-atoms.h"
#include "objects/layer-backing-store.h"
#include "objects/property-rules.h"
#include "objects/vector-object.h"
#include "render/model/array.h"
#include "render/model/color.h"
#include "render/model/filter.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "render/model/path.h"
#include "render/model/pattern.h"
#include "render/model/scratch-list.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "x-callback.h"
#include "x-stack.h"

#include <Orelith/TNXConversion.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRPath.h>
#include <Obrion/OBNumber.h>

using namespace TN;
using Render::Layer;

namespace {

// Turns a layer's changed property groups, and single interface values, into newly made render
// objects. layer_copy_render_layer tests the change word and sends each group to its convert
// function, which reads the layer through its fields or getters and writes to the render layer
// through setters. Most objects made on the way go through store, which hands them to a setter and
// drops the creation reference. Flags are gathered in one local word and written at the end. The
// exported functions at the bottom wrap the same converters for callers that hold only a value or
// an array.
DRColorSpaceRef display_rgb()
{
    return get_standard_color_space(kStandardDisplayRGB);
}

bool is_type(OBTypeRef value, OBTypeID type)
{
    return value && OBGetTypeID(value) == type;
}

// Numbers, booleans and vectors convert in a few bytes of stack; images, stores, colours and paths
// go through the 2-D library, with room.
Render::Object *copy_render_value(OBTypeRef value)
{
    if (!value)
        return nullptr;
    const OBTypeID type = OBGetTypeID(value);
    // No mipmaps are asked for here, since a bare value has no minification filter to consult;
    // convert_contents handles a layer's image itself for that reason.
    if (type == DRImageGetTypeID())
        return x_stack_enter_with_room([&] {
            return Render::Image::image_for_dr_image(static_cast<DRImageRef>(const_cast<void *>(value)),
                                                     display_rgb(), false);
        });
    if (is_backing_store(value))
        return x_stack_enter_with_room([&] { return backing_store_copy_render_image(value); });
    if (type == DRColorGetTypeID())
        return x_stack_enter_with_room([&] {
            return Render::Vector::new_with_dr_color(static_cast<DRColorRef>(const_cast<void *>(value)), display_rgb());
        });
    // Booleans have a type of their own and would not match the number test below; true becomes a
    // vector holding the single value 1.
    if (type == OBBooleanGetTypeID()) {
        const float f = OBBooleanGetValue(static_cast<OBBooleanRef>(value)) ? 1.0f : 0.0f;
        return Render::Vector::new_vector(1, &f);
    }
    if (type == OBNumberGetTypeID()) {
        float f = 0;
        // The value is narrowed to a float, so whole numbers above 16777216 may be rounded.
        OBNumberGetValue(static_cast<OBNumberRef>(value), kOBNumberFloatType, &f);
        return Render::Vector::new_vector(1, &f);
    }
    if (type == TNXVectorGetTypeID()) {
        const auto *vector = static_cast<const TNXVector *>(value);
        return Render::Vector::new_vector(vector->count, vector->values);
    }
    if (type == DRPathGetTypeID())
        return x_stack_enter_with_room(
            [&] { return Render::Path::new_with_dr_path(static_cast<DRPathRef>(const_cast<void *>(value))); });
    // A value of another type has no render form, and callers must be ready for null.
    return nullptr;
}

// The cast is unchecked, so callers compare the type first: copy_render_array through its type
// argument, convert_filters through is_type.
Render::Object *copy_render_filter(OBTypeRef value, void *)
{
    return filter_copy_render_filter(static_cast<const TNXFilter *>(value));
}

// Returns an object whose reference passes to the caller, or null to leave the element empty.
typedef Render::Object *(*Converter)(OBTypeRef value, void *argument);

// The result has as many elements as the source, in the same order. A type of 0 lets an element of
// any type reach the converter.
Render::Array *copy_render_array(OBArrayRef array, OBTypeID type, Converter convert, void *argument = nullptr)
{
    if (!array)
        return nullptr;
    const OBIndex count = OBArrayGetCount(array);
    Render::ScratchList list{size_t(count)};
    if (!list.ok())
        return nullptr;
    for (OBIndex i = 0; i < count; ++i) {
        OBTypeRef element = OBArrayGetValueAtIndex(array, i);
        // An element that is null or of the wrong type still takes up a place, so indexes keep
        // matching: filter, string, filter becomes filter, null, filter.
        list.add(element && (type == 0 || OBGetTypeID(element) == type) ? convert(element, argument) : nullptr);
    }
    // The array takes over the converted objects' references.
    Render::Array *result = Render::Array::new_array(uint32_t(count), list.items(), false);
    // Without an array nobody has taken the references over, so each converted object is released
    // here; empty places are skipped.
    if (!result)
        for (size_t i = 0; i < list.count(); ++i)
            if (list.items()[i])
                Render::Object::unref(list.items()[i]);
    return result;
}

// Stores a new object with a setter and drops the creation reference.
template <class T>
void store(Layer *layer, void (Layer::*setter)(T *), Render::Object *object)
{
    // Null comes from a value with no render form as well as from a failed creation; either way
    // the setter is not called and the render layer keeps the value it started with.
    if (!object)
        return;
    (layer->*setter)(static_cast<T *>(object));
    Render::Object::unref(object);
}

Render::Vector *vector_of(const float *values, uint32_t count)
{
    return Render::Vector::new_vector(count, values);
}

void convert_sublayers(TNXLayer *layer, Layer *render)
{
    const OBIndex count = OBArrayGetCount(layer->sublayers);
    if (count == 0)
        return;
    Render::ScratchList ids{size_t(count)};
    if (!ids.ok())
        return;
    // Ids as raw values, without references: the commit resolves them into layers.
    for (OBIndex i = 0; i < count; ++i) {
        const auto *sublayer = static_cast<const TNXLayer *>(OBArrayGetValueAtIndex(layer->sublayers, i));
        ids.add(reinterpret_cast<Render::Object *>(uintptr_t(sublayer->id)));
    }
    // If this fails there is nothing to release, unlike in copy_render_array, because the ids
    // carry no references.
    Render::Array *array = Render::Array::new_array(uint32_t(count), ids.items(), false);
    if (!array)
        return;
    // The entries are numbers dressed as pointers. The flag has to be on the array before the
    // render layer gets it, so that nobody follows or releases them as objects.
    Render::Object::set_flags(array, Render::Array::kArrayRawValues);
    store(render, &Layer::set_sublayers, array);
}

void convert_contents(TNXLayer *layer, Layer *render)
{
    OBTypeRef contents = layer->contents;
    if (!contents)
        return;
    if (is_type(contents, DRImageGetTypeID())) {
        // The same two filters make wants_mipmaps keep mipmaps in a backing store, so the two
        // tests have to change together.
        const TNAtom filter = TNInternAtom(TNXLayerGetMinificationFilter(layer), false);
        const bool mipmap = filter == kAtomTrilinear || filter == kAtomLanczos;
        store(render, &Layer::set_contents,
              Render::Image::image_for_dr_image(static_cast<DRImageRef>(const_cast<void *>(contents)), display_rgb(), mipmap));
    } else {
        // Backing stores and the other convertible types go this way; contents of an unknown type
        // leave the render layer without contents.
        store(render, &Layer::set_contents, copy_render_value(contents));
    }
}

void convert_geometry(TNXLayer *layer, Layer *render, uint16_t &flags)
{
    // These bits go into the caller's flag word, which layer_copy_render_layer writes once all
    // groups are done.
    if (layer->flags_a & kLayerMasksToBounds)
        flags |= Layer::kLayerMasksToBounds;
    if (layer->flags_a & kLayerGeometryFlipped)
        flags |= Layer::kLayerGeometryFlipped;
    render->set_bounds(layer->bounds);
    if (layer->flags_b & kLayerHasAnchorPoint) {
        render->set_anchor_point(TNXLayerGetAnchorPoint(layer));
        const float z = TNXLayerGetAnchorPointZ(layer);
        // An anchor z of 0 is passed on only when an ext is there already, so a layer with a plain
        // anchor point does not get one for it.
        if (z != 0 || render->existing_ext())
            render->set_anchor_point_z(z);
    }
    // A new render layer sorts its sublayers, so only the opposite case is written.
    if (!(layer->flags_a & kLayerSortsSublayers))
        render->clear_sorts_sublayers();
}

void convert_transforms(TNXLayer *layer, Layer *render, uint32_t changes)
{
    if (changes & kLayerChangeTransform) {
        TNTransform3D t;
        TNXLayerGetTransform(layer, &t);
        // Reads the matrix as 16 floats in a row starting at m11, which holds only while
        // TNTransform3D is laid out as its 16 elements without gaps.
        store(render, &Layer::set_transform, vector_of(&t.m11, 16));
    }
    if (changes & kLayerChangeSublayerTransform) {
        TNTransform3D t;
        TNXLayerGetSublayerTransform(layer, &t);
        store(render, &Layer::set_sublayer_transform, vector_of(&t.m11, 16));
    }
    if (changes & kLayerChangeContentsTransform) {
        const DRAffineTransform a = TNXLayerGetContentsTransform(layer);
        // The six values are narrowed to float and must stay in the order a, b, c, d, tx, ty,
        // since the vector carries no names.
        const float values[6] = {float(a.a), float(a.b), float(a.c), float(a.d), float(a.tx), float(a.ty)};
        store(render, &Layer::set_contents_transform, vector_of(values, 6));
    }
    if (changes & kLayerChangeContentsRect)
        store(render, &Layer::set_contents_rect, Render::Vector::new_with_rect(TNXLayerGetContentsRect(layer)));
    if (changes & kLayerChangeContentsCenter)
        store(render, &Layer::set_contents_center, Render::Vector::new_with_rect(TNXLayerGetContentsCenter(layer)));
}

void convert_filters(TNXLayer *layer, Layer *render, uint32_t changes)
{
    const OBTypeID filter_type = TNXFilterGetTypeID();
    if (changes & kLayerChangeFilters)
        store(render, &Layer::set_filters,
              copy_render_array(TNXLayerGetFilters(layer), filter_type, copy_render_filter));
    if (changes & kLayerChangeBackgroundFilters)
        store(render, &Layer::set_background_filters,
              copy_render_array(TNXLayerGetBackgroundFilters(layer), filter_type, copy_render_filter));
    if (changes & kLayerChangeCompositingFilter) {
        OBTypeRef filter = TNXLayerGetCompositingFilter(layer);
        // A compositing filter that is not a TNXFilter is left out, because copy_render_filter
        // would cast it blindly.
        if (is_type(filter, filter_type))
            store(render, &Layer::set_compositing_filter, copy_render_filter(filter, nullptr));
    }
}

// A colour in display RGB; a pattern colour gives 0 and its render pattern goes to the setter.
uint32_t convert_color(DRColorRef color, Layer *render, void (Layer::*set_pattern)(Render::Object *))
{
    Render::Pattern *pattern = nullptr;
    const uint32_t packed = Render::color_from_dr_color(color, display_rgb(), &pattern);
    // The pattern arrives with a reference of its own, which is dropped once the setter has been
    // given the pattern.
    if (pattern != nullptr) {
        (render->*set_pattern)(pattern);
        Render::Object::unref(pattern);
    }
    return packed;
}

void convert_appearance(TNXLayer *layer, Layer *render)
{
    // packed holds the gravity in bits 0 to 3 and the antialiased edges in bits 4 to 7. 0x72 gives
    // gravity 2 and edge mask 7, which is written; 0xf2 gives gravity 2 and all edges, which is
    // the default and is skipped.
    render->set_contents_gravity(layer->packed & 0xf);
    render->set_magnification_filter(Render::filter_mode_from_string(TNXLayerGetMagnificationFilter(layer)));
    render->set_minification_filter(Render::filter_mode_from_string(TNXLayerGetMinificationFilter(layer)));
    if (const float bias = TNXLayerGetMinificationFilterBias(layer); bias != 0)
        render->set_minification_filter_bias(bias);
    // The declared type says nothing about the object that was really stored as the name, so its
    // type is checked before use.
    if (OBStringRef name = TNXLayerGetName(layer); is_type(name, OBStringGetTypeID()))
        render->set_name(name);
    if (layer->background_color)
        render->set_background_color(convert_color(layer->background_color, render, &Layer::set_background_pattern));
    if (const uint32_t edges = (layer->packed >> 4) & 0xf; edges != 0xf)
        render->set_edge_antialiasing_mask(edges);
    if (const float radius = TNXLayerGetCornerRadius(layer); radius != 0)
        render->set_corner_radius(radius);
    // Zero, negative and NaN widths all fail this test and leave the render layer's border width
    // alone.
    if (const float width = TNXLayerGetBorderWidth(layer); width > 0)
        render->set_border_width(width);
    // The conversion runs before the comparison, so a border pattern reaches the render layer
    // whatever the packed colour turns out to be.
    if (const uint32_t border = convert_color(TNXLayerGetBorderColor(layer), render, &Layer::set_border_pattern);
        border != Layer::kDefaultBorderColor)
        render->set_border_color(border);
    if (!(layer->flags_a & kLayerDoubleSided))
        render->set_double_sided(false);
}

void convert_shadow(TNXLayer *layer, Layer *render)
{
    if (const float opacity = TNXLayerGetShadowOpacity(layer); opacity != 0)
        render->set_shadow_opacity(opacity);
    // Anything but a visible colour without a pattern gives the shadow colour 0.
    if (const uint32_t color = Render::color_from_dr_color(TNXLayerGetShadowColor(layer), display_rgb(), nullptr);
        color != Layer::kDefaultShadowColor)
        render->set_shadow_color(color);
    render->set_shadow_offset(TNXLayerGetShadowOffset(layer));
    // The default is 3, not 0: a radius of 0 is written, and a radius of 3 is skipped.
    if (const float radius = TNXLayerGetShadowRadius(layer); radius != 3)
        render->set_shadow_radius(radius);
}

} // namespace

namespace TN {

Layer *layer_copy_render_layer(TNXLayer *layer, uint32_t changes)
{
    auto *render = new Layer();
    // Set on every render layer made here, because sublayers and mask are given as ids and not as
    // layers.
    uint16_t flags = Layer::kLayerUnresolvedIds;
    if (layer->flags_c & kLayerTransformLayer)
        flags |= Layer::kLayerTransformLayer;
    if (changes & kLayerChangeSublayers)
        convert_sublayers(layer, render);
    // A removed mask writes nothing: the group counts as changed, and the new render layer simply
    // names no mask.
    if ((changes & kLayerChangeMask) && layer->mask)
        render->set_mask_id(layer->mask->id);
    if (changes & kLayerChangeContents)
        convert_contents(layer, render);
    if (changes & kLayerChangePosition) {
        // Visibility travels with the position group, so code that hides or shows a layer has to
        // mark kLayerChangePosition or the change will not be carried over.
        if (layer->flags_a & kLayerHidden)
            flags |= Layer::kLayerHidden;
        render->set_position(layer->position);
        render->set_z_position(layer->z_position);
        render->set_opacity(layer->opacity);
    }
    if (changes & kLayerChangeGeometry)
        convert_geometry(layer, render, flags);
    // Called without a test, as convert_filters is below, because both check a separate change bit
    // for each of their properties.
    convert_transforms(layer, render, changes);
    // The timing is the one the layer caches, not a new reference, so it goes straight to the
    // setter and is not released as store would do.
    if ((changes & kLayerChangeTiming) && (layer->flags_b & kLayerHasTiming))
        render->set_timing(layer_timing(layer));
    convert_filters(layer, render, changes);
    if (changes & kLayerChangeAppearance)
        convert_appearance(layer, render);
    if (changes & kLayerChangeShadow)
        convert_shadow(layer, render);
    // Written last, since the position and geometry steps above may still add bits.
    Render::Object::set_flags(render, flags);
    return render;
}

} // namespace TN

void *TNXLayerCopyRenderLayer(TNXLayerRef layer)
{
    // The conversion keeps scratch lists of 4 KB on the stack.
    return layer ? x_stack_enter_with_room([&] {
        // Has to exist before the conversion starts, because whole_or_null is given it afterwards
        // to decide whether the result is returned.
        const X::Refusals refusals;
        // Only the groups now pending in layer->changes are converted, and the word is not cleared
        // here.
        return Render::whole_or_null(layer_copy_render_layer(layer, layer->changes), refusals);
    })
                 : nullptr;
}

void *TNXCopyRenderValue(OBTypeRef value)
{
    // In place: the conversions that need room take it themselves.
    const X::Refusals refusals;
    return Render::whole_or_null(copy_render_value(value), refusals);
}

void *TNXCopyRenderArray(OBArrayRef array, OBTypeID typeID, TNXRenderValueConverter converter)
{
    // A missing converter gives null, not an array of empty elements.
    if (!converter)
        return nullptr;
    // The converter is the host's: its results are render objects of its own making.
    return x_stack_enter_with_room([&] {
        const X::Refusals refusals;
        return Render::whole_or_null(
            copy_render_array(
                array, typeID,
                [](OBTypeRef value, void *argument) {
                    // The lambda captures nothing so that it can serve as a plain Converter; the
                    // host's function therefore travels through the argument pointer and is cast
                    // back here to its own type.
                    auto *converter = reinterpret_cast<TNXRenderValueConverter>(argument);
                    // If the call fails, the null given here stands in for the result. Otherwise
                    // the converter's object must come with a reference to give away, as the array
                    // takes it over.
                    return static_cast<Render::Object *>(X::call_host(
                        "a render value converter", "its element stays empty", static_cast<void *>(nullptr),
                        [converter, value] { return converter(value); }));
                },
                reinterpret_cast<void *>(converter)),
            refusals);
    });
}

void *TNXCopyRenderNumberVector(OBArrayRef array)
{
    if (!array)
        return nullptr;
    const OBIndex count = OBArrayGetCount(array);
    Render::Vector *vector = Render::Vector::new_vector(uint32_t(count), nullptr);
    if (!vector)
        return nullptr;
    // Writing through the const pointer is allowed because the vector was made just above and
    // nobody else holds it yet.
    auto *values = const_cast<float *>(vector->values());
    for (OBIndex i = 0; i < count; ++i) {
        OBTypeRef element = OBArrayGetValueAtIndex(array, i);
        // Zero goes in first, so an element that is not a number keeps its place: 1, a string, 3
        // becomes 1, 0, 3.
        values[i] = 0;
        if (is_type(element, OBNumberGetTypeID()))
            OBNumberGetValue(static_cast<OBNumberRef>(element), kOBNumberFloatType, &values[i]);
    }
    return vector;
}
