// The class table, instance creation and the generic calls (retain, release, equality, hashing).

#include "ob-internal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{

// The table has a fixed size and is not moved, which lets class_of read a slot without the
// registration lock. Type IDs run up to 4095; slot 0 holds no class, so looking up type 0 yields
// null.
constexpr OBTypeID kMaxClasses = 4096;

// Constant-initialised, so the built-in classes exist even for callers in static constructors.
std::atomic<const OBRuntimeClassRecord*> gClasses[kMaxClasses] = {
    {nullptr}, {&OB::kAllocatorClass}, {&OB::kStringClass}, {&OB::kNumberClass}, {&OB::kBooleanClass},
    {&OB::kNullClass}, {&OB::kArrayClass}, {&OB::kDictionaryClass}, {&OB::kSetClass}, {&OB::kDataClass},
    {&OB::kURLClass}, {&OB::kErrorClass}};
std::atomic<OBTypeID> gNextTypeID{OB::kFirstRegisteredType};
std::mutex gRegisterMutex;

const OBRuntimeClassRecord* class_of(OBTypeRef object)
{
    OBTypeID typeID = OB::base_of(object)->_typeID;
    return typeID < kMaxClasses ? gClasses[typeID].load(std::memory_order_acquire) : nullptr;
}

uint32_t* references_of(OBTypeRef object)
{
    return &const_cast<OBRuntimeBase*>(OB::base_of(object))->_references;
}

