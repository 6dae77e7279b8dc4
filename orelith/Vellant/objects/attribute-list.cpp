/*
 * Keeps typed values under 24-bit atoms in one growing heap block, searched from the start on each
 * access. Setting builds a complete, owned copy of the new value first and only then touches the
 * list, so a failed allocation leaves the old state intact. Getting finds the entry, branches on
 * the stored type and converts to the type asked for, within the families of pointers, numbers and
 * transforms. Each entry's key carries its type, and that type alone decides which union member is
 * live and how it is released, so key and value must change together.
 */
#include "objects/attribute-list.h"

#include "geometry/property-value.h"
#include "x-alloc.h"
#include "x-truncate.h"

#include <Orelith/TNTransform3D.h>

#include <cstddef>
#include <cstring>

namespace {

// The union in the entry has no name of its own, so decltype supplies one for the helpers.
typedef decltype(TNAttributeEntry::value) Value;

const uint32_t kAtomMask = 0xffffff;
const uint32_t kTypeShift = 24;
const uint32_t kTypeMask = 0x7f;
const TNAttributeType kLastType = kTNAttributeAffineTransform;

// The floats in an entry's own block, by type; 0 for types held in the value itself.
uint32_t block_floats(TNAttributeType type)
{
    switch (type) {
    case kTNAttributeRect: return 4;
    case kTNAttributeTransform3D: return 16;
    case kTNAttributeAffineTransform: return 6;
    default: return 0;
    }
}

bool holds_object(TNAttributeType type)
{
    return type == kTNAttributeObject || type == kTNAttributeCopiedObject;
}

// The range test relies on the enum order: 5 to 13 are exactly the types held in value.i32, bool
// included.
bool is_small_integer(TNAttributeType type)
{
    return type >= kTNAttributeBool && type <= kTNAttributeULong;
}

bool is_wide_integer(TNAttributeType type)
{
    return type == kTNAttributeInt64 || type == kTNAttributeUInt64;
}

bool is_floating(TNAttributeType type)
{
    return type == kTNAttributeFloat || type == kTNAttributeDouble;
}

// Shifting leaves bit 31 of the key in bit 7, and the mask drops it. A key of 0x14000005 is atom 5
// with type 20, a rectangle.
TNAttributeType entry_type(const TNAttributeEntry *entry)
{
    return (entry->key >> kTypeShift) & kTypeMask;
}

// A new list has room for this many entries; a full one doubles its room. Six entries in one
// block cover most animations and layers, and twelve still come from the small-object allocator.
const uint32_t kFirstRoom = 6;

// The entries start straight after the 8-byte header. The pointer goes stale when with_room()
// moves the list, so it has to be fetched again after a call to that.
TNAttributeEntry *entries_of(const TNAttributeList *list)
{
    return reinterpret_cast<TNAttributeEntry *>(const_cast<TNAttributeList *>(list) + 1);
}

// The allocator is given the size again on free, so both sides must compute it here from the same
// capacity. With 16-byte entries, room for six takes 8 + 6 * 16 = 104 bytes.
size_t list_bytes(uint32_t capacity)
{
    return sizeof(TNAttributeList) + size_t(capacity) * sizeof(TNAttributeEntry);
}

// Both sides are masked, so atoms that differ only above bit 23 name the same entry. A null list
// simply has no entries, which lets the setter and getter pass one without a check.
TNAttributeEntry *find_entry(const TNAttributeList *list, TNAtom atom)
{
    if (!list)
        return nullptr;
    TNAttributeEntry *entries = entries_of(list);
    for (uint32_t i = 0; i < list->count; ++i)
        if ((entries[i].key & kAtomMask) == (atom & kAtomMask))
            return &entries[i];
    return nullptr;
}

// The list with room for one more entry: a new one, the same, or a larger copy (the old block
// freed). Null when memory cannot be had; the list passed is then unchanged.
TNAttributeList *with_room(TNAttributeList *list)
{
    if (list && list->count < list->capacity)
        return list;
    const uint32_t capacity = list ? list->capacity * 2 : kFirstRoom;
    // Doubling can wrap in 32 bits: 0x80000000 * 2 is 0. A capacity that did not increase is
    // refused before it can size a block that is too small.
    if (list && capacity <= list->capacity)
        return nullptr;
    auto *grown = static_cast<TNAttributeList *>(x_alloc(list_bytes(capacity)));
    if (!grown)
        return nullptr;
    grown->count = 0;
    if (list) {
        // This copies the header as well, bringing over the count but also the old capacity, which
        // is why the new capacity is written after it. Values move bitwise, so references and
        // blocks pass to the new list without a retain or a copy.
        std::memcpy(grown, list, list_bytes(list->count));
        x_free(list, list_bytes(list->capacity));
    }
    grown->capacity = capacity;
    return grown;
}

// The type must be the one the value was made with, since it selects both the union member and the
// size freed, for example 6 * 4 = 24 bytes for an affine transform. Types without an object or
// block are only zeroed.
void release_value(TNAttributeType type, Value &value)
{
    if (holds_object(type))
        OBRelease(value.object);
    else if (const uint32_t floats = block_floats(type))
        x_free(value.block, floats * sizeof(float));
    std::memset(&value, 0, sizeof value);
}

// The value the source gives for the type, with its own reference or block. A block of the entry's
// present type is reused (reuse). False when a block cannot be had.
bool make_value(TNAttributeType type, const void *source, float *reuse, Value *value)
{
    // Clearing the whole union first leaves no stray bytes beside a narrower member and gives
    // kTNAttributePointer, which reads no source, a null value.
    std::memset(value, 0, sizeof *value);
    switch (type) {
    case kTNAttributePlainPointer: value->pointer = *static_cast<void *const *>(source); break;
    case kTNAttributeObject: value->object = OBRetain(*static_cast<const OBTypeRef *>(source)); break;
    case kTNAttributeCopiedObject:
        value->object = TN::copy_property_value(*static_cast<const OBTypeRef *>(source));
        break;
    case kTNAttributePointer: break;
    // A bool is read as a plain byte and widened with its sign, like an int8; write_integer()
    // later reduces it to true or false.
    case kTNAttributeBool:
    case kTNAttributeInt8: value->i32 = *static_cast<const int8_t *>(source); break;
    case kTNAttributeUInt8: value->i32 = *static_cast<const uint8_t *>(source); break;
    case kTNAttributeInt16: value->i32 = *static_cast<const int16_t *>(source); break;
    case kTNAttributeUInt16: value->i32 = *static_cast<const uint16_t *>(source); break;
    case kTNAttributeInt32:
    case kTNAttributeUInt32:
    case kTNAttributeLong:
    // These four share one copy of 32 bits. Signedness is not recorded in the value, only in the
    // entry's type.
    case kTNAttributeULong: std::memcpy(&value->i32, source, sizeof(int32_t)); break;
    case kTNAttributeInt64:
    case kTNAttributeUInt64: std::memcpy(&value->i64, source, sizeof(int64_t)); break;
    case kTNAttributeFloat: value->d = *static_cast<const float *>(source); break;
    case kTNAttributeDouble: value->d = *static_cast<const double *>(source); break;
    case kTNAttributePoint:
    case kTNAttributeSize: std::memcpy(value->floats, source, 2 * sizeof(float)); break;
    default: {
        const size_t bytes = block_floats(type) * sizeof(float);
        float *block = reuse ? reuse : static_cast<float *>(x_alloc(bytes));
        if (!block)
            return false;
        // The source may be the very block being reused, for instance when a pointer handed out by
        // TNAttributeListApply is stored again, so the copy has to tolerate overlap.
        std::memmove(block, source, bytes);
        value->block = block;
        break;
    }
    }
    return true;
}

// Writes a 32-bit integer value as the wanted integer type (5 to 13); bool is "the low byte is
// not 0", which keeps the byte's meaning without writing a byte a bool cannot hold.
void write_integer(TNAttributeType wanted, uint32_t bits, void *out)
{
    switch (wanted) {
    case kTNAttributeBool: *static_cast<bool *>(out) = (bits & 0xff) != 0; break;
    case kTNAttributeInt8:
    case kTNAttributeUInt8: *static_cast<uint8_t *>(out) = uint8_t(bits); break;
    case kTNAttributeInt16:
    case kTNAttributeUInt16: *static_cast<uint16_t *>(out) = uint16_t(bits); break;
    default: std::memcpy(out, &bits, sizeof bits); break;
    }
}

bool get_from_small_integer(int32_t value, TNAttributeType wanted, void *out)
{
    if (is_small_integer(wanted))
        write_integer(wanted, uint32_t(value), out);
    else if (is_wide_integer(wanted))
        *static_cast<int64_t *>(out) = value;
    else if (wanted == kTNAttributeFloat)
        *static_cast<float *>(out) = float(value);
    else if (wanted == kTNAttributeDouble)
        *static_cast<double *>(out) = double(value);
    else
        return false;
    return true;
}

// A 32-bit or narrower reader gets the low bits without clamping, so 0x100000001 reads as 1.
// Conversion to float may round.
bool get_from_wide_integer(int64_t value, TNAttributeType wanted, void *out)
{
    if (is_small_integer(wanted))
        write_integer(wanted, uint32_t(uint64_t(value)), out);
    else if (is_wide_integer(wanted))
        *static_cast<int64_t *>(out) = value;
    else if (wanted == kTNAttributeFloat)
        *static_cast<float *>(out) = float(value);
    else if (wanted == kTNAttributeDouble)
        *static_cast<double *>(out) = double(value);
    else
        return false;
    return true;
}

bool get_from_floating(double value, TNAttributeType wanted, void *out)
{
    // The test is on the double itself, so 0.5 is true although it would truncate to 0.
    if (wanted == kTNAttributeBool)
        *static_cast<bool *>(out) = value != 0;
    else if (wanted == kTNAttributeUInt32 || wanted == kTNAttributeULong)
        write_integer(wanted, uint32_t(uint64_t(x_truncate_i64(value))), out);
    else if (is_small_integer(wanted))
        write_integer(wanted, uint32_t(x_truncate_i32(value)), out);
    else if (is_wide_integer(wanted))
        *static_cast<int64_t *>(out) = x_truncate_i64(value);
    else if (wanted == kTNAttributeFloat)
        *static_cast<float *>(out) = float(value);
    else if (wanted == kTNAttributeDouble)
        *static_cast<double *>(out) = value;
    else
        return false;
    return true;
}

} // namespace

