#ifndef OBRION_OBDICTIONARY_H
#define OBRION_OBDICTIONARY_H

/* Hashed key-value dictionaries. Without key callbacks keys are compared and hashed as plain
 * pointer values and nothing is retained; kOBTypeDictionaryKeyCallBacks and
 * kOBTypeDictionaryValueCallBacks retain with OBRetain, release with OBRelease and compare with
 * OBEqual (keys hash with OBHash). Apply functions visit the entries present when they begin, in
 * no fixed order; the applier must not remove entries. */

#include <Obrion/OBBase.h>

OB_EXTERN_C_BEGIN

typedef const void* (*OBDictionaryRetainCallBack)(OBAllocatorRef allocator, const void* value);
typedef void (*OBDictionaryReleaseCallBack)(OBAllocatorRef allocator, const void* value);
typedef OBStringRef (*OBDictionaryCopyDescriptionCallBack)(const void* value);
typedef bool (*OBDictionaryEqualCallBack)(const void* a, const void* b);
typedef OBHashCode (*OBDictionaryHashCallBack)(const void* value);

typedef struct OBDictionaryKeyCallBacks
{
    OBIndex version;   /* 0 */
    OBDictionaryRetainCallBack retain;
    OBDictionaryReleaseCallBack release;
    OBDictionaryCopyDescriptionCallBack copyDescription;
    OBDictionaryEqualCallBack equal;
    OBDictionaryHashCallBack hash;
} OBDictionaryKeyCallBacks;

typedef struct OBDictionaryValueCallBacks
{
    OBIndex version;   /* 0 */
    OBDictionaryRetainCallBack retain;
    OBDictionaryReleaseCallBack release;
    OBDictionaryCopyDescriptionCallBack copyDescription;
    OBDictionaryEqualCallBack equal;
} OBDictionaryValueCallBacks;

typedef void (*OBDictionaryApplierFunction)(const void* key, const void* value, void* context);

OB_EXTERN const OBDictionaryKeyCallBacks kOBTypeDictionaryKeyCallBacks;
OB_EXTERN const OBDictionaryValueCallBacks kOBTypeDictionaryValueCallBacks;

OB_EXPORT OBTypeID OBDictionaryGetTypeID(void);
/* A later duplicate key replaces the value of an earlier one. */
OB_EXPORT OBDictionaryRef OBDictionaryCreate(OBAllocatorRef allocator, const void** keys, const void** values, OBIndex numValues,
    const OBDictionaryKeyCallBacks* keyCallBacks, const OBDictionaryValueCallBacks* valueCallBacks);
OB_EXPORT OBMutableDictionaryRef OBDictionaryCreateMutable(OBAllocatorRef allocator, OBIndex capacity,
    const OBDictionaryKeyCallBacks* keyCallBacks, const OBDictionaryValueCallBacks* valueCallBacks);
/* An immutable copy with the same callbacks. */
OB_EXPORT OBDictionaryRef OBDictionaryCreateCopy(OBAllocatorRef allocator, OBDictionaryRef dictionary);

OB_EXPORT OBIndex OBDictionaryGetCount(OBDictionaryRef dictionary);
/* The value for key, or null. */
OB_EXPORT const void* OBDictionaryGetValue(OBDictionaryRef dictionary, const void* key);
OB_EXPORT void OBDictionaryApplyFunction(OBDictionaryRef dictionary, OBDictionaryApplierFunction applier, void* context);

/* Changes; they do nothing on an immutable dictionary or when memory is short. */
OB_EXPORT void OBDictionarySetValue(OBMutableDictionaryRef dictionary, const void* key, const void* value);
OB_EXPORT void OBDictionaryRemoveValue(OBMutableDictionaryRef dictionary, const void* key);

OB_EXTERN_C_END

#endif
