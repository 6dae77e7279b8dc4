/*
 * Gives floats access to single parts of a property by way of three tables' worth of data: a
 * family names the property and how to load and store it, and its parts map the rest of a path to
 * work values. A read loads the work values and averages those that the part picks. A write loads
 * them too, changes the picked ones and stores the whole property, so the parts not named keep
 * their values. Paths whose first component has no family go on to the linked objects, and their
 * result is returned unchanged.
 */
#include "render/layers/layer.h"

#include "geometry/transform-decompose.h"
#include "render/model/layer-atoms.h"
#include "render/model/vector.h"

#include <Orelith/TNTransform3D.h>

#include <cstring>

// Key paths into one part of a property: a coordinate of the position, a field of a rectangle, a
// factor of a decomposed transform. The property is loaded into a few numbers (its work values),
// the path picks some of them, and a write stores the property again from the changed numbers.

namespace TN {
namespace Render {

namespace {

// Three factors of three axes for a 3D transform, the largest family. The others fill only the
// first 2, 4 or 5 values and leave the rest unset, so their masks must not name those.
constexpr uint32_t kMaxWork = 9;
constexpr uint32_t kMaxOutputs = 3;

// A property loaded as numbers, with what its store needs besides them.
struct Work {
    double value[kMaxWork];
    // Kept from load to store: the store puts the changed numbers into the same decomposition, and
    // anything else in it goes back as it was loaded.
    DecomposedTransform transform;
    DecomposedAffine affine;
};

// One accepted rest of a path: each output float is the mean of the work values whose bits are set
// in its mask on read, and is stored into each of them on write. A write takes min_count to
// outputs floats.
struct Part {
    TNAtom rest[2];   // 0 for a rest of one component
    uint8_t min_count;
    // Filled from the front. The first zero mask after the first entry ends the outputs, so {k2,
    // k3} has two and {k0 | k1} has one.
    uint16_t mask[kMaxOutputs];