TNAttributeList *TNAttributeListSet(TNAttributeList *list, TNAtom atom, TNAttributeType type, const void *source)
{
    // The bounds keep make_value() and its default case to known types. Only kTNAttributePointer
    // may come without a source, as it reads none.
    if (type < kTNAttributePlainPointer || type > kLastType || (!source && type != kTNAttributePointer))
        return list;
    TNAttributeEntry *entry = find_entry(list, atom);
    const TNAttributeType old_type = entry ? entry_type(entry) : 0;
    // For a copied object this matches only when the source is the stored copy itself; any other
    // object goes on to be copied.
    if (entry && old_type == type && holds_object(type) &&
        entry->value.object == *static_cast<const OBTypeRef *>(source))
        return list;

    const bool reuse_block = entry && old_type == type && block_floats(type);
    Value value;
    // Nothing in the list has changed yet, so a failure here can return it as it was.
    if (!make_value(type, source, reuse_block ? entry->value.block : nullptr, &value))
        return list;

    if (!entry) {
        TNAttributeList *roomy = with_room(list);
        if (!roomy) {
            // The new value already has its own reference or block, which no entry will take over
            // now.
            release_value(type, value);
            return list;
        }
        list = roomy;
        entry = &entries_of(list)[list->count++];
        entry->flags = 0;
    } else if (!reuse_block) {
        release_value(old_type, entry->value);
    }
    entry->key = (atom & kAtomMask) | (type << kTypeShift);
    entry->value = value;
    return list;
}

