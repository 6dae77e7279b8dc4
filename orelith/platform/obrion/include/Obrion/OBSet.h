#ifndef OBRION_OBSET_H
#define OBRION_OBSET_H

/* Hashed sets of pointer values: a value equal to one already present is not added again.
 * kOBTypeSetCallBacks retain, release, compare and hash with the generic calls; without
 * callbacks values are plain pointers. */

#include <Obrion/OBBase.h>

OB_EXTERN_C_BEGIN

typedef const struct __OBSet* OBSetRef;
typedef struct __OBSet* OBMutableSetRef;

typedef const void* (*OBSetRetainCallBack)(OBAllocatorRef allocator, const void* value);
typedef void (*OBSetReleaseCallBack)(OBAllocatorRef allocator, const void* value);
typedef OBStringRef (*OBSetCopyDescriptionCallBack)(const void* value);
typedef bool (*OBSetEqualCallBack)(const void* a, const void* b);
typedef OBHashCode (*OBSetHashCallBack)(const void* value);

typedef struct OBSetCallBacks
{
    OBIndex version;   /* 0 */
    OBSetRetainCallBack retain;
    OBSetReleaseCallBack release;
    OBSetCopyDescriptionCallBack copyDescription;
    OBSetEqualCallBack equal;
    OBSetHashCallBack hash;
} OBSetCallBacks;

typedef void (*OBSetApplierFunction)(const void* value, void* context);

OB_EXTERN const OBSetCallBacks kOBTypeSetCallBacks;

OB_EXPORT OBTypeID OBSetGetTypeID(void);
OB_EXPORT OBMutableSetRef OBSetCreateMutable(OBAllocatorRef allocator, OBIndex capacity, const OBSetCallBacks* callBacks);
OB_EXPORT OBIndex OBSetGetCount(OBSetRef set);
/* Visits the values present when it begins, in no fixed order; the applier must not remove values. */
OB_EXPORT void OBSetApplyFunction(OBSetRef set, OBSetApplierFunction applier, void* context);
OB_EXPORT void OBSetAddValue(OBMutableSetRef set, const void* value);
OB_EXPORT void OBSetRemoveValue(OBMutableSetRef set, const void* value);
OB_EXPORT void OBSetRemoveAllValues(OBMutableSetRef set);

OB_EXTERN_C_END

#endif
