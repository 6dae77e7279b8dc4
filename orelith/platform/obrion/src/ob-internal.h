// Internal layout shared by the units of the library: an instance is an OBRuntimeBase followed by
// its class's body; built-in classes keep a C++ body constructed in place.
#pragma once

#include <Obrion/Obrion.h>

#include "ob-guard.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OB
{

enum BuiltinType : OBTypeID
{
    kAllocatorType = 1,
    kStringType,
    kNumberType,
    kBooleanType,
    kNullType,
    kArrayType,
    kDictionaryType,
    kSetType,
    kDataType,
    kURLType,
    kErrorType,
    kFirstRegisteredType
};

// A reference count of this value is never changed: constants and saturated counts.
constexpr uint32_t kImmortal = 0xffffffffu;

struct AllocatorBody
{
    void* (*allocate)(size_t size);
    void (*deallocate)(void* block);
};

OBAllocatorRef resolve_allocator(OBAllocatorRef allocator);
void* allocate(OBAllocatorRef allocator, size_t size);
void deallocate(OBAllocatorRef allocator, void* block);

// The records of the built-in classes, installed in the class table before any code runs.
extern const OBRuntimeClassRecord kAllocatorClass;
extern const OBRuntimeClassRecord kStringClass;
extern const OBRuntimeClassRecord kNumberClass;
extern const OBRuntimeClassRecord kBooleanClass;
extern const OBRuntimeClassRecord kNullClass;
extern const OBRuntimeClassRecord kArrayClass;
extern const OBRuntimeClassRecord kDictionaryClass;
extern const OBRuntimeClassRecord kSetClass;
extern const OBRuntimeClassRecord kDataClass;
extern const OBRuntimeClassRecord kURLClass;
extern const OBRuntimeClassRecord kErrorClass;
void make_immortal(OBTypeRef object);

inline const OBRuntimeBase* base_of(OBTypeRef object)
{
    return static_cast<const OBRuntimeBase*>(object);
}

inline bool is_a(OBTypeRef object, OBTypeID typeID)
{
    return object && base_of(object)->_typeID == typeID;
}

template <class Body>
Body* body_of(OBTypeRef object)
{
    return reinterpret_cast<Body*>(const_cast<char*>(static_cast<const char*>(object)) + sizeof(OBRuntimeBase));
}

// A new instance of a built-in class whose body is constructed from the arguments; null when the
// allocator gives no memory or the constructor throws.
template <class Body, class... Args>
OBTypeRef create_object(OBAllocatorRef allocator, OBTypeID typeID, Args&&... args)
{
    OBTypeRef object = _OBRuntimeCreateInstance(allocator, typeID, sizeof(Body));
    if (!object)
        return nullptr;
    try
    {
        new (body_of<Body>(object)) Body(std::forward<Args>(args)...);
    }
    catch (...)
    {
        // The body was never built: free the block without running the finalizer.
        note_if_refusal();
        OBAllocatorRef owner = static_cast<OBAllocatorRef>(base_of(object)->_allocator);
        deallocate(owner, const_cast<void*>(object));
        return nullptr;
    }
    return object;
}

template <class Body>
void destroy_body(OBTypeRef object)
{
    body_of<Body>(object)->~Body();
}

// Hashing helpers shared by the value classes.
OBHashCode hash_bytes(const void* bytes, size_t length);
OBHashCode hash_integer(uint64_t value);
OBHashCode hash_pointer(const void* pointer);

// The retain and release callbacks of the containers' type callbacks.
const void* type_retain(OBAllocatorRef allocator, const void* value);
void type_release(OBAllocatorRef allocator, const void* value);

// The last release of a built-in container (array, dictionary, set) does not recurse into its values:
// OBRelease takes the values out, so that the container is empty from then on, and releases them one
// at a time in a loop, a value that is itself a container taken up by the same loop. Containers nested
// to any depth then cost no stack, and every callback and finalizer still runs in the order a
// recursive release would give: a container's values in their order, each value's own values before
// the next value, the container freed after its last value.
struct ValueRelease
{
    void (*release)(OBAllocatorRef allocator, const void* value);
    OBAllocatorRef allocator;
    const void* value;
};

struct Teardown
{
    OBTypeRef outer = nullptr;   // the container whose teardown was under way when this one's began
};

struct TeardownClass
{
    Teardown* (*state)(OBTypeRef container);
    // Takes the values out of the container, which is empty from then on. Allocates nothing.
    void (*begin)(OBTypeRef container);
    // The next value to release, or false when none is left; the class's finalizer then frees the rest.
    bool (*next)(OBTypeRef container, ValueRelease& next);
};

extern const TeardownClass kArrayTeardown;
extern const TeardownClass kDictionaryTeardown;
extern const TeardownClass kSetTeardown;

// The description of a container recurses into its values. Containers nested more than kMaxNesting
// levels inside the one described are described as "...", so that a description uses a bounded
// stack (tens of kilobytes) whatever the depth; counted per thread, for the containers of every
// kind together. Equality stays exact at every depth: a host may rely on it.
constexpr int kMaxNesting = 100;

class NestingLevel
{
public:
    NestingLevel();
    ~NestingLevel();
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    // False beyond kMaxNesting levels: the container is then not looked into.
    bool inside_bound() const { return _counted; }

private:
    bool _counted;
};

// Strings.
OBStringRef create_string_utf8(OBAllocatorRef allocator, std::string&& utf8);
std::string_view string_bytes(OBStringRef string);   // a string's UTF-8 bytes (empty for null)
std::string description_of(OBTypeRef object);
// Appends the text copyDescription gives for value, or the value's address without a callback.
// Arrays and dictionaries described by OBCopyDescription are written in place by the two calls
// below, so that a level of nesting costs two small frames and no string of its own.
void append_description(std::string& text, OBStringRef (*copyDescription)(const void*), const void* value);
void append_array_description(std::string& text, OBTypeRef array);
void append_dictionary_description(std::string& text, OBTypeRef dictionary);
// Appends a printf-style format; %@ inserts descriptions.
void append_format(std::string& out, const char* format, va_list arguments);

// Data over bytes the caller hands over.
OBDataRef create_data(OBAllocatorRef allocator, std::vector<uint8_t>&& bytes);

// Dictionaries made internally from the library's own code.
OBDictionaryRef create_empty_dictionary(OBAllocatorRef allocator);

} // namespace OB
