#ifndef OBRION_OBARRAY_H
#define OBRION_OBARRAY_H

/* Ordered arrays of pointer values. Without callbacks an array neither retains its values nor
 * compares them other than by identity; with kOBTypeArrayCallBacks it retains them with
 * OBRetain, releases them with OBRelease and compares them with OBEqual. */

#include <Obrion/OBBase.h>

OB_EXTERN_C_BEGIN

typedef const void* (*OBArrayRetainCallBack)(OBAllocatorRef allocator, const void* value);
typedef void (*OBArrayReleaseCallBack)(OBAllocatorRef allocator, const void* value);
typedef OBStringRef (*OBArrayCopyDescriptionCallBack)(const void* value);
typedef bool (*OBArrayEqualCallBack)(const void* a, const void* b);

typedef struct OBArrayCallBacks
{
    OBIndex version;   /* 0 */
    OBArrayRetainCallBack retain;
    OBArrayReleaseCallBack release;
    OBArrayCopyDescriptionCallBack copyDescription;
    OBArrayEqualCallBack equal;
} OBArrayCallBacks;

OB_EXTERN const OBArrayCallBacks kOBTypeArrayCallBacks;

OB_EXPORT OBTypeID OBArrayGetTypeID(void);
OB_EXPORT OBArrayRef OBArrayCreate(OBAllocatorRef allocator, const void** values, OBIndex numValues, const OBArrayCallBacks* callBacks);
/* capacity is a hint. */
OB_EXPORT OBMutableArrayRef OBArrayCreateMutable(OBAllocatorRef allocator, OBIndex capacity, const OBArrayCallBacks* callBacks);
/* An immutable copy with the same callbacks. */
OB_EXPORT OBArrayRef OBArrayCreateCopy(OBAllocatorRef allocator, OBArrayRef array);

OB_EXPORT OBIndex OBArrayGetCount(OBArrayRef array);
/* Null for an index outside the array. */
OB_EXPORT const void* OBArrayGetValueAtIndex(OBArrayRef array, OBIndex index);
/* Copies the values of range (which must lie inside the array) into values. */
OB_EXPORT void OBArrayGetValues(OBArrayRef array, OBRange range, const void** values);
OB_EXPORT OBIndex OBArrayGetFirstIndexOfValue(OBArrayRef array, OBRange range, const void* value);

/* Changes; they do nothing on an immutable array, with an index outside the array or when memory
 * is short. */
OB_EXPORT void OBArrayAppendValue(OBMutableArrayRef array, const void* value);
OB_EXPORT void OBArrayInsertValueAtIndex(OBMutableArrayRef array, OBIndex index, const void* value);
OB_EXPORT void OBArrayRemoveValueAtIndex(OBMutableArrayRef array, OBIndex index);
/* Replaces the values of range by newCount new values (an empty range inserts). */
OB_EXPORT void OBArrayReplaceValues(OBMutableArrayRef array, OBRange range, const void** newValues, OBIndex newCount);

OB_EXTERN_C_END

#endif