    uint32_t outputs() const { return mask[2] ? 3 : mask[1] ? 2 : 1; }
};

// Bit i stands for value[i], so k5, which is 1 << 5, picks value[5].
enum : uint16_t { k0 = 0x1, k1 = 0x2, k2 = 0x4, k3 = 0x8, k4 = 0x10, k5 = 0x20, k6 = 0x40, k7 = 0x80, k8 = 0x100 };

const Part kPointParts[] = {
    {{kAtomX, 0}, 1, {k0}},
    {{kAtomY, 0}, 1, {k1}},
};
const Part kSizeParts[] = {
    {{kAtomWidth, 0}, 1, {k0}},
    {{kAtomHeight, 0}, 1, {k1}},
};
// Work: x, y, width, height.
const Part kRectParts[] = {
    {{kAtomOrigin, 0}, 2, {k0, k1}},
    {{kAtomSize, 0}, 2, {k2, k3}},
    {{kAtomOrigin, kAtomX}, 1, {k0}},
    {{kAtomOrigin, kAtomY}, 1, {k1}},
    {{kAtomSize, kAtomWidth}, 1, {k2}},
    {{kAtomSize, kAtomHeight}, 1, {k3}},
};
// Work: scale x, scale y, angle, translation x, y.
const Part kAffineParts[] = {
    {{kAtomRotation, 0}, 1, {k2}},
    {{kAtomScale, 0}, 1, {k0 | k1}},
    {{kAtomTranslation, 0}, 2, {k3, k4}},
    {{kAtomScale, kAtomX}, 1, {k0}},
    {{kAtomScale, kAtomY}, 1, {k1}},
    {{kAtomTranslation, kAtomX}, 1, {k3}},
    {{kAtomTranslation, kAtomY}, 1, {k4}},
};
// Work: scale x y z, rotation x y z, translation x y z.
const Part kTransformParts[] = {
    {{kAtomRotation, 0}, 1, {k5}},
    {{kAtomScale, 0}, 1, {k0 | k1 | k2}},
    {{kAtomTranslation, 0}, 1, {k6, k7, k8}},
    {{kAtomRotation, kAtomX}, 1, {k3}},
    {{kAtomRotation, kAtomY}, 1, {k4}},
    {{kAtomRotation, kAtomZ}, 1, {k5}},
    {{kAtomScale, kAtomX}, 1, {k0}},
    {{kAtomScale, kAtomY}, 1, {k1}},
    {{kAtomScale, kAtomZ}, 1, {k2}},
    {{kAtomScale, kAtomXy}, 1, {k0 | k1}},
    {{kAtomTranslation, kAtomX}, 1, {k6}},
    {{kAtomTranslation, kAtomY}, 1, {k7}},
    {{kAtomTranslation, kAtomZ}, 1, {k8}},
};

// Turns two corners into origin and size: 0.25, 0.5, 0.75, 1 becomes 0.25, 0.5, 0.5, 0.5. The
// difference is taken in double, not rounded to float.
void load_rect(double *v, const float *x0y0x1y1)
{
    v[0] = x0y0x1y1[0], v[1] = x0y0x1y1[1];
    v[2] = double(x0y0x1y1[2]) - x0y0x1y1[0], v[3] = double(x0y0x1y1[3]) - x0y0x1y1[1];
}

void load_vector_rect(const Vector *vector, double *v)
{
    // A missing vector, or one without four floats, counts as the unit rectangle, so a part can be
    // read or written before the property was ever set.
    load_rect(v, vector && vector->count() == 4 ? vector->values() : Layer::kUnitRect);
}

DRRect rect_of(const double *v) { return {{float(v[0]), float(v[1])}, {float(v[2]), float(v[3])}}; }

// A rectangle Vector x0 y0 x1 y1 through setter; null for the null rectangle.
void store_vector_rect(Layer &layer, void (Layer::*setter)(Vector *), const double *v)
{
    DRRect r = rect_of(v);
    // Passing null unsets the property, and the next load then starts from the unit rectangle.
    if (DRRectIsNull(r)) {
        (layer.*setter)(nullptr);
        return;
    }
    // The way back from load_rect: origin 0.25, 0.5 with size 0.5, 0.5 gives the corners 0.25,
    // 0.5, 0.75, 1. If no vector can be made, the property keeps its old value.
    const float values[4] = {r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height};
    if (Vector *vector = Vector::new_vector(4, values)) {
        (layer.*setter)(vector);
        Object::unref(vector);
    }
}

TNTransform3D matrix_of(const Vector *vector)
{
    TNTransform3D m = TNTransform3DIdentity;
    // The count test comes before the copy because the whole matrix is read from the vector.
    if (vector && vector->count() == 16)
        std::memcpy(&m.m11, vector->values(), sizeof m);
    return m;
}

bool load_transform(const Vector *vector, Work &w)
{
    // A matrix that cannot be decomposed has no parts: a read then gives no floats and a write
    // changes nothing.
    if (!transform_decompose(matrix_of(vector), &w.transform, false))
        return false;
    const DecomposedTransform &d = w.transform;
    // This order is shared with the masks of kTransformParts and with store_transform. Rotation z
    // is at index 5 and is therefore k5 there; moving an entry means changing all three.
    const double v[kMaxWork] = {d.scale_x,    d.scale_y,    d.scale_z,       d.rotation_x,   d.rotation_y,
                                d.rotation_z, d.translation_x, d.translation_y, d.translation_z};
    std::memcpy(w.value, v, sizeof v);
    return true;
}

void store_transform(Layer &layer, uint32_t key, Work &w)
{
    DecomposedTransform &d = w.transform;
    const double *v = w.value;
    d.scale_x = v[0], d.scale_y = v[1], d.scale_z = v[2];
    d.rotation_x = v[3], d.rotation_y = v[4], d.rotation_z = v[5];
    d.translation_x = v[6], d.translation_y = v[7], d.translation_z = v[8];
    TNTransform3D m;
    transform_recompose(&m, d);
    // Not additive, since an additive write has already been worked into the factors. Passing true
    // would combine the result with the current matrix once more.
    layer.set_transform_vector(key, &m.m11, false);
}

// A property whose parts a path reaches.
struct Family {
    TNAtom key;
    const Part *parts;
    size_t part_count;
    // False when the property cannot be expressed as work values; w must not be used then.
    bool (*load)(const Layer &layer, Work &w);
    void (*store)(Layer &layer, Work &w);
};

// Takes the length from the array's type, so a part added to a table is counted without further
// change.
template <size_t N>
constexpr size_t count_of(const Part (&)[N])
{
    return N;
}

const Family kFamilies[] = {
    {kAtomPosition, kPointParts, count_of(kPointParts),
     [](const Layer &l, Work &w) {
         w.value[0] = l.position().x, w.value[1] = l.position().y;
         return true;
     },
     [](Layer &l, Work &w) { l.set_position({float(w.value[0]), float(w.value[1])}); }},
    {kAtomShadowOffset, kSizeParts, count_of(kSizeParts),
     [](const Layer &l, Work &w) {
         w.value[0] = l.shadow_offset().width, w.value[1] = l.shadow_offset().height;
         return true;
     },
     [](Layer &l, Work &w) { l.set_shadow_offset({float(w.value[0]), float(w.value[1])}); }},
    {kAtomBounds, kRectParts, count_of(kRectParts),
     [](const Layer &l, Work &w) {
         // Bounds come as origin and size, which is the form of the work values already, while the
         // two rectangle vectors hold corners and need load_rect.
         DRRect r = l.get_bounds();
         w.value[0] = r.origin.x, w.value[1] = r.origin.y, w.value[2] = r.size.width, w.value[3] = r.size.height;
         return true;
     },
     [](Layer &l, Work &w) { l.set_bounds(rect_of(w.value)); }},
    {kAtomContentsRect, kRectParts, count_of(kRectParts),
     [](const Layer &l, Work &w) {
         load_vector_rect(l.contents_rect(), w.value);
         return true;
     },
     [](Layer &l, Work &w) { store_vector_rect(l, &Layer::set_contents_rect, w.value); }},
    {kAtomContentsCenter, kRectParts, count_of(kRectParts),
     [](const Layer &l, Work &w) {
         load_vector_rect(l.contents_center(), w.value);
         return true;
     },
     [](Layer &l, Work &w) { store_vector_rect(l, &Layer::set_contents_center, w.value); }},
    {kAtomContentsTransform, kAffineParts, count_of(kAffineParts),
     [](const Layer &l, Work &w) {
         // Without a vector of six floats the parts are those of the identity.
         DRAffineTransform m = DRAffineTransformIdentity;
         if (const Vector *vector = l.contents_transform(); vector && vector->count() == 6)
             std::memcpy(&m.a, vector->values(), sizeof m);
         w.affine = affine_decompose(m);
         const DecomposedAffine &d = w.affine;
         w.value[0] = d.scale_x, w.value[1] = d.scale_y, w.value[2] = d.angle, w.value[3] = d.tx, w.value[4] = d.ty;
         return true;
     },
     [](Layer &l, Work &w) {
         DecomposedAffine &d = w.affine;
         d.scale_x = float(w.value[0]), d.scale_y = float(w.value[1]), d.angle = float(w.value[2]);
         d.tx = float(w.value[3]), d.ty = float(w.value[4]);
         DRAffineTransform m = affine_recompose(d);
         // The identity is stored as no vector at all, which the load above reads as the identity
         // again.
         if (DRAffineTransformIsIdentity(m))
             l.set_contents_transform(nullptr);
         else
             l.set_affine_vector(&m.a, false);
     }},
    {kAtomTransform, kTransformParts, count_of(kTransformParts),
     [](const Layer &l, Work &w) { return load_transform(l.transform(), w); },
     [](Layer &l, Work &w) { store_transform(l, kAtomTransform, w); }},
    {kAtomSublayerTransform, kTransformParts, count_of(kTransformParts),
     [](const Layer &l, Work &w) { return load_transform(l.sublayer_transform(), w); },
     [](Layer &l, Work &w) { store_transform(l, kAtomSublayerTransform, w); }},
};

// Null tells the callers that the path may lead into a linked object instead.
const Family *find_family(uint32_t key)
{
    for (const Family &f : kFamilies)
        if (f.key == key)
            return &f;
    return nullptr;
}

// The part that the rest of a path (count - 1 components after the first) names, or null.
const Part *find_part(const Family &family, uint32_t count, const uint32_t *components)
{
    if (count != 2 && count != 3)
        return nullptr;
    // Zero stands for a missing second component, as in the tables. So transform, scale matches
    // {scale, 0}, the mean of three axes, and transform, scale, x matches the entry for x alone.
    const uint32_t second = count == 3 ? components[2] : 0;
    for (size_t i = 0; i < family.part_count; ++i) {
        const Part &p = family.parts[i];
        if (p.rest[0] == components[1] && p.rest[1] == second)
            return &p;
    }
    return nullptr;
}

// Scales of 2, 4 and 6 under k0 | k1 | k2 read as 4. A mask without bits gives 0 rather than a
// division by zero.
double mean_of(const double *value, uint16_t mask)
{
    double sum = 0;
    int n = 0;
    for (uint32_t i = 0; i < kMaxWork; ++i)
        if (mask & (1u << i))
            sum += value[i], ++n;
    return n ? sum / n : 0;
}

} // namespace

// Once a family is found the answer is final: an unknown part, too little capacity or a failed
// load gives 0, not -1, and the subclass is not asked.
int32_t Layer::get_part_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                               float **out_buffer) const
{
    const Family *family = find_family(components[0]);
    if (!family)
        return get_linked_values(count, components, capacity, out, out_buffer);
    const Part *part = find_part(*family, count, components);
    Work work;
    if (!part || part->outputs() > capacity || !family->load(*this, work))
        return 0;
    for (uint32_t i = 0; i < part->outputs(); ++i)
        out[i] = float(mean_of(work.value, part->mask[i]));
    return int32_t(part->outputs());
}

// True means that the path is settled, whether or not anything was stored; only set_linked_values
// can give false.
bool Layer::set_part_values(uint32_t count, const uint32_t *components, uint32_t flags, uint32_t value_count,
                            const float *values)
{
    const Family *family = find_family(components[0]);
    if (!family)
        return set_linked_values(count, components, flags, value_count, values);
    const Part *part = find_part(*family, count, components);
    Work work;
    // Bounds, origin needs exactly two floats, but transform, translation takes one to three, and
    // a single float changes x alone. A refused count leaves the property untouched.
    if (!part || value_count < part->min_count || value_count > part->outputs() || !family->load(*this, work))
        return true;
    const bool additive = (flags & kValuesAdditive) != 0;
    // Each float goes to all the work values of its mask. With scales 2, 4 and 6, an additive 1
    // gives 3, 5 and 7 and so keeps their differences, while a plain 1 sets all three to 1.
    for (uint32_t i = 0; i < value_count; ++i)
        for (uint32_t j = 0; j < kMaxWork; ++j)
            if (part->mask[i] & (1u << j))
                work.value[j] = additive ? work.value[j] + values[i] : values[i];
    family->store(*this, work);
    return true;
}

} // namespace Render
} // namespace TN
