/*
 * Supplies the default behaviour of a markup value type and the process-wide table through which
 * types are found by index or by name. The first look-up from any thread builds the table, asking
 * the makers in turn for each index, and later look-ups just read it. The defaults lean on one
 * another: a plain-number value is made into an object and handed to set_property, which does no
 * more than warn unless a type overrides it.
 */
#include "markup/markup-type.h"

#include "markup/markup-objects.h"

#include "x-hash.h"

#include <Obrion/OBNumber.h>

#include <atomic>
#include <mutex>

namespace TNML {

Type::~Type() = default;

void Type::begin_element(Context &, ElementFrame &) {}

void Type::end_element(Context &, ElementFrame &, char *, size_t) {}

Type *Type::property_type(Context &, OBTypeRef, TNAtom)
{
    return nullptr;
}

void Type::set_property(Context &context, OBTypeRef, TNAtom, OBTypeRef)
{
    context.report_warning("Type `%s' has no property setter", _name);
}

void Type::set_frame_property(Context &context, ElementFrame &object, TNAtom key, OBTypeRef value)
{
    if (object.value)
        set_property(context, object.value, key, value);
}

void Type::set_property_value(Context &context, OBTypeRef object, TNAtom key, const PropertyValue &value)
{
    // make_object gives this method a reference of its own, which is dropped once the setter has
    // run. A null value still reaches set_property.
    OBTypeRef made = value.make_object();
    set_property(context, object, key, made);
    if (made)
        OBRelease(made);
}

bool Type::read_text_value(Context &, char *, size_t, PropertyValue &)
{
    return false;
}

OBTypeRef Type::make_from_text(Context &, char *, size_t, bool &made)
{
    made = false;
    return nullptr;
}

OBTypeRef PropertyValue::make_object() const
{
    switch (kind) {
    case kBoolean: return OBRetain(flag ? kOBBooleanTrue : kOBBooleanFalse);
    case kInteger: return OBNumberCreate(nullptr, kOBNumberSInt32Type, &integer);
    case kReal: return OBNumberCreate(nullptr, kOBNumberFloat64Type, &real);
    case kVector: return make_vector(floats, count);
    // Leaves the switch because a held object may be null and needs the check below before it is
    // retained.
    case kObject: break;
    }
    return object ? OBRetain(object) : nullptr;
}

namespace markup_type {

struct Registry {
    Type *types[kTypeCount];
    x_hash_table *by_name;
};

Registry registry;
std::once_flag registry_once;
// Set once the registry is complete: property look-ups ask for types per attribute, and after the
// first build a load of this flag is all they need (call_once goes through thread-local storage).
std::atomic<bool> registry_built{false};

Type *make_type(uint32_t index)
{
    // The first maker that answers for an index wins; the last one's answer is taken even when it
    // is null.
    if (Type *type = make_scalar_type(index))
        return type;
    if (Type *type = make_graphics_type(index))
        return type;
    return make_object_type(index);
}

// Built once for the process; never freed.
void build_registry()
{
    registry.by_name = x_hash_table_create(x_string_hash, x_string_compare, nullptr);
    for (uint32_t i = 0; i < kTypeCount; ++i) {
        Type *type = make_type(i);
        registry.types[i] = type;
        if (type && registry.by_name)
            x_hash_table_set(registry.by_name, const_cast<char *>(type->name()), type, false);
    }
    // A second name for the string type: both keys lead to the same Type instance.
    if (registry.by_name && registry.types[kTypeString])
        x_hash_table_set(registry.by_name, const_cast<char *>("TBString"), registry.types[kTypeString], false);
    // The release store pairs with the acquire load in ensure_registry, so a thread that reads
    // true also sees the filled table.
    registry_built.store(true, std::memory_order_release);
}

void ensure_registry()
{
    if (!registry_built.load(std::memory_order_acquire))
        std::call_once(registry_once, [] { build_registry(); });
}

} // namespace markup_type

Type *type_at_index(uint32_t index)
{
    markup_type::ensure_registry();
    return index < kTypeCount ? markup_type::registry.types[index] : nullptr;
}

Type *type_named(const char *name)
{
    markup_type::ensure_registry();
    if (!name || !markup_type::registry.by_name)
        return nullptr;
    return static_cast<Type *>(x_hash_table_lookup(markup_type::registry.by_name, name));
}

} // namespace TNML
