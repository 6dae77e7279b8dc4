/*
 * Turns plain C strings, float arrays and type indices into calls on the object library, and reads
 * vectors back out. The functions that take a name build a temporary string with string_from, use
 * it for one call and release it before returning. The two readers compare the type ID before
 * casting, so they accept null or an object of another type.
 */
#include "markup/markup-objects.h"

#include "markup/markup-type.h"
#include "objects/vector-object.h"

#include <Obrion/OBString.h>
#include <Orelith/TNXObject.h>

#include <cstring>

namespace TNML {

namespace markup_objects {

OBStringRef string_from(const char *text)
{
    return OBStringCreateWithCString(nullptr, text, kOBStringEncodingUTF8);
}

} // namespace markup_objects

using namespace markup_objects;

OBTypeID vector_type_id() { return TNXVectorGetTypeID(); }
OBTypeID animation_type_id() { return TNXAnimationGetTypeID(); }
OBTypeID filter_type_id() { return TNXFilterGetTypeID(); }
OBTypeID timing_function_type_id() { return TNXTimingFunctionGetTypeID(); }
OBTypeID value_function_type_id() { return TNXValueFunctionGetTypeID(); }

void vector_copy_values(OBTypeRef vector, uint32_t count, float *values)
{
    // Zeroing first covers both the early return and a short vector: a 2-float vector read with
    // count 4 gives its two floats, then 0, 0.
    memset(values, 0, sizeof(float) * count);
    if (!vector || OBGetTypeID(vector) != vector_type_id())
        return;
    const auto *v = static_cast<const TNXVector *>(vector);
    memcpy(values, v->values, sizeof(float) * (v->count < count ? v->count : count));
}

uint32_t vector_count(OBTypeRef vector)
{
    if (!vector || OBGetTypeID(vector) != vector_type_id())
        return 0;
    return static_cast<const TNXVector *>(vector)->count;
}



OBTypeRef make_vector(const float *values, uint32_t count)
{
    return TNXVectorCreate(count, values);
}

OBTypeRef make_timing_function(const float p[4])
{
    return TNXTimingFunctionCreate(p[0], p[1], p[2], p[3]);
}

OBTypeRef timing_function_named(const char *name)
{
    OBStringRef string = string_from(name);
    // The temporary string is released below, but the function found is passed on without a
    // retain, so a caller that keeps it must retain it.
    OBTypeRef function = string ? TNXTimingFunctionGetFunctionWithName(string) : nullptr;
    if (string)
        OBRelease(string);
    return function;
}

OBTypeRef value_function_named(const char *name)
{
    OBStringRef string = string_from(name);
    OBTypeRef function = string ? TNXValueFunctionGetFunctionWithName(string) : nullptr;
    if (string)
        OBRelease(string);
    return function;
}

OBTypeRef make_filter(const char *type_name)
{
    OBStringRef string = string_from(type_name);
    OBTypeRef filter = string ? TNXFilterCreate(string) : nullptr;
    if (string)
        OBRelease(string);
    return filter;
}

void filter_set_value(OBTypeRef filter, TNAtom key, OBTypeRef value)
{
    TNXFilterSetValue(static_cast<TNXFilterRef>(const_cast<void *>(filter)), TNAtomGetString(key), value);
}

OBTypeRef make_animation(uint32_t type_index)
{
    const OBStringRef classes[] = {kTNXBasicAnimation, kTNXKeyframeAnimation, kTNXTransition, kTNXAnimationGroup};
    // Relies on the four animation type indices being consecutive and in the order of the array
    // above. The subtraction is unsigned, so an index below kTypeBasicAnimation wraps to a huge
    // number and fails the same i < 4 test as one that is too high.
    uint32_t i = type_index - kTypeBasicAnimation;
    return i < 4 ? TNXAnimationCreate(classes[i]) : nullptr;
}


} // namespace TNML
