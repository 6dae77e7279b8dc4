#ifndef OBRION_OBERROR_H
#define OBRION_OBERROR_H

/* Error objects: a domain string, a code and a dictionary of user information. */

#include <Obrion/OBBase.h>

OB_EXTERN_C_BEGIN

typedef const struct __OBError* OBErrorRef;

OB_EXPORT OBTypeID OBErrorGetTypeID(void);
/* Null without a domain. The user information is copied (null: an empty dictionary). */
OB_EXPORT OBErrorRef OBErrorCreate(OBAllocatorRef allocator, OBStringRef domain, OBIndex code, OBDictionaryRef userInfo);
OB_EXPORT OBStringRef OBErrorGetDomain(OBErrorRef error);
OB_EXPORT OBIndex OBErrorGetCode(OBErrorRef error);
/* The user information, retained. */
OB_EXPORT OBDictionaryRef OBErrorCopyUserInfo(OBErrorRef error);

OB_EXTERN_C_END

#endif
