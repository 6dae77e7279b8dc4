/*
 * Keeps recent short strings in a small table where the hash of the bytes picks the single slot a
 * text may use. A hit returns the kept string with a new reference; a miss makes the string and
 * displaces whatever the slot held.
 */
#include "markup/markup-string-cache.h"

#include "x-hash.h"

#include <cstring>

namespace TNML {

OBStringRef StringCache::string(const char *bytes, size_t length)
{
    // Longer text bypasses the table, as it would not fit in the slot's bytes.
    if (length > kMaxLength)
        return OBStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(bytes), OBIndex(length),
                                       kOBStringEncodingUTF8, false);
    Slot &slot = _slots[x_bytes_hash(bytes, length) % kSlots];
    if (slot.string && slot.length == length && memcmp(slot.bytes, bytes, length) == 0)
        return static_cast<OBStringRef>(OBRetain(slot.string));
    OBStringRef made = OBStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(bytes), OBIndex(length),
                                               kOBStringEncodingUTF8, false);
    // Leaves the slot's old string in place when the new one cannot be made.
    if (!made)
        return nullptr;
    if (slot.string)
        OBRelease(slot.string);
    // This reference belongs to the slot; the one from creation goes to the caller.
    slot.string = static_cast<OBStringRef>(OBRetain(made));
    slot.length = uint8_t(length);
    memcpy(slot.bytes, bytes, length);
    return made;
}

void StringCache::clear()
{
    for (Slot &slot : _slots)
        if (slot.string) {
            OBRelease(slot.string);
            slot.string = nullptr;
        }
}

} // namespace TNML
