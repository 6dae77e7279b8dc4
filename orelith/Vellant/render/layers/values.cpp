/*
 * Moves layer properties to and from plain floats by key path. A path of one component is looked
 * up in a table of readers and writers; a longer one goes through the part functions to parts of
 * properties and linked objects. Paths that neither knows are offered to the layer's subclass
 * object. Plain writes replace the value, while additive ones read the current value and add to
 * it, except that transforms are multiplied as matrices. New vectors reach the layer through its
 * setters and are not changed afterwards.
 */
#include "render/layers/layer.h"

#include "geometry/transform-decompose.h"
#include "render/model/layer-atoms.h"
#include "render/model/color.h"
#include "render/model/key-path-components.h"
#include "render/model/vector.h"

#include <Orelith/TNTransform3D.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Layer properties read into and written from runs of floats, for the animations that change
// presentation copies. Single keys go through one table; paths into parts of a property (a
// coordinate, a rectangle field, a factor of a decomposed transform) through a second.

namespace TN {
namespace Render {

namespace {

// Serves both as the least capacity that a read accepts and as the size of the buffers for
// additive writes. It must therefore cover the longest property that is summed, which is four
// floats for bounds and colors.
constexpr uint32_t kMinCapacity = 4;
constexpr uint32_t kMatrixCount = 16;
constexpr uint32_t kAffineCount = 6;
constexpr uint32_t kRectCount = 4;

const float *identity_matrix() { return &TNTransform3DIdentity.m11; }
const float *identity_affine() { return &DRAffineTransformIdentity.a; }

// The floats of vector when it holds n, else the fallback's.
void read_vector(const Vector *vector, uint32_t n, const float *fallback, float *out)
{
    // The count must match exactly, so a vector of another length counts as unset. The fallback
    // has to hold n floats as well.
    const float *source = vector && vector->count() == n ? vector->values() : fallback;
    std::memcpy(out, source, n * sizeof(float));
}

// Stores a new Vector of the floats through setter; nothing when memory is short.
void store_vector(Layer &layer, void (Layer::*setter)(Vector *), uint32_t n, const float *values)
{
    Vector *vector = Vector::new_vector(n, values);
    if (!vector)
        return;
    (layer.*setter)(vector);
    // Drops the reference from new_vector only after the setter has run, so the vector is still
    // alive when the layer takes it.
    Object::unref(vector);
}

// A layer stores a color as one packed number, so each write goes through pack_color and a later
// read returns what that number holds.
void read_color(uint32_t packed, float *out) { unpack_color(packed, out); }
uint32_t color_of(const float *v) { return pack_color(v[0], v[1], v[2], v[3], false); }
// A value that runs from 0 to 1 switches after the middle: 0.5 is still false, and so is a value
// that is not a number.
bool flag_value(float value) { return value > 0.5f; }

// One property of one component. count is what a read gives and the most a write takes.
struct Property {
    TNAtom key;
    uint8_t count;
    // Differs from count only for position, which takes x and y with or without z.
    uint8_t min_count;   // the fewest floats a write takes
    void (*read)(const Layer &layer, float *out);
    void (*write)(Layer &layer, const float *values, uint32_t count);
};

// Transforms are written by set_transform_vector and set_affine_vector, which take the additive
// flag themselves.
bool is_transform_key(uint32_t key)
{
    // In set_values the contents transform has been handled before this test, so the keys that
    // pass there are the two that set_transform_vector knows.
    return key == kAtomTransform || key == kAtomSublayerTransform || key == kAtomContentsTransform;
}

void write_hidden(Layer &layer, const float *v, uint32_t);

// The readers fill in exactly count floats and supply a default where no vector is set, so they
// cannot fail. A writer is called only after set_values has checked the number of floats, and may
// index up to min_count without a test.
const Property kProperties[] = {
    {kAtomAnchorPoint, 2, 2,
     [](const Layer &l, float *o) { o[0] = l.anchor_point().x, o[1] = l.anchor_point().y; },
     [](Layer &l, const float *v, uint32_t) { l.set_anchor_point({v[0], v[1]}); }},
    {kAtomAnchorPointZ, 1, 1, [](const Layer &l, float *o) { o[0] = l.anchor_point_z(); },
     [](Layer &l, const float *v, uint32_t) { l.set_anchor_point_z(v[0]); }},
    {kAtomBackgroundColor, 4, 4, [](const Layer &l, float *o) { read_color(l.background_color(), o); },
     [](Layer &l, const float *v, uint32_t) { l.set_background_color(color_of(v)); }},
    {kAtomBorderColor, 4, 4, [](const Layer &l, float *o) { read_color(l.border_color(), o); },
     [](Layer &l, const float *v, uint32_t) { l.set_border_color(color_of(v)); }},
    {kAtomBorderWidth, 1, 1, [](const Layer &l, float *o) { o[0] = l.border_width(); },
     [](Layer &l, const float *v, uint32_t) { l.set_border_width(v[0]); }},
    {kAtomBounds, 4, 4,
     [](const Layer &l, float *o) {
         // Bounds travel as two corners, like the rectangle vectors. Origin 10, 20 with size 30,
         // 40 reads as 10, 20, 40, 60, and the writer subtracts to get the size back.
         DRRect r = l.get_bounds();
         o[0] = r.origin.x, o[1] = r.origin.y;
         o[2] = r.origin.x + r.size.width, o[3] = r.origin.y + r.size.height;
     },
     [](Layer &l, const float *v, uint32_t) { l.set_bounds({{v[0], v[1]}, {v[2] - v[0], v[3] - v[1]}}); }},
    {kAtomContentsCenter, 4, 4,
     [](const Layer &l, float *o) { read_vector(l.contents_center(), kRectCount, Layer::kUnitRect, o); },
     [](Layer &l, const float *v, uint32_t) { store_vector(l, &Layer::set_contents_center, kRectCount, v); }},
    {kAtomContentsGravity, 1, 1, [](const Layer &l, float *o) { o[0] = float(l.contents_gravity()); },
     [](Layer &l, const float *v, uint32_t) {
         // A number that no integer holds (not a number, infinite, huge) stores nothing.
         if (v[0] > -2147483648.0f && v[0] < 2147483648.0f)
             l.set_contents_gravity(uint32_t(int32_t(v[0])) & 0xf);
     }},
    {kAtomContentsRect, 4, 4,
     [](const Layer &l, float *o) { read_vector(l.contents_rect(), kRectCount, Layer::kUnitRect, o); },
     [](Layer &l, const float *v, uint32_t) { store_vector(l, &Layer::set_contents_rect, kRectCount, v); }},
    {kAtomContentsTransform, kAffineCount, kAffineCount,
     [](const Layer &l, float *o) { read_vector(l.contents_transform(), kAffineCount, identity_affine(), o); },
     [](Layer &l, const float *v, uint32_t) { l.set_affine_vector(v, false); }},
    {kAtomCornerRadius, 1, 1, [](const Layer &l, float *o) { o[0] = l.corner_radius(); },
     [](Layer &l, const float *v, uint32_t) { l.set_corner_radius(v[0]); }},
    {kAtomDoubleSided, 1, 1, [](const Layer &l, float *o) { o[0] = l.is_double_sided() ? 1.0f : 0.0f; },
     [](Layer &l, const float *v, uint32_t) { l.set_double_sided(flag_value(v[0])); }},
    {kAtomHidden, 1, 1, [](const Layer &l, float *o) { o[0] = l.has_flags(Layer::kLayerHidden) ? 1.0f : 0.0f; },
     write_hidden},
    {kAtomMinificationFilterBias, 1, 1, [](const Layer &l, float *o) { o[0] = l.minification_filter_bias(); },
     [](Layer &l, const float *v, uint32_t) { l.set_minification_filter_bias(v[0]); }},
    {kAtomOpacity, 1, 1, [](const Layer &l, float *o) { o[0] = l.opacity(); },
     [](Layer &l, const float *v, uint32_t) { l.set_opacity(v[0]); }},
    {kAtomPosition, 3, 2,
     [](const Layer &l, float *o) { o[0] = l.position().x, o[1] = l.position().y, o[2] = l.z_position(); },
     [](Layer &l, const float *v, uint32_t n) {
         l.set_position({v[0], v[1]});
         // With two floats the z position stays as it is.
         if (n == 3)
             l.set_z_position(v[2]);
     }},
    {kAtomShadowColor, 4, 4, [](const Layer &l, float *o) { read_color(l.shadow_color(), o); },
     [](Layer &l, const float *v, uint32_t) { l.set_shadow_color(color_of(v)); }},
    {kAtomShadowOffset, 2, 2,
     [](const Layer &l, float *o) { o[0] = l.shadow_offset().width, o[1] = l.shadow_offset().height; },
     [](Layer &l, const float *v, uint32_t) { l.set_shadow_offset({v[0], v[1]}); }},
    {kAtomShadowOpacity, 1, 1, [](const Layer &l, float *o) { o[0] = l.shadow_opacity(); },
     [](Layer &l, const float *v, uint32_t) { l.set_shadow_opacity(v[0]); }},
    {kAtomShadowRadius, 1, 1, [](const Layer &l, float *o) { o[0] = l.shadow_radius(); },
     [](Layer &l, const float *v, uint32_t) { l.set_shadow_radius(v[0]); }},
    {kAtomSublayerTransform, kMatrixCount, kMatrixCount,
     [](const Layer &l, float *o) { read_vector(l.sublayer_transform(), kMatrixCount, identity_matrix(), o); },
     [](Layer &l, const float *v, uint32_t) { l.set_transform_vector(kAtomSublayerTransform, v, false); }},
    {kAtomTransform, kMatrixCount, kMatrixCount,
     [](const Layer &l, float *o) { read_vector(l.transform(), kMatrixCount, identity_matrix(), o); },
     [](Layer &l, const float *v, uint32_t) { l.set_transform_vector(kAtomTransform, v, false); }},
    {kAtomZPosition, 1, 1, [](const Layer &l, float *o) { o[0] = l.z_position(); },
     [](Layer &l, const float *v, uint32_t) { l.set_z_position(v[0]); }},
};

void write_hidden(Layer &layer, const float *v, uint32_t)
{
    if (flag_value(v[0]))
        Object::set_flags(&layer, Layer::kLayerHidden);
    else
        Object::clear_flags(&layer, Layer::kLayerHidden);
}

// Null leaves the key to the subclass, so a key listed in the table hides the same key there.
const Property *find_property(uint32_t key)
{
    for (const Property &p : kProperties)
        if (p.key == key)
            return &p;
    return nullptr;
}

} // namespace

uint32_t Layer::get_values(KeyPath path, uint32_t capacity, float *out, float **out_buffer) const
{
    // Set before any return, so that a caller can compare the pointer with out even when nothing
    // was read.
    if (out_buffer)
        *out_buffer = out;
    if (capacity < kMinCapacity)
        return 0;
    KeyPathComponents components(path);
    return get_values(components.count(), components.words(), capacity, out, out_buffer);
}

void Layer::set_values(KeyPath path, uint32_t flags, uint32_t count, const float *values)
{
    KeyPathComponents components(path);
    set_values(components.count(), components.words(), flags, count, values);
}

// Returns the number of floats, or 0 when there are none to give. Sublayer paths enter here
// directly with the rest of their components, so the capacity test is made here again.
uint32_t Layer::get_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                           float **out_buffer) const
{
    if (out_buffer)
        *out_buffer = out;
    if (capacity < kMinCapacity || count == 0)
        return 0;
    if (count == 1) {
        if (const Property *p = find_property(components[0])) {
            // A property is read whole or not at all: a transform needs room for 16 floats, and
            // with less the result is 0 and out stays untouched.
            if (p->count > capacity)
                return 0;
            p->read(*this, out);
            return p->count;
        }
    } else {
        int32_t read = get_part_values(count, components, capacity, out, out_buffer);
        // Zero is an answer too, for a known path without a value. Only -1 means that neither the
        // parts nor the linked objects know the first component.
        if (read >= 0)
            return uint32_t(read);
    }
    LayerSubclass *kind = subclass();
    // The subclass gets out_buffer as well and may point it to a buffer of its own, so callers
    // must read the floats from there and not from out.
    return kind ? kind->get_float_values(count, components, capacity, out, out_buffer) : 0;
}

// Writes nothing when the path is empty, when nobody knows it or when the number of floats does
// not fit the property.
void Layer::set_values(uint32_t count, const uint32_t *components, uint32_t flags, uint32_t value_count,
                       const float *values)
{
    if (count == 0)
        return;
    if (count > 1) {
        // The result says only whether the path was recognized, so a known path whose write failed
        // does not reach the subclass.
        if (!set_part_values(count, components, flags, value_count, values))
            if (LayerSubclass *kind = subclass())
                kind->set_float_values(count, components, flags, value_count, values);
        return;
    }
    const Property *p = find_property(components[0]);
    if (!p) {
        if (LayerSubclass *kind = subclass())
            kind->set_float_values(count, components, flags, value_count, values);
        return;
    }
    // Position accepts two or three floats; the other entries take exactly their count. From here
    // on value_count is in range for the writer.
    if (value_count < p->min_count || value_count > p->count)
        return;
    if (!(flags & kValuesAdditive)) {
        p->write(*this, values, value_count);
        return;
    }
    // Matrices are combined by multiplication and not by adding their elements, so both transform
    // cases must leave before the sum below. This also keeps values of 6 or 16 floats away from
    // the buffers of four.
    if (p->key == kAtomContentsTransform) {
        set_affine_vector(values, true);
        return;
    }
    if (is_transform_key(p->key)) {
        set_transform_vector(p->key, values, true);
        return;
    }
    // Other values are summed with the current one, read as a reader may hand it back.
    float scratch[kMinCapacity];
    float *current = scratch;
    uint32_t read = get_values(count, components, kMinCapacity, scratch, &current);
    // A read may give more than the write brings: position reads three floats, and a write of two
    // sums x and y only. From 1, 2, 3 and the values 10, 20 the writer gets 11, 22 and leaves z
    // alone.
    if (read >= value_count) {
        float sum[kMinCapacity];
        for (uint32_t i = 0; i < value_count; ++i)
            sum[i] = current[i] + values[i];
        p->write(*this, sum, value_count);
    } else {
        // With no current value to add to, the given floats are stored as they are.
        p->write(*this, values, value_count);
    }
    // The array on the stack must not be freed; a buffer that a reader supplied instead belongs to
    // this call and has to come from malloc.
    if (current != scratch)
        std::free(current);
}

// Picks the setter and the current vector by key, and combines the two matrices only when
// additive. Any key but the two transforms stores nothing.
void Layer::set_transform_vector(uint32_t key, const float values[16], bool additive)
{
    void (Layer::*setter)(Vector *) = nullptr;
    const Vector *current = nullptr;
    if (key == kAtomTransform)
        setter = &Layer::set_transform, current = transform();
    else if (key == kAtomSublayerTransform)
        setter = &Layer::set_sublayer_transform, current = sublayer_transform();
    if (!setter)
        return;
    TNTransform3D given;
    std::memcpy(&given.m11, values, sizeof given);
    if (additive) {
        TNTransform3D base;
        // An unset transform counts as the identity, so an additive write to it stores just the
        // given matrix.
        read_vector(current, kMatrixCount, identity_matrix(), &base.m11);
        // Combining scales multiplies them: a current scale of 2 and a given one of 3 make 6, not
        // 5. The current matrix has to stay the first argument, since a matrix product depends on
        // the order.
        given = TNTransform3DConcat(base, given);
    }
    // Makes a new vector instead of changing the current one, so other holders of the old vector
    // keep their numbers. When memory is short the old transform stays.
    store_vector(*this, setter, kMatrixCount, &given.m11);
}

// Does for the six floats of the contents transform what set_transform_vector does for the
// matrices of 16, with the same order of the product and the identity for an unset value.
void Layer::set_affine_vector(const float values[6], bool additive)
{
    DRAffineTransform given;
    std::memcpy(&given.a, values, sizeof given);
    if (additive) {
        DRAffineTransform base;
        read_vector(contents_transform(), kAffineCount, identity_affine(), &base.a);
        given = DRAffineTransformConcat(base, given);
    }
    store_vector(*this, &Layer::set_contents_transform, kAffineCount, &given.a);
}

} // namespace Render
} // namespace TN
