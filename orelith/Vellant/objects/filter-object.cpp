/*
 * Keeps an image filter as a type atom, a name, an enabled flag and an attribute list of
 * parameters, and turns it into a render filter on demand. The render object is built the first
 * time a copy is asked for and stored in the filter; later calls hand out further references to
 * the same one. The name, enabled and value setters end by dropping the stored object, so the next
 * copy is built from the current fields. The type is set at creation, and a filter without one has
 * no render counterpart.
 */
#include "objects/filter-object.h"

#include "objects/interface-class.h"
#include "geometry/property-value.h"
#include "render/model/filter.h"
#include "render/model/object.h"

#include <Orelith/TNAtom.h>
#include <Orelith/TNXConversion.h>
#include <Orelith/TNXFilter.h>
#include <Obrion/OBString.h>

#include <cstdlib>

namespace {

// Only the cache's own reference to the render filter goes here; copies handed out earlier live on
// through their holders' references.
void finalize_filter(OBTypeRef object)
{
    const auto *filter = static_cast<const TNXFilter *>(object);
    OBRelease(filter->name);
    TNAttributeListFree(filter->attributes);
    if (filter->render_filter)
        TN::Render::Object::unref(filter->render_filter);
}

} // namespace

namespace TN {

const OBRuntimeClassRecord kFilterClassRecord = {
    0, "TNXFilter", nullptr, nullptr, finalize_filter, nullptr, nullptr,
    interface_copy_formatting_description, interface_copy_description,
};

} // namespace TN

void *TNXFilterGetUserData(TNXFilterRef filter)
{
    return filter ? filter->user_data : nullptr;
}

void TNXFilterSetUserData(TNXFilterRef filter, void *userData)
{
    if (filter)
        filter->user_data = userData;
}

using namespace TN;

namespace {

// The field is emptied before the unref, so it never points at an object that may already be gone.
// Holders of earlier copies keep the old object.
void filter_drop_render_filter(TNXFilterRef filter)
{
    if (Render::Object *cached = filter->render_filter) {
        filter->render_filter = nullptr;
        Render::Object::unref(cached);
    }
}

// Keys and converted values of a filter's object entries, gathered newest first.
struct FilterParameters {
    TNAtom *keys;
    Render::Object **values;
    uint32_t count;
};

// Entries outside the object types, and objects that give no render value, are skipped, so count
// can end below the number of entries in the list. The caller sizes the arrays for the whole list
// beforehand.
void filter_gather_parameter(TNAtom atom, const void *value, TNAttributeType type, void *context)
{
    if (type < kTNAttributePlainPointer || type > kTNAttributeCopiedObject)
        return;
    auto *parameters = static_cast<FilterParameters *>(context);
    void *render = TNXCopyRenderValue(*static_cast<const OBTypeRef *>(value));
    if (!render)
        return;
    parameters->keys[parameters->count] = atom;
    parameters->values[parameters->count] = static_cast<Render::Object *>(render);
    ++parameters->count;
}

void filter_count_entry(TNAtom, const void *, TNAttributeType, void *context)
{
    ++*static_cast<uint32_t *>(context);
}

} // namespace

