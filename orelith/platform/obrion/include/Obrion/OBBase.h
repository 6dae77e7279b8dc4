#ifndef OBRION_OBBASE_H
#define OBRION_OBBASE_H

/* Obrion: reference-counted base objects with a C interface.
 *
 * Ownership: functions with Create or Copy in their name return one reference that the caller
 * releases with OBRelease; Get functions return without a reference. Every function accepts a
 * null object and then answers null, 0 or false instead of crashing.
 *
 * Memory that cannot be had (a count or length no allocator can give included) is a failure like
 * any other: a Create or Copy function gives null, a change leaves its object as it was, an Apply
 * function visits nothing, and no C++ exception ever reaches the caller. A last release needs no
 * memory.
 *
 * Containers (arrays, dictionaries, sets) nest to any depth. The last release of a container
 * releases its values without recursing, so it takes a few hundred bytes of the caller's stack
 * however deep its containers nest (a host's own release callbacks and other classes' finalizers
 * take what they take); the values are released in their container's order, each value's own
 * values before the next value, while the container is still there and already empty.
 * OBCopyDescription looks into containers down to 100 levels of containers nested inside the one
 * given (deeper containers are described as "(...)" or "{...}"), so it too takes a bounded stack.
 * OBEqual compares containers exactly at any depth, one stack frame of a few hundred bytes for
 * each level of nesting it goes down. */

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define OB_EXTERN_C_BEGIN extern "C" {
#define OB_EXTERN_C_END }
#else
#define OB_EXTERN_C_BEGIN
#define OB_EXTERN_C_END
#endif

#define OB_EXPORT __attribute__((visibility("default")))
#define OB_EXTERN OB_EXPORT extern

OB_EXTERN_C_BEGIN

typedef const void* OBTypeRef;
typedef uint32_t OBTypeID;     /* 0 is never a type */
typedef uint32_t OBHashCode;
typedef long OBIndex;
typedef uint32_t OBOptionFlags;

typedef struct OBRange
{
    OBIndex location;
    OBIndex length;
} OBRange;

static inline OBRange OBRangeMake(OBIndex location, OBIndex length)
{
    OBRange r;
    r.location = location;
    r.length = length;
    return r;
}

enum { kOBNotFound = -1 };
enum { kOBNotATypeID = 0 };

typedef const struct __OBAllocator* OBAllocatorRef;
typedef const struct __OBString* OBStringRef;
typedef struct __OBString* OBMutableStringRef;
typedef const struct __OBDictionary* OBDictionaryRef;
typedef struct __OBDictionary* OBMutableDictionaryRef;
typedef const struct __OBArray* OBArrayRef;
typedef struct __OBArray* OBMutableArrayRef;

/* The three allocators. A null allocator argument means kOBAllocatorDefault.
 * kOBAllocatorNull allocates nothing and frees nothing: as the deallocator of external bytes it
 * leaves them to their owner. kOBAllocatorMallocZone is the C heap. */
OB_EXTERN const OBAllocatorRef kOBAllocatorDefault;
OB_EXTERN const OBAllocatorRef kOBAllocatorNull;
OB_EXTERN const OBAllocatorRef kOBAllocatorMallocZone;

/* Generic calls on any object. */
OB_EXPORT OBTypeRef OBRetain(OBTypeRef object);   /* returns object */
OB_EXPORT void OBRelease(OBTypeRef object);       /* finalizes at the last release */
OB_EXPORT OBTypeID OBGetTypeID(OBTypeRef object);
OB_EXPORT bool OBEqual(OBTypeRef a, OBTypeRef b);
OB_EXPORT OBHashCode OBHash(OBTypeRef object);   /* equal objects hash alike */
OB_EXPORT OBAllocatorRef OBGetAllocator(OBTypeRef object);
/* A new string describing the object: the class's description callback, else "<Class %p>". */
OB_EXPORT OBStringRef OBCopyDescription(OBTypeRef object);

/* Runtime classes. An instance starts with an OBRuntimeBase; the class's body follows it. */
typedef struct OBRuntimeBase
{
    const void* _allocator;
    uint32_t _typeID;
    uint32_t _references;
} OBRuntimeBase;

typedef struct OBRuntimeClassRecord
{
    OBIndex version;                                    /* 0 */
    const char* className;
    void (*init)(OBTypeRef object);
    OBTypeRef (*copy)(OBAllocatorRef allocator, OBTypeRef object);
    void (*finalize)(OBTypeRef object);
    bool (*equal)(OBTypeRef a, OBTypeRef b);            /* called only for two objects of the class */
    OBHashCode (*hash)(OBTypeRef object);
    OBStringRef (*copyFormattingDesc)(OBTypeRef object, OBDictionaryRef formatOptions);
    OBStringRef (*copyDebugDesc)(OBTypeRef object);
} OBRuntimeClassRecord;

/* Registers a class (the record must outlive the process's use of it); kOBNotATypeID when the
 * record is not version 0 or the class table is full. Registering the same record twice gives
 * two type ids: ask once and keep the id. */
OB_EXPORT OBTypeID _OBRuntimeRegisterClass(const OBRuntimeClassRecord* record);
/* An instance of sizeof(OBRuntimeBase) + bodySize bytes with one reference and a zero-filled
 * body, or null (unknown type, negative size, kOBAllocatorNull, no memory). */
OB_EXPORT OBTypeRef _OBRuntimeCreateInstance(OBAllocatorRef allocator, OBTypeID typeID, OBIndex bodySize);
/* How many of the calling thread's requests for memory the library could not satisfy so far. A
 * call that gave null or left its object unchanged for want of memory adds to it, where a null
 * result may otherwise mean a value without a form of its own: a caller building from many parts
 * compares the count before and after. */
OB_EXPORT uint32_t _OBRuntimeGetRefusals(void);
/* Adds one to that count: for the libraries built on this one, whose own refusals it then includes. */
OB_EXPORT void _OBRuntimeNoteRefusal(void);

OB_EXTERN_C_END

#endif