bool TNAttributeListGet(TNAtom atom, TNAttributeType wanted, const TNAttributeList *list, void *out)
{
    const TNAttributeEntry *entry = find_entry(list, atom);
    if (!entry)
        return false;
    // Presence is answered before any type check, so this also finds kTNAttributePointer entries,
    // which fail below when a value is asked for.
    if (!out)
        return true;
    const TNAttributeType stored = entry_type(entry);
    // The three pointer types read as one another, because the caller receives just the address.
    if (stored >= kTNAttributePlainPointer && stored <= kTNAttributeCopiedObject) {
        if (wanted < kTNAttributePlainPointer || wanted > kTNAttributeCopiedObject)
            return false;
        *static_cast<void **>(out) = entry->value.pointer;
        return true;
    }
    if (is_small_integer(stored))
        return get_from_small_integer(entry->value.i32, wanted, out);
    if (is_wide_integer(stored))
        return get_from_wide_integer(entry->value.i64, wanted, out);
    if (is_floating(stored))
        return get_from_floating(entry->value.d, wanted, out);
    if (stored == kTNAttributeTransform3D && wanted == kTNAttributeAffineTransform) {
        TNTransform3DGetAffineTransform_(static_cast<DRAffineTransform *>(out),
                                         reinterpret_cast<const TNTransform3D *>(entry->value.block));
        return true;
    }
    // Points, sizes, rectangles and transforms are left, and apart from the case above they are
    // copied out only as their own type.
    if (stored != wanted)
        return false;
    if (stored == kTNAttributePoint || stored == kTNAttributeSize)
        std::memcpy(out, entry->value.floats, 2 * sizeof(float));
    else if (const uint32_t floats = block_floats(stored))
        std::memcpy(out, entry->value.block, floats * sizeof(float));
    else
        return false;
    return true;
}

