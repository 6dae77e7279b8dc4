#ifndef ORELITH_TNXOBJECT_H
#define ORELITH_TNXOBJECT_H

/* The object interface: layers, animations, contexts, filters, timing functions, value functions
   and vectors. Each is an object of the base-object library: hosts retain, release, compare,
   hash and describe them with OBRetain, OBRelease, OBEqual, OBHash and OBCopyDescription, keep
   them in base-object containers, and tell their classes apart by comparing OBGetTypeID with the
   type-id calls below.

   Ownership: Create returns one reference that the caller releases; Get returns without adding
   one; setters retain the objects they keep, or keep immutable copies of strings, arrays and
   dictionaries. The objects carry no locks: a host uses a tree of layers, its animations and its
   context from one thread at a time. */

#include <Orelith/TNBase.h>
#include <Obrion/OBBase.h>

TN_EXTERN_C_BEGIN

typedef struct TNXLayer *TNXLayerRef;
typedef struct TNXAnimation *TNXAnimationRef;
typedef struct TNXContext *TNXContextRef;
typedef struct TNXFilter *TNXFilterRef;
typedef const struct TNXTimingFunction *TNXTimingFunctionRef;
typedef const struct TNXValueFunction *TNXValueFunctionRef;
typedef const struct TNXVector *TNXVectorRef;

/* The class's type id; the same before and after the first object of the class is made. */
TN_EXPORT OBTypeID TNXLayerGetTypeID(void);
TN_EXPORT OBTypeID TNXAnimationGetTypeID(void);
TN_EXPORT OBTypeID TNXContextGetTypeID(void);
TN_EXPORT OBTypeID TNXFilterGetTypeID(void);
TN_EXPORT OBTypeID TNXTimingFunctionGetTypeID(void);
TN_EXPORT OBTypeID TNXValueFunctionGetTypeID(void);
TN_EXPORT OBTypeID TNXVectorGetTypeID(void);

/* One pointer for the host, null at creation; the library never reads or releases it, and no
   property change touches it. */
TN_EXPORT void *TNXLayerGetUserData(TNXLayerRef layer);
TN_EXPORT void TNXLayerSetUserData(TNXLayerRef layer, void *userData);
TN_EXPORT void *TNXAnimationGetUserData(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetUserData(TNXAnimationRef animation, void *userData);
TN_EXPORT void *TNXContextGetUserData(TNXContextRef context);
TN_EXPORT void TNXContextSetUserData(TNXContextRef context, void *userData);
TN_EXPORT void *TNXFilterGetUserData(TNXFilterRef filter);
TN_EXPORT void TNXFilterSetUserData(TNXFilterRef filter, void *userData);

TN_EXTERN_C_END

#endif
