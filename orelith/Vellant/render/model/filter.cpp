/*
 * Builds, copies, reads and releases filters, whose parameters lie in two parallel arrays of keys
 * and values. A read finds the key's index, then checks that the value is a Vector before touching
 * its floats, so an absent, null or mistyped parameter ends in a default or a count of 0.
 * Construction also resolves the type's implementation record, which the filter keeps as a plain
 * pointer. Parameter values change only through set_values, which swaps in a new Vector.
 */
#include "render/model/filter.h"

#include "render/model/atom-names.h"
#include "render/model/color.h"
#include "render/model/show.h"
#include "render/model/vector.h"
#include "x-alloc.h"
#include "x-log.h"

#include <cstring>

namespace TN {
namespace Render {

namespace {

TNAtom enabled_atom()
{
    static const TNAtom atom = static_atom_lookup("enabled");
    return atom;
}

struct CompositingKind {
    const char *type;
    int kind;
};

// Rows may stand in any order, but each type must appear once, since compositing_kind takes the
// first match.
const CompositingKind kCompositingKinds[] = {
    {"clear", 1},     {"copy", 2},       {"destAtop", 2},   {"sourceOut", 2},  {"destOut", 3},
    {"sourceAtop", 3}, {"destOver", 4},  {"plusL", 4},      {"sourceOver", 4}, {"xor", 4},
    {"destIn", 5},    {"multiply", 5},   {"sourceIn", 5},
};
constexpr size_t kCompositingKindCount = sizeof kCompositingKinds / sizeof kCompositingKinds[0];

// The compositing types' atoms, looked up once.
struct CompositingAtoms {
    // Fills atoms in table order, so that index i names the same type here and in
    // kCompositingKinds.
    CompositingAtoms()
    {
        for (size_t i = 0; i < kCompositingKindCount; ++i)
            atoms[i] = static_atom_lookup(kCompositingKinds[i].type);
    }
    TNAtom atoms[kCompositingKindCount];
};

// The type check must come before the cast: a parameter may hold any render object, and one that
// is not a Vector has no floats to read.
Vector *as_vector(Object *value)
{
    return value && value->type() == kTypeVector ? static_cast<Vector *>(value) : nullptr;
}

} // namespace

Filter::Filter(TNAtom type, OBStringRef name, uint32_t count, const TNAtom *keys, Object *const *values,
               bool retain)
    : _identifier(0), _type(type), _name(name), _count(count), _keys(nullptr), _values(nullptr),
      _implementation(nullptr)
{
    live_count_add(type_number, 1);
    if (_name)
        OBRetain(_name);
    if (count > 0) {
        _keys = static_cast<TNAtom *>(x_alloc(count * sizeof(TNAtom)));
        _values = static_cast<Object **>(x_alloc(count * sizeof(Object *)));
        if (!_keys || !_values) {
            // No memory for the parameters: the filter has none (its maker learns of the refusal,
            // X::Refusals), and the references it was to take over are dropped.
            x_free(_keys, count * sizeof(TNAtom));
            x_free(_values, count * sizeof(Object *));
            _keys = nullptr;
            _values = nullptr;
            _count = 0;
            // Runs to the argument count because _count has just been set to 0. With retain the
            // caller still owns its references, so none are dropped.
            for (uint32_t i = 0; i < count && !retain; ++i)
                if (values[i])
                    Object::unref(values[i]);
        } else {
            std::memcpy(_keys, keys, count * sizeof(TNAtom));
            for (uint32_t i = 0; i < count; ++i) {
                Object *value = values[i];
                // A value already dying cannot be kept: its parameter reads as absent.
                _values[i] = value && retain ? Object::ref(value) : value;
            }
        }
    }
    _implementation = find_implementation(type);
}

// Arrays are freed with the sizes they were allocated with, which is why _count must not change
// after construction. A filter whose allocation failed has _count 0 and skips this.
Filter::~Filter()
{
    if (_name)
        OBRelease(_name);
    if (_count > 0) {
        x_free(_keys, _count * sizeof(TNAtom));
        for (uint32_t i = 0; i < _count; ++i)
            if (_values[i])
                Object::unref(_values[i]);
        x_free(_values, _count * sizeof(Object *));
    }
    live_count_add(type_number, -1);
}

Filter *Filter::copy() const
{
    // Sharing the value objects with the original is sound because set_values replaces a pointer
    // in one filter's own array and leaves the old Vector's floats untouched.
    Filter *copied = new Filter(_type, _name, _count, _keys, _values, true);
    Object::set_flags(copied, flags() & ~kFilterPrivateCopy);
    copied->set_identifier(identifier());
    return copied;
}

// A linear search: when a key occurs twice the first one wins, for reading and for replacing
// alike.
int Filter::find_key(TNAtom key) const
{
    for (uint32_t i = 0; i < _count; ++i)
        if (_keys[i] == key)
            return int(i);
    return -1;
}

uint32_t Filter::get_values(const uint32_t *components, float *out, uint32_t capacity) const
{
    if (!components)
        return 0;
    // Tested before the parameters, so a parameter that is itself keyed "enabled" is not reached
    // from here.
    if (components[0] == enabled_atom()) {
        if (capacity < 1)
            return 0;
        out[0] = has_flags(kFilterEnabled) ? 1.0f : 0.0f;
        return 1;
    }
    const int i = find_key(components[0]);
    const Vector *vector = i < 0 ? nullptr : as_vector(_values[i]);
    // A Vector that does not fit is refused whole, not cut short: 4 floats with a capacity of 3
    // write nothing and give 0.
    if (!vector || vector->count() > capacity)
        return 0;
    std::memcpy(out, vector->values(), vector->count() * sizeof(float));
    return vector->count();
}

void Filter::set_values(const uint32_t *components, uint32_t count, const float *values)
{
    if (!components)
        return;
    // With any other count "enabled" is looked up as an ordinary parameter key.
    if (count == 1 && components[0] == enabled_atom()) {
        if (values[0] > 0.5f)
            Object::set_flags(this, kFilterEnabled);
        else
            Object::clear_flags(this, kFilterEnabled);
        return;
    }
    const int i = find_key(components[0]);
    if (i < 0)
        return;
    Object *old = _values[i];
    // The old Vector may still be shared with the filter this one was copied from, so a new one is
    // put in its place and only this filter's reference to the old is dropped.
    _values[i] = Vector::new_vector(count, values);
    if (old)
        Object::unref(old);
}

// The pointer leads into the filter's own Vector, so it must not be kept past a set_values on that
// key or the end of the filter. Extra floats are allowed: a 4-float Vector also serves a request
// for 2.
const float *Filter::vector_values(TNAtom key, uint32_t count) const
{
    const int i = find_key(key);
    const Vector *vector = i < 0 ? nullptr : as_vector(_values[i]);
    return vector && vector->count() >= count ? vector->values() : nullptr;
}

uint32_t Filter::color_value(TNAtom key) const
{
    const float *rgba = vector_values(key, 4);
    return rgba ? pack_color(rgba[0], rgba[1], rgba[2], rgba[3], false) : 0xffffffffu;
}

float Filter::float_value(TNAtom key, float default_value) const
{
    const float *value = vector_values(key, 1);
    return value ? value[0] : default_value;
}

// A Vector of one float is too short, so both coordinates become 0; the lone x is not used.
void Filter::point_value(TNAtom key, float out[2]) const
{
    const float *point = vector_values(key, 2);
    out[0] = point ? point[0] : 0.0f;
    out[1] = point ? point[1] : 0.0f;
}

int Filter::compositing_kind() const
{
    // A function-local static, so the atoms are looked up once, on the first call, and its
    // initialisation is thread-safe. Type "xor" then matches index 9 and gives kind 4.
    static const CompositingAtoms atoms;
    for (size_t i = 0; i < kCompositingKindCount; ++i)
        if (atoms.atoms[i] == _type)
            return kCompositingKinds[i].kind;
    return 0;
}

// Passes the callback on to the values alone; the filter does not report itself here.
void Filter::visit(VisitCallback callback, void *context)
{
    for (uint32_t i = 0; i < _count; ++i)
        if (_values[i])
            _values[i]->visit(callback, context);
}

void Filter::show(int level, uint32_t flags)
{
    x_log("(filter ");
    show_string(TNAtomGetString(_type));
    for (uint32_t i = 0; i < _count; ++i) {
        show_indent(level + 1);
        x_log("(");
        show_string(TNAtomGetString(_keys[i]));
        x_log(" ");
        // Unlike visit, this hands null values on too, so every key is printed.
        show_object(_values[i], level + 1, flags);
        x_log(")");
    }
    x_log(")");
}

} // namespace Render
} // namespace TN
