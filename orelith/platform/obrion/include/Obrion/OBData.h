#ifndef OBRION_OBDATA_H
#define OBRION_OBDATA_H

/* Immutable blocks of bytes. */

#include <Obrion/OBBase.h>

OB_EXTERN_C_BEGIN

typedef const struct __OBData* OBDataRef;

OB_EXPORT OBTypeID OBDataGetTypeID(void);
/* A copy of length bytes (bytes may be null when length is 0). */
OB_EXPORT OBDataRef OBDataCreate(OBAllocatorRef allocator, const uint8_t* bytes, OBIndex length);
OB_EXPORT const uint8_t* OBDataGetBytePtr(OBDataRef data);
OB_EXPORT OBIndex OBDataGetLength(OBDataRef data);

OB_EXTERN_C_END

#endif