void TNAttributeListFree(TNAttributeList *list)
{
    if (!list)
        return;
    TNAttributeEntry *entries = entries_of(list);
    // Values must go before the block that contains them; the block is then freed by its capacity,
    // not its count.
    for (uint32_t i = 0; i < list->count; ++i)
        release_value(entry_type(&entries[i]), entries[i].value);
    x_free(list, list_bytes(list->capacity));
}

void TNAttributeListApply(const TNAttributeList *list, TNAttributeListApplier function, void *context)
{
    if (!list || !function)
        return;
    const TNAttributeEntry *entries = entries_of(list);
    // Entries are appended, so counting down visits the newest first. Testing before the decrement
    // keeps the unsigned index from wrapping on an empty list.
    for (uint32_t i = list->count; i-- > 0;) {
        const TNAttributeEntry *entry = &entries[i];
        TNAttributeType type = entry_type(entry);
        const void *value = &entry->value;
        // The function gets a pointer into the list's own storage, not a copy. Floats are already
        // widened and small integers already fill i32, so only the reported type changes; 64-bit
        // integers, objects, points and sizes keep theirs.
        if (block_floats(type))
            value = entry->value.block;
        else if (is_floating(type))
            type = kTNAttributeDouble;
        else if (is_small_integer(type))
            type = type == kTNAttributeUInt8 || type == kTNAttributeUInt16 || type == kTNAttributeUInt32 ||
                           type == kTNAttributeULong
                       ? kTNAttributeULong
                       : kTNAttributeLong;
        function(entry->key & kAtomMask, value, type, context);
    }
}
