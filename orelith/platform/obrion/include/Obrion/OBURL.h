#ifndef OBRION_OBURL_H
#define OBRION_OBURL_H

/* URLs. A URL made relative to a base is resolved at creation (RFC 3986) and keeps only the
 * absolute result; two URLs are equal when their texts are. Resources are read from "file:"
 * URLs only. */

#include <Obrion/OBBase.h>
#include <Obrion/OBData.h>
#include <Obrion/OBString.h>

OB_EXTERN_C_BEGIN

typedef const struct __OBURL* OBURLRef;

/* Error codes of OBURLCreateDataAndPropertiesFromResource. */
enum
{
    kOBURLUnknownError = -10,
    kOBURLUnknownSchemeError = -11,
    kOBURLResourceNotFoundError = -12,
    kOBURLResourceAccessViolationError = -13,
    kOBURLImproperArgumentsError = -15
};

OB_EXPORT OBTypeID OBURLGetTypeID(void);
/* The URL text of length bytes in encoding, resolved against baseURL when it is relative and a
 * base is given; null for empty or malformed text (control characters, bad encoding). */
OB_EXPORT OBURLRef OBURLCreateWithBytes(OBAllocatorRef allocator, const uint8_t* bytes, OBIndex length, OBStringEncoding encoding, OBURLRef baseURL);
/* The URL without its last path component, query and fragment: "file:///a/b/c.x" gives
 * "file:///a/b/", "file:///a/b/" gives "file:///a/"; the root stays the root. */
OB_EXPORT OBURLRef OBURLCreateCopyDeletingLastPathComponent(OBAllocatorRef allocator, OBURLRef url);
/* The URL's text (not retained). */
OB_EXPORT OBStringRef OBURLGetString(OBURLRef url);
/* Reads the whole resource into *resourceData (when asked). Properties are not supported:
 * *properties, when asked, is set to null. On failure gives false with the code in *errorCode
 * (kOBURLUnknownError when memory is short). */
OB_EXPORT bool OBURLCreateDataAndPropertiesFromResource(OBAllocatorRef allocator, OBURLRef url, OBDataRef* resourceData,
    OBDictionaryRef* properties, OBArrayRef desiredProperties, int32_t* errorCode);

OB_EXTERN_C_END

#endif
