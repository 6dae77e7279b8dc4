#ifndef ORELITH_OBJECTS_INTERFACE_CLASS_H
#define ORELITH_OBJECTS_INTERFACE_CLASS_H

// The classes of the object interface, registered with the base-object library. Each class is
// registered once, by its first create call or its type-id call, whichever comes first, on any
// thread; its type id then stays valid for the life of the process. An instance is a base-object
// header followed by the class's record (a struct whose first member is that header).

#include <Obrion/OBBase.h>

#include <cstddef>
#include <cstdint>

namespace TN {

enum class InterfaceClass : uint32_t {
    Layer,
    Animation,
    Context,
    Filter,
    TimingFunction,
    ValueFunction,
    Vector,
    ImageProvider,
    ImageQueue,
    BackingStore,
};

// Each class's record for the base-object library, defined beside the class's record struct.
extern const OBRuntimeClassRecord kLayerClassRecord;
extern const OBRuntimeClassRecord kAnimationClassRecord;
extern const OBRuntimeClassRecord kContextClassRecord;
extern const OBRuntimeClassRecord kFilterClassRecord;
extern const OBRuntimeClassRecord kTimingFunctionClassRecord;
extern const OBRuntimeClassRecord kValueFunctionClassRecord;
extern const OBRuntimeClassRecord kVectorClassRecord;
extern const OBRuntimeClassRecord kImageProviderClassRecord;
extern const OBRuntimeClassRecord kBackingStoreClassRecord;
extern const OBRuntimeClassRecord kImageQueueClassRecord;

OBTypeID interface_type_id(InterfaceClass cls);

// A new instance of record_size bytes (header included) with one reference and every field after
// the header zero; null when the base-object library cannot allocate it.
void *interface_create(InterfaceClass cls, size_t record_size);

template <class Record>
Record *interface_create(InterfaceClass cls)
{
    return static_cast<Record *>(interface_create(cls, sizeof(Record)));
}

// True when object is an instance of the class (false for null).
bool interface_is(OBTypeRef object, InterfaceClass cls);

// Both description callbacks of every class: "<TNXLayer 0x...>" and the like, made with the
// object's own allocator.
OBStringRef interface_copy_description(OBTypeRef object);
OBStringRef interface_copy_formatting_description(OBTypeRef object, OBDictionaryRef options);

} // namespace TN

#endif
