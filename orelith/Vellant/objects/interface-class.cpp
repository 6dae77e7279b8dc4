/*
 * Turns an InterfaceClass value into a base-object type id and builds, checks and describes
 * instances through it. The enum value indexes three parallel arrays: the class record, its once
 * flag and its published type id. Creation and type checks both go through interface_type_id, so
 * either can be what registers a class, while the description callback only reads ids already
 * published.
 */
#include "objects/interface-class.h"

#include <Orelith/TNXObject.h>
#include <Obrion/OBString.h>

#include "x-alloc.h"

#include <atomic>
#include <mutex>

namespace TN {

namespace {

const size_t kClassCount = 10;

// Must stay in the order of InterfaceClass, since the enum value is the index: ImageQueue is 8 and
// finds kImageQueueClassRecord at position 8. A new class needs its record here and kClassCount
// raised.
const OBRuntimeClassRecord *const class_records[kClassCount] = {
    &kLayerClassRecord,          &kAnimationClassRecord,     &kContextClassRecord, &kFilterClassRecord,
    &kTimingFunctionClassRecord, &kValueFunctionClassRecord, &kVectorClassRecord,
    &kImageProviderClassRecord,  &kImageQueueClassRecord,     &kBackingStoreClassRecord,
};

std::once_flag registered[kClassCount];
std::atomic<OBTypeID> type_ids[kClassCount];

size_t index_of(InterfaceClass cls)
{
    return static_cast<size_t>(cls);
}

} // namespace

OBTypeID interface_type_id(InterfaceClass cls)
{
    const size_t index = index_of(cls);
    // Once registered, the id is read without call_once, whose thread-local bookkeeping and
    // pthread_once call would otherwise be paid by every instance made and every type check.
    const OBTypeID known = type_ids[index].load(std::memory_order_acquire);
    if (known != kOBNotATypeID)
        return known;
    // Threads racing here wait until the winner has stored the id, so the load below finds it
    // published.
    std::call_once(registered[index], [index] {
        type_ids[index].store(_OBRuntimeRegisterClass(class_records[index]), std::memory_order_release);
    });
    return type_ids[index].load(std::memory_order_acquire);
}

void *interface_create(InterfaceClass cls, size_t record_size)
{
    // record_size must be at least sizeof(OBRuntimeBase), or the unsigned subtraction below wraps.
    // With a 16-byte header, a 48-byte record asks for 32 extra bytes.
    const OBTypeID type = interface_type_id(cls);
    // Counted as the allocator's own refusals are: whoever makes objects out of many learns of it.
    return x_alloc_counted(const_cast<void *>(
        _OBRuntimeCreateInstance(nullptr, type, OBIndex(record_size - sizeof(OBRuntimeBase)))));
}

bool interface_is(OBTypeRef object, InterfaceClass cls)
{
    return object && OBGetTypeID(object) == interface_type_id(cls);
}

OBStringRef interface_copy_description(OBTypeRef object)
{
    const OBTypeID type = OBGetTypeID(object);
    // The id is matched back to its index to find the class name; an object of a class outside the
    // table gets null.
    for (size_t index = 0; index < kClassCount; ++index) {
        if (type_ids[index].load(std::memory_order_acquire) == type)
            return OBStringCreateWithFormat(OBGetAllocator(object), nullptr, OBSTR("<%s %p>"),
                                            class_records[index]->className, object);
    }
    return nullptr;
}

OBStringRef interface_copy_formatting_description(OBTypeRef object, OBDictionaryRef)
{
    return interface_copy_description(object);
}

} // namespace TN

OBTypeID TNXLayerGetTypeID(void)
{
    return TN::interface_type_id(TN::InterfaceClass::Layer);
}

OBTypeID TNXAnimationGetTypeID(void)
{
    return TN::interface_type_id(TN::InterfaceClass::Animation);
}

OBTypeID TNXContextGetTypeID(void)
{
    return TN::interface_type_id(TN::InterfaceClass::Context);
}

OBTypeID TNXFilterGetTypeID(void)
{
    return TN::interface_type_id(TN::InterfaceClass::Filter);
}

OBTypeID TNXTimingFunctionGetTypeID(void)
{
    return TN::interface_type_id(TN::InterfaceClass::TimingFunction);
}

OBTypeID TNXValueFunctionGetTypeID(void)
{
    return TN::interface_type_id(TN::InterfaceClass::ValueFunction);
}

OBTypeID TNXVectorGetTypeID(void)
{
    return TN::interface_type_id(TN::InterfaceClass::Vector);
}
