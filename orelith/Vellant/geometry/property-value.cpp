/*
 * Turns a borrowed value into one the caller owns, picking between a copy and a retain by the
 * value's runtime type ID. Either way the caller has a reference to release.
 */
#include "geometry/property-value.h"

#include <Obrion/OBArray.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBString.h>

namespace {

struct CopiedTypes {
    OBTypeID string, array, dictionary;
};

const CopiedTypes &copied_types()
{
    // The IDs are fetched on the first call and kept for later ones.
    static const CopiedTypes types = {OBStringGetTypeID(), OBArrayGetTypeID(), OBDictionaryGetTypeID()};
    return types;
}

} // namespace

OBTypeRef TN::copy_property_value(OBTypeRef value)
{
    // Null leaves before its type is asked for.
    if (!value)
        return nullptr;
    const CopiedTypes &types = copied_types();
    const OBTypeID type = OBGetTypeID(value);
    if (type == types.string)
        return OBStringCreateCopy(kOBAllocatorDefault, static_cast<OBStringRef>(value));
    if (type == types.array)
        return OBArrayCreateCopy(kOBAllocatorDefault, static_cast<OBArrayRef>(value));
    if (type == types.dictionary)
        return OBDictionaryCreateCopy(kOBAllocatorDefault, static_cast<OBDictionaryRef>(value));
    // Numbers, booleans and every other object are immutable or shared by design: retained.
    return OBRetain(value);
}
