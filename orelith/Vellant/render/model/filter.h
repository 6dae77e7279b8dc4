#ifndef ORELITH_RENDER_MODEL_FILTER_H
#define ORELITH_RENDER_MODEL_FILTER_H

#include "render/model/object.h"

#include <Obrion/OBString.h>
#include <Orelith/TNAtom.h>

#include <atomic>
#include <cstdint>

namespace TN {
namespace Render {

struct FilterImplementation;

// The committed form of an image filter: a type atom ("gaussianBlur", "multiplyColor",
// "sourceOver" ...), an optional name, and named parameters whose values are render objects
// (almost always Vectors of floats; a value may be null, which every reader takes as absent).
//
// Built complete by the commit or by copy, then read-only and shared without locks, except for:
// its flags (atomic), its identifier (written once by the renderer, on the thread that renders)
// and, on a private copy (kFilterPrivateCopy) that no other thread sees, parameter values
// replaced by set_values. The filter owns a reference of its name and of every value.
class Filter : public Object, public ObjectType<kTypeFilter>, public X::Allocator0 {
public:
    enum : uint16_t {
        kFilterEnabled = 0x1,          // only enabled filters take effect
        kFilterWantsIdentifier = 0x2,  // the renderer gives the filter an identifier on first use
        kFilterPrivateCopy = 0x80,     // belongs to one presentation layer, changed in place
    };

    // Copies the count keys and value pointers. With retain every non-null value gains a
    // reference; without it the filter takes over the caller's references. Looks up the type's
    // implementation.
    Filter(TNAtom type, OBStringRef name, uint32_t count, const TNAtom *keys, Object *const *values,
           bool retain);
    ~Filter() override;

    // A new filter (the caller's reference) with the same type, name, parameters (the same value
    // objects, one more reference each, in arrays of its own), flags and identifier; it is never a
    // private copy.
    Filter *copy() const;

    TNAtom filter_type() const { return _type; }
    OBStringRef name() const { return _name; }
    uint32_t count() const { return _count; }
    TNAtom key(uint32_t i) const { return _keys[i]; }
    Object *value(uint32_t i) const { return _values[i]; }
    const FilterImplementation *implementation() const { return _implementation; }
    uint32_t identifier() const { return _identifier.load(std::memory_order_relaxed); }
    void set_identifier(uint32_t identifier) { _identifier.store(identifier, std::memory_order_relaxed); }

    // Only the first of the key-path components is read. "enabled" reads the enabled flag as
    // one float 1 or 0. Otherwise the parameter must be a Vector of at most capacity floats,
    // which are copied. Gives the number of floats written, 0 when none.
    uint32_t get_values(const uint32_t *components, float *out, uint32_t capacity) const;
    // With exactly one float and "enabled": sets the enabled flag when the float is above 0.5,
    // else clears it. Otherwise replaces the parameter's value by a Vector of the floats; a key
    // the filter lacks changes nothing. Only for private copies.
    void set_values(const uint32_t *components, uint32_t count, const float *values);

    // Parameters read as values: the first key equal to the atom, holding a Vector of enough
    // floats, else the default (opaque white, the caller's default, (0, 0)). The colour is packed
    // as it stands, without premultiplying.
    uint32_t color_value(TNAtom key) const;
    float float_value(TNAtom key, float default_value) const;
    void point_value(TNAtom key, float out[2]) const;

    // The compositing class of the type, for the bounds pass: 1 "clear"; 2 "copy", "destAtop",
    // "sourceOut"; 3 "destOut", "sourceAtop"; 4 "destOver", "plusL", "sourceOver", "xor";
    // 5 "destIn", "multiply", "sourceIn"; 0 any other type.
    int compositing_kind() const;

    // The process-wide table from filter type to implementation record, guarded by its own spin
    // lock: made on first need (by the first filter constructed) with the renderer's built-in
    // records, never freed.
    static void init_implementations();
    // The record registered for the type, or null.
    static const FilterImplementation *find_implementation(TNAtom type);

    uint32_t type() const override { return type_number; }
    void visit(VisitCallback callback, void *context) override;
    void show(int level, uint32_t flags) override;

private:
    // The vector of the first key equal to the atom when it has at least count floats.
    const float *vector_values(TNAtom key, uint32_t count) const;
    int find_key(TNAtom key) const;

    std::atomic<uint32_t> _identifier;
    TNAtom _type;
    OBStringRef _name;
    uint32_t _count;
    TNAtom *_keys;
    Object **_values;
    const FilterImplementation *_implementation;
};

} // namespace Render
} // namespace TN

#endif