namespace TN {

Render::Object *filter_copy_render_filter(const TNXFilter *source)
{
    TNXFilter *filter = const_cast<TNXFilter *>(source);
    if (!filter || filter->filter_type == 0)
        return nullptr;
    if (filter->render_filter)
        return Render::Object::ref(filter->render_filter);
    // A parameter whose value could not be converted for want of memory gives no filter, rather
    // than a filter kept without it.
    const X::Refusals refusals;
    // Counts entries of every type, which is an upper limit for what the gathering stores, so one
    // slot per entry is enough.
    uint32_t entries = 0;
    TNAttributeListApply(filter->attributes, filter_count_entry, &entries);
    // Scratch for keys and values: on the stack while small, else from the heap.
    constexpr size_t kStackEntries = 4100 / (sizeof(TNAtom) + sizeof(Render::Object *));
    // With 4-byte atoms and 8-byte pointers, for example, 4100 / 12 gives 341 entries, and a list
    // of 342 would move both arrays to the heap.
    TNAtom stack_keys[kStackEntries];
    Render::Object *stack_values[kStackEntries];
    FilterParameters parameters = {stack_keys, stack_values, 0};
    if (entries > kStackEntries) {
        parameters.keys = static_cast<TNAtom *>(std::malloc(entries * sizeof(TNAtom)));
        parameters.values = static_cast<Render::Object **>(std::malloc(entries * sizeof(Render::Object *)));
        // One of the two may have been allocated, and free accepts null for the other. No value
        // has been converted yet, so nothing else has to be given up.
        if (!parameters.keys || !parameters.values) {
            std::free(parameters.keys);
            std::free(parameters.values);
            return nullptr;
        }
    }
    TNAttributeListApply(filter->attributes, filter_gather_parameter, &parameters);
    // A name can be any object, but only a string is passed on to the render filter.
    OBStringRef name = filter->name && OBGetTypeID(filter->name) == OBStringGetTypeID()
                           ? static_cast<OBStringRef>(filter->name)
                           : nullptr;
    auto *render = Render::whole_or_null(new Render::Filter(filter->filter_type, name, parameters.count,
                                                            parameters.keys, parameters.values, false),
                                         refusals);
    // Both arrays move to the heap together, so testing the keys decides for the values too.
    if (parameters.keys != stack_keys) {
        std::free(parameters.keys);
        std::free(parameters.values);
    }
    // A failure leaves the cache empty, so the next call tries again.
    if (!render)
        return nullptr;
    if (filter->flags & kFilterEnabled)
        Render::Object::set_flags(render, Render::Filter::kFilterEnabled);
    // The reference from creation stays with the cache; the caller gets a second one.
    filter->render_filter = render;
    return Render::Object::ref(render);
}

} // namespace TN

TNXFilterRef TNXFilterCreate(OBStringRef type)
{
    auto *filter = interface_create<TNXFilter>(InterfaceClass::Filter);
    if (!filter)
        return nullptr;
    // Without a type the atom is 0, which the copy function answers with null.
    filter->filter_type = type ? TNInternAtom(type, true) : 0;
    filter->flags = kFilterEnabled;
    return filter;
}

OBStringRef TNXFilterGetType(TNXFilterRef filter)
{
    return filter && filter->filter_type ? TNAtomGetString(filter->filter_type) : nullptr;
}

OBTypeRef TNXFilterGetName(TNXFilterRef filter)
{
    return filter ? filter->name : nullptr;
}

void TNXFilterSetName(TNXFilterRef filter, OBTypeRef name)
{
    if (!filter)
        return;
    // The copy is made before the old name goes: the name given may be the one held.
    OBTypeRef copy = name ? copy_property_value(name) : nullptr;
    OBTypeRef old = filter->name;
    filter->name = copy;
    if (old)
        OBRelease(old);
    filter_drop_render_filter(filter);
}

bool TNXFilterIsEnabled(TNXFilterRef filter)
{
    return filter && (filter->flags & kFilterEnabled);
}

void TNXFilterSetEnabled(TNXFilterRef filter, bool enabled)
{
    if (!filter)
        return;
    filter->flags = enabled ? filter->flags | kFilterEnabled : filter->flags & ~kFilterEnabled;
    filter_drop_render_filter(filter);
}

OBTypeRef TNXilterGetValue(TNXFilterRef filter, OBStringRef key)
{
    if (!filter || !key)
        return nullptr;
    // Looks the atom up without creating it: a key that was never interned cannot be in the list.
    const TNAtom atom = TNInternAtom(key, false);
    if (!atom)
        return nullptr;
    OBTypeRef value;
    return TNAttributeListGet(atom, kTNAttributeObject, filter->attributes, &value) ? value : nullptr;
}

void TNXFilterSetValue(TNXFilterRef filter, OBStringRef key, OBTypeRef value)
{
    if (!filter || !key)
        return;
    const TNAtom atom = TNInternAtom(key, true);
    if (!atom)
        return;
    // Setting an entry may give back a different list, so the result has to replace the field.
    filter->attributes = TNAttributeListSet(filter->attributes, atom, kTNAttributeObject, &value);
    filter_drop_render_filter(filter);
}

void *TNXFilterCopyRenderFilter(TNXFilterRef filter)
{
    return filter_copy_render_filter(filter);
}
