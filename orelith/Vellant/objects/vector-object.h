#ifndef ORELITH_OBJECTS_VECTOR_OBJECT_H
#define ORELITH_OBJECTS_VECTOR_OBJECT_H

#include <Orelith/TNXObject.h>

#include <cstddef>
#include <cstdint>

// An immutable vector of floats: points, sizes, rectangles and other numeric tuples. The record
// is allocated with room for exactly count floats.
struct TNXVector {
    OBRuntimeBase base;
    uint32_t count;
    float values[1];   // count floats

    static size_t record_size(uint32_t count) { return offsetof(TNXVector, values) + size_t(count) * sizeof(float); }
};

namespace TN {

// Equal when the counts are and all floats are equal (a NaN never is).
bool vectors_equal(OBTypeRef a, OBTypeRef b);
// h = h x 33 + v over the floats in float arithmetic from 0, truncated toward zero.
OBHashCode hash_vector(OBTypeRef object);

} // namespace TN

#endif
