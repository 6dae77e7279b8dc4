// Error objects: domain, code and an immutable dictionary of user information.

#include "ob-internal.h"

namespace
{

// Ties a domain string, a code and a user information dictionary together in one object.
// OBErrorCreate copies the string and the dictionary, or makes an empty dictionary when none is
// given, and the body owns both until error_finalize releases them. Equality compares all three
// fields. The accessors answer null or 0 for an object of another type.
struct ErrorBody
{
    OBStringRef domain;         // retained
    OBIndex code;
    OBDictionaryRef userInfo;   // retained, never null
};

ErrorBody* body(OBTypeRef error)
{
    return OB::body_of<ErrorBody>(error);
}

bool is_error(OBTypeRef object)
{
    return OB::is_a(object, OB::kErrorType);
}

// The body is a plain struct without a destructor to run, so giving back its two references is
// enough.
void error_finalize(OBTypeRef object)
{
    OBRelease(body(object)->domain);
    OBRelease(body(object)->userInfo);
}

bool error_equal(OBTypeRef a, OBTypeRef b)
{
    return body(a)->code == body(b)->code && OBEqual(body(a)->domain, body(b)->domain) &&
           OBEqual(body(a)->userInfo, body(b)->userInfo);
}

// The user information is left out; errors that are equal still agree in code and domain, and so
// in hash.
OBHashCode error_hash(OBTypeRef object)
{
    return static_cast<OBHashCode>(body(object)->code) ^ OBHash(body(object)->domain);
}

OBStringRef error_description(OBTypeRef object)
{
    ErrorBody* b = body(object);
    return OBStringCreateWithFormat(nullptr, nullptr, OBSTR("Error Domain=%@ Code=%ld UserInfo=%@"), b->domain,
        static_cast<long>(b->code), b->userInfo);
}

} // namespace

namespace OB
{

const OBRuntimeClassRecord kErrorClass = {0, "OBError", nullptr, nullptr, error_finalize, error_equal, error_hash, nullptr, error_description};

} // namespace OB

extern "C" {

OBTypeID OBErrorGetTypeID(void)
{
    return OB::kErrorType;
}

OBErrorRef OBErrorCreate(OBAllocatorRef allocator, OBStringRef domain, OBIndex code, OBDictionaryRef userInfo)
{
    if (OBGetTypeID(domain) != OB::kStringType || (userInfo && OBGetTypeID(userInfo) != OB::kDictionaryType))
        return nullptr;
    OBStringRef domainCopy = OBStringCreateCopy(allocator, domain);
    OBDictionaryRef infoCopy = userInfo ? OBDictionaryCreateCopy(allocator, userInfo) : OB::create_empty_dictionary(allocator);
    // The instance is made last, so that once it exists its body is filled without a further step
    // that can fail.
    OBTypeRef object = domainCopy && infoCopy ? _OBRuntimeCreateInstance(allocator, OB::kErrorType, sizeof(ErrorBody)) : nullptr;
    if (!object)
    {
        OBRelease(domainCopy);
        OBRelease(infoCopy);
        return nullptr;
    }
    *body(object) = ErrorBody{domainCopy, code, infoCopy};
    return static_cast<OBErrorRef>(object);
}

OBStringRef OBErrorGetDomain(OBErrorRef error)
{
    return is_error(error) ? body(error)->domain : nullptr;
}

OBIndex OBErrorGetCode(OBErrorRef error)
{
    return is_error(error) ? body(error)->code : 0;
}

// The caller gets a reference of its own to release, unlike the string from OBErrorGetDomain,
// which belongs to the error.
OBDictionaryRef OBErrorCopyUserInfo(OBErrorRef error)
{
    return is_error(error) ? static_cast<OBDictionaryRef>(OBRetain(body(error)->userInfo)) : nullptr;
}

} // extern "C"
