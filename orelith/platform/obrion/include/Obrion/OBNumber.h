#ifndef OBRION_OBNUMBER_H
#define OBRION_OBNUMBER_H

/* Numbers, the two booleans and the null object. */

#include <Obrion/OBBase.h>

OB_EXTERN_C_BEGIN

typedef const struct __OBNumber* OBNumberRef;
typedef const struct __OBBoolean* OBBooleanRef;
typedef const struct __OBNull* OBNullRef;

typedef int32_t OBNumberType;
enum
{
    kOBNumberSInt8Type = 1,
    kOBNumberSInt16Type = 2,
    kOBNumberSInt32Type = 3,
    kOBNumberSInt64Type = 4,
    kOBNumberFloat32Type = 5,
    kOBNumberFloat64Type = 6,
    kOBNumberCharType = 7,
    kOBNumberShortType = 8,
    kOBNumberIntType = 9,
    kOBNumberLongType = 10,
    kOBNumberLongLongType = 11,
    kOBNumberFloatType = 12,
    kOBNumberDoubleType = 13,
    kOBNumberOBIndexType = 14
};

OB_EXPORT OBTypeID OBNumberGetTypeID(void);
OB_EXPORT OBNumberRef OBNumberCreate(OBAllocatorRef allocator, OBNumberType type, const void* valuePtr);
/* Stores the number converted to type (integers saturate; NaN gives 0); true when exact. A
 * boolean reads as the number 1 or 0. */
OB_EXPORT bool OBNumberGetValue(OBNumberRef number, OBNumberType type, void* valuePtr);

OB_EXPORT OBTypeID OBBooleanGetTypeID(void);
OB_EXPORT bool OBBooleanGetValue(OBBooleanRef boolean);
OB_EXTERN const OBBooleanRef kOBBooleanTrue;
OB_EXTERN const OBBooleanRef kOBBooleanFalse;

OB_EXPORT OBTypeID OBNullGetTypeID(void);
OB_EXTERN const OBNullRef kOBNull;

OB_EXTERN_C_END

#endif
