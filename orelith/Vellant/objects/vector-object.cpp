#include "objects/vector-object.h"

#include "objects/interface-class.h"
#include "x-truncate.h"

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
    for (uint32_t i = 0; i < vector->count; ++i)
        h = h * 33.0f + vector->values[i];
    return OBHashCode(x_truncate_i32(h));
}

const OBRuntimeClassRecord kVectorClassRecord = {
    0, "TNXVector", nullptr, nullptr, nullptr, vectors_equal, hash_vector,
    interface_copy_formatting_description, interface_copy_description,
};

} // namespace TN