// True when this release took the object's last reference.
bool drop_reference(OBTypeRef object)
{
    if (!object)
        return false;
    uint32_t* count = references_of(object);
    uint32_t old = __atomic_load_n(count, __ATOMIC_RELAXED);
    for (;;)
    {
        // A count of 0 is left alone too: subtracting from it would wrap round to the largest
        // value.
        if (old == OB::kImmortal || old == 0)
            return false;
        // A failed exchange reloads old, so the next turn decides again from the current count.
        // Acquire-release order lets the thread that goes on to finalize see what other threads
        // wrote before their own releases. With old 2 the answer is false, with old 1 it is true.
        if (__atomic_compare_exchange_n(count, &old, old - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return old == 1;
    }
}

void free_object(OBTypeRef object)
{
    const OBRuntimeClassRecord* record = class_of(object);
    // The finalizer comes first because it still needs the body, and the allocator is read from
    // the header before that memory is given back.
    if (record && record->finalize)
        record->finalize(object);
    OB::deallocate(static_cast<OBAllocatorRef>(OB::base_of(object)->_allocator), const_cast<void*>(object));
}

const OB::TeardownClass* teardown_of(OBTypeRef object)
{
    switch (OB::base_of(object)->_typeID)
    {
    case OB::kArrayType: return &OB::kArrayTeardown;
    case OB::kDictionaryType: return &OB::kDictionaryTeardown;
    case OB::kSetType: return &OB::kSetTeardown;
    default: return nullptr;
    }
}

// The innermost container being torn down on this thread; the others are linked from it. Constant
// initialised and without a destructor, so releases work in any thread-local destructor too.
thread_local OBTypeRef tTeardown = nullptr;

void begin_teardown(OBTypeRef container, const OB::TeardownClass* teardown)
{
    teardown->begin(container);
    // The link is kept in the container's own teardown state, so a deeper nest costs no further
    // stack frames.
    teardown->state(container)->outer = tTeardown;
    tTeardown = container;
}

// Finalizes and frees an object whose last reference went. Containers' values are released by the
// loop below; a finalizer or release callback of some other class that releases a container starts a
// loop of its own above the teardowns under way, which ends when they are back.
void release_last(OBTypeRef object)
{
    const OB::TeardownClass* teardown = teardown_of(object);
    if (!teardown)
    {
        free_object(object);
        return;
    }
    // Take an array A that holds the last reference to a set B: A is pushed, its next value is B,
    // and B is pushed on top. B is emptied and freed before the loop comes back to A. Stopping at
    // the teardown that was innermost on entry leaves outer ones to the loop that began them.
    const OBTypeRef below = tTeardown;
    begin_teardown(object, teardown);
    while (tTeardown != below)
    {
        const OBTypeRef container = tTeardown;
        const OB::TeardownClass* current = teardown_of(container);
        OB::ValueRelease next{};
        if (!current->next(container, next))
        {
            // The link is read before the container is freed because it lives inside it. Unlinking
            // first also makes a loop started by the finalizer end at the outer teardown and not
            // at this container.
            tTeardown = current->state(container)->outer;
            free_object(container);
            continue;
        }
        // Only a callback that is exactly type_release is unwound here without recursion; another
        // one is simply called.
        if (next.release != OB::type_release)
            next.release(next.allocator, next.value);
        else if (drop_reference(next.value))
        {
            if (const OB::TeardownClass* inner = teardown_of(next.value))
                begin_teardown(next.value, inner);
            else
                free_object(next.value);
        }
    }
}

// The containers this thread is comparing or describing, one inside the other (OB::NestingLevel).
thread_local int tNesting = 0;

} // namespace

namespace OB
{

// At kMaxNesting the level is not counted, and _counted remembers this so that the destructor
// takes back only what was added.
NestingLevel::NestingLevel() : _counted(tNesting < kMaxNesting)
{
    if (_counted)
        ++tNesting;
}

NestingLevel::~NestingLevel()
{
    if (_counted)
        --tNesting;
}

void make_immortal(OBTypeRef object)
{
    // The store replaces whatever count was there; from then on retain and release leave the
    // object alone.
    __atomic_store_n(references_of(object), kImmortal, __ATOMIC_RELEASE);
}

OBHashCode hash_bytes(const void* bytes, size_t length)
{
    // FNV-1a.
    uint32_t h = 2166136261u;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
    {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

OBHashCode hash_integer(uint64_t value)
{
    // Each step can be undone, so two different 64-bit inputs stay different up to the final cast.
    // Zero hashes to 0.
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ull;
    value ^= value >> 33;
    return static_cast<OBHashCode>(value);
}

OBHashCode hash_pointer(const void* pointer)
{
    return hash_integer(reinterpret_cast<uintptr_t>(pointer));
}

const void* type_retain(OBAllocatorRef, const void* value)
{
    return OBRetain(value);
}

void type_release(OBAllocatorRef, const void* value)
{
    OBRelease(value);
}

std::string description_of(OBTypeRef object)
{
    if (!object)
        return "(null)";
    Owned text(OBCopyDescription(object));
    return std::string(string_bytes(static_cast<OBStringRef>(text.get())));
}

} // namespace OB

extern "C" {

OBTypeID _OBRuntimeRegisterClass(const OBRuntimeClassRecord* record)
{
    // The table keeps the pointer and makes no copy, so the record must outlive the objects of its
    // class. Registering one record twice gives two separate IDs.
    if (!record || record->version != 0)
        return kOBNotATypeID;
    std::lock_guard<std::mutex> lock(gRegisterMutex);
    OBTypeID typeID = gNextTypeID.load(std::memory_order_relaxed);
    if (typeID >= kMaxClasses)
        return kOBNotATypeID;
    // This release store pairs with the acquire loads in class_of and _OBRuntimeCreateInstance: a
    // thread that sees the pointer also sees the record's contents.
    gClasses[typeID].store(record, std::memory_order_release);
    gNextTypeID.store(typeID + 1, std::memory_order_relaxed);
    return typeID;
}

OBTypeRef _OBRuntimeCreateInstance(OBAllocatorRef allocator, OBTypeID typeID, OBIndex bodySize)
{
    if (typeID == kOBNotATypeID || typeID >= kMaxClasses || bodySize < 0)
        return nullptr;
    const OBRuntimeClassRecord* record = gClasses[typeID].load(std::memory_order_acquire);
    if (!record)
        return nullptr;
    if (static_cast<uint64_t>(bodySize) > SIZE_MAX - sizeof(OBRuntimeBase))
        return nullptr;
    allocator = OB::resolve_allocator(allocator);
    size_t size = sizeof(OBRuntimeBase) + static_cast<size_t>(bodySize);
    auto* base = static_cast<OBRuntimeBase*>(OB::allocate(allocator, size));
    if (!base)
        return nullptr;
    // The body starts zeroed and the header is complete before init runs, so init can already
    // treat this as an object with one reference. That reference belongs to the caller.
    std::memset(base, 0, size);
    base->_allocator = allocator;
    base->_typeID = typeID;
    base->_references = 1;
    if (record->init)
        record->init(base);
    return base;
}

OBTypeRef OBRetain(OBTypeRef object)
{
    if (!object)
        return nullptr;
    uint32_t* count = references_of(object);
    uint32_t old = __atomic_load_n(count, __ATOMIC_RELAXED);
    for (;;)
    {
        if (old == OB::kImmortal)
            return object;
        // A count that would reach the top sticks there: the object is then never freed rather
        // than freed too early.
        uint32_t next = old + 1;
        if (__atomic_compare_exchange_n(count, &old, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            return object;
    }
}

void OBRelease(OBTypeRef object)
{
    if (drop_reference(object))
        release_last(object);
}

OBTypeID OBGetTypeID(OBTypeRef object)
{
    return object ? OB::base_of(object)->_typeID : OBTypeID(kOBNotATypeID);
}

bool OBEqual(OBTypeRef a, OBTypeRef b)
{
    if (a == b)
        return true;
    // An equal callback is reached only with two objects of the same type, so it may cast both to
    // its own body type.
    if (!a || !b || OB::base_of(a)->_typeID != OB::base_of(b)->_typeID)
        return false;
    const OBRuntimeClassRecord* record = class_of(a);
    return record && record->equal && record->equal(a, b);
}

OBHashCode OBHash(OBTypeRef object)
{
    if (!object)
        return 0;
    const OBRuntimeClassRecord* record = class_of(object);
    if (record && record->hash)
        return record->hash(object);
    // This agrees with OBEqual, where a class without an equal callback has only identity. A class
    // that supplies equal must supply hash as well, or equal objects would hash differently.
    return OB::hash_pointer(object);
}

OBAllocatorRef OBGetAllocator(OBTypeRef object)
{
    if (!object)
        return nullptr;
    return OB::resolve_allocator(static_cast<OBAllocatorRef>(OB::base_of(object)->_allocator));
}

OBStringRef OBCopyDescription(OBTypeRef object)
{
    if (!object)
        return nullptr;
    const OBRuntimeClassRecord* record = class_of(object);
    // The built-in classes' descriptions build their text in C++.
    return OB::guard(nullptr, [&] {
        OBStringRef text = nullptr;
        if (record && record->copyFormattingDesc)
            text = record->copyFormattingDesc(object, nullptr);
        if (!text && record && record->copyDebugDesc)
            text = record->copyDebugDesc(object);
        if (text && OBGetTypeID(text) == OB::kStringType)
            return text;
        // A description that is not a string is given back before the fallback text is built; for
        // null the release does nothing.
        OBRelease(text);
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "<%s %p>", record && record->className ? record->className : "OBType", object);
        return OB::create_string_utf8(nullptr, buffer);
    });
}

} // extern "C"
