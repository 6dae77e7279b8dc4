/*
 * Builds immutable float vectors and supplies the equality, hash and description hooks that the
 * class record hands to the object runtime. TNXVectorCreate is where records get their count and
 * floats, and TNXVectorCreateRect goes through it. Readers accept a null vector and answer with
 * zeros, so callers need no check of their own. Rectangles are stored as two corners, and
 * TNXVectorGetRect turns them back into origin and size.
 */
#include "objects/vector-object.h"

#include "objects/interface-class.h"
#include "x-truncate.h"

#include <Orelith/TNXFilter.h>

#include <cstdint>
#include <cstring>

namespace TN {

bool vectors_equal(OBTypeRef a, OBTypeRef b)
{
    const auto *u = static_cast<const TNXVector *>(a);
    const auto *v = static_cast<const TNXVector *>(b);
    if (u->count != v->count)
        return false;
    for (uint32_t i = 0; i < u->count; ++i)
        if (!(u->values[i] == v->values[i]))
            return false;
    return true;
}

OBHashCode hash_vector(OBTypeRef object)
{
    const auto *vector = static_cast<const TNXVector *>(object);
    float h = 0;
    // {1, 2} gives 1, then 1 x 33 + 2 = 35.
    for (uint32_t i = 0; i < vector->count; ++i)
        h = h * 33.0f + vector->values[i];
    return OBHashCode(x_truncate_i32(h));
}

const OBRuntimeClassRecord kVectorClassRecord = {
    0, "TNXVector", nullptr, nullptr, nullptr, vectors_equal, hash_vector,
    interface_copy_formatting_description, interface_copy_description,
};

} // namespace TN

using namespace TN;

TNXVectorRef TNXVectorCreate(uint32_t count, const float *values)
{
    if (count && !values)
        return nullptr;
    // The record's size in 64 bits: a count near 2^32 must not wrap into a small block.
    const uint64_t size = uint64_t(offsetof(TNXVector, values)) + uint64_t(count) * sizeof(float);
    if (size > uint64_t(SIZE_MAX / 2) || size > uint64_t(INT32_MAX))
        return nullptr;
    // With count 0 the computed size stops short of the declared one-float array, so the record is
    // raised to the full struct size.
    const size_t record = size < sizeof(TNXVector) ? sizeof(TNXVector) : size_t(size);
    auto *vector = static_cast<TNXVector *>(interface_create(InterfaceClass::Vector, record));
    if (!vector)
        return nullptr;
    vector->count = count;
    if (count)
        std::memcpy(vector->values, values, size_t(count) * sizeof(float));
    return vector;
}

TNXVectorRef TNXVectorCreateRect(DRRect rect)
{
    // Origin (10, 20) with size (30, 40) is stored as 10, 20, 40, 60.
    const float values[4] = {rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width,
                             rect.origin.y + rect.size.height};
    return TNXVectorCreate(4, values);
}

uint32_t TNXVectorGetCount(TNXVectorRef vector)
{
    return vector ? vector->count : 0;
}

float TNXVectorGetValue(TNXVectorRef vector, uint32_t index)
{
    return vector && index < vector->count ? vector->values[index] : 0.0f;
}

void TNXVectorCopyValues(TNXVectorRef vector, uint32_t count, float *values)
{
    if (!values)
        return;
    // Only n floats come from the vector and the rest of the output is zeroed, so TNXVectorGetRect
    // never reads unset values from a null or short vector.
    const uint32_t n = vector ? (count < vector->count ? count : vector->count) : 0;
    for (uint32_t i = 0; i < count; ++i)
        values[i] = i < n ? vector->values[i] : 0.0f;
}

DRRect TNXVectorGetRect(TNXVectorRef vector)
{
    float v[4];
    TNXVectorCopyValues(vector, 4, v);
    return DRRect{{v[0], v[1]}, {v[2] - v[0], v[3] - v[1]}};
}
