#ifndef ORELITH_OBJECTS_ATTRIBUTE_LIST_H
#define ORELITH_OBJECTS_ATTRIBUTE_LIST_H

// The typed property store of the interface objects: the rarely set properties of layers, the
// properties of animations and the parameters of filters. A list maps an atom to one value of one
// type; an absent atom means "unset", and the object's getter then answers its default. A new
// entry goes to the front, so walks run from the most recently added atom to the oldest.
//
// The object that holds a list owns it and frees it when it is finalized. Lists carry no lock:
// their owner is used by one thread at a time. A list is never shared between objects.

#include <Orelith/TNAtom.h>
#include <Obrion/OBBase.h>

#include <cstdint>

typedef uint32_t TNAttributeType;

// How each type holds its value, and what a source or out pointer of that type points at.
enum : TNAttributeType {
    kTNAttributePlainPointer = 1,     // void *, stored unchanged
    kTNAttributeObject = 2,           // OBTypeRef, retained by the list
    kTNAttributeCopiedObject = 3,     // OBTypeRef; strings, arrays, dictionaries copied immutably
    kTNAttributePointer = 4,          // stores nothing
    kTNAttributeBool = 5,             // bool
    kTNAttributeInt8 = 6,
    kTNAttributeUInt8 = 7,
    kTNAttributeInt16 = 8,
    kTNAttributeUInt16 = 9,
    kTNAttributeInt32 = 10,
    kTNAttributeUInt32 = 11,
    kTNAttributeLong = 12,            // int32_t
    kTNAttributeULong = 13,           // uint32_t
    kTNAttributeInt64 = 14,
    kTNAttributeUInt64 = 15,
    kTNAttributeFloat = 16,           // float, held widened to a double
    kTNAttributeDouble = 17,
    kTNAttributePoint = 18,           // DRPoint
    kTNAttributeSize = 19,            // DRSize
    kTNAttributeRect = 20,            // DRRect, in a block the entry owns
    kTNAttributeTransform3D = 21,     // TNTransform3D, likewise
    kTNAttributeAffineTransform = 22, // DRAffineTransform, likewise
};

struct TNAttributeEntry {
    uint32_t key;       // the atom in bits 0-23, the type in bits 24-30
    uint8_t flags;      // bit 0 would mark a shared entry; lists are never shared
    union {
        void *pointer;
        OBTypeRef object;
        int32_t i32;
        int64_t i64;
        double d;
        float floats[2];
        float *block;
    } value;
};

// One block: this header, then room for `capacity` entries of which the first `count` are in use,
// the oldest first. The block grows, and may move, when an entry is added to a full one.
struct TNAttributeList {
    uint32_t count;
    uint32_t capacity;
};

// Stores the value at source (of the type's C type, see above) under the atom and returns the
// list, a new one when list is null; the list may have moved, so the caller keeps what this
// returns in place of what it passed. A value replacing another is retained, copied or written
// before the old one is released, so the object a getter just returned may be stored again.
// Setting the object an entry of the same type already holds changes nothing. A type the list does
// not know stores nothing; when memory cannot be had the value is not stored (a new list: null).
TNAttributeList *TNAttributeListSet(TNAttributeList *list, TNAtom atom, TNAttributeType type,
                                    const void *source);

// True when the atom is present and its value converts to the wanted type; the converted value is
// written to out (no reference is added to an object). With a null out: true when the atom is
// present at all. Numbers convert among each other (doubles truncate toward zero; a value beyond
// the integer, or not a number, gives the lowest integer); a 3-D transform reads as its affine
// part; every other type reads only as itself.
bool TNAttributeListGet(TNAtom atom, TNAttributeType wanted, const TNAttributeList *list, void *out);

// Releases or frees every value, then the list. Null is ignored.
void TNAttributeListFree(TNAttributeList *list);

// Visits every entry in list order with a pointer to its value and its normalised type: 12 for the
// signed integer types (the value read as int32_t), 13 for the unsigned ones (uint32_t), 17 for
// float and double (double); for rectangles and transforms the pointer is that of the floats. The
// function must not change the list.
typedef void (*TNAttributeListApplier)(TNAtom atom, const void *value, TNAttributeType type, void *context);
void TNAttributeListApply(const TNAttributeList *list, TNAttributeListApplier function, void *context);

#endif
