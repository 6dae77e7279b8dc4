// The two booleans and the null object: constants that are never freed.

#include "ob-internal.h"

struct __OBBoolean
{
    OBRuntimeBase base;
    bool value;
};

struct __OBNull
{
    OBRuntimeBase base;
};

namespace
{

const __OBBoolean gTrue{{nullptr, OB::kBooleanType, OB::kImmortal}, true};
const __OBBoolean gFalse{{nullptr, OB::kBooleanType, OB::kImmortal}, false};
const __OBNull gNull{{nullptr, OB::kNullType, OB::kImmortal}};

OBHashCode boolean_hash(OBTypeRef object)
{
    return static_cast<const __OBBoolean*>(object)->value ? 1 : 0;
}

OBStringRef boolean_description(OBTypeRef object)
{
    // Constant strings need no reference of their own.
    return static_cast<const __OBBoolean*>(object)->value ? OBSTR("true") : OBSTR("false");
}

OBStringRef null_description(OBTypeRef)
{
    return OBSTR("null");
}

} // namespace

namespace OB
{

// Each boolean and the null object exist once, so identity is their equality.
const OBRuntimeClassRecord kBooleanClass = {0, "OBBoolean", nullptr, nullptr, nullptr, nullptr, boolean_hash, nullptr, boolean_description};
const OBRuntimeClassRecord kNullClass = {0, "OBNull", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, null_description};

} // namespace OB

const OBBooleanRef kOBBooleanTrue = &gTrue;
const OBBooleanRef kOBBooleanFalse = &gFalse;
const OBNullRef kOBNull = &gNull;

extern "C" {

OBTypeID OBBooleanGetTypeID(void)
{
    return OB::kBooleanType;
}

bool OBBooleanGetValue(OBBooleanRef boolean)
{
    return OB::is_a(boolean, OB::kBooleanType) && boolean->value;
}

OBTypeID OBNullGetTypeID(void)
{
    return OB::kNullType;
}

} // extern "C"
