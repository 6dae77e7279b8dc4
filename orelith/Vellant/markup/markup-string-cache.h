#ifndef ORELITH_MARKUP_MARKUP_STRING_CACHE_H
#define ORELITH_MARKUP_MARKUP_STRING_CACHE_H

// Short string values a document repeats (key paths, modes, names of filters) made once: strings
// are immutable, so one object serves every element that spells the same text.
//
// Belongs to one parse context and its thread. Holds a reference to each string it keeps until it
// is cleared or destroyed.

#include <Obrion/OBString.h>

#include <cstddef>
#include <cstdint>

namespace TNML {

class StringCache {
public:
    StringCache() = default;
    StringCache(const StringCache &) = delete;
    StringCache &operator=(const StringCache &) = delete;
    ~StringCache() { clear(); }

    // The string of the UTF-8 bytes, with one reference for the caller; null when they are not
    // valid UTF-8 (nothing is kept then).
    OBStringRef string(const char *bytes, size_t length);
    void clear();

private:
    static constexpr size_t kMaxLength = 23;
    static constexpr uint32_t kSlots = 16;
    struct Slot {
        OBStringRef string;   // retained, or null
        uint8_t length;
        char bytes[kMaxLength];
    };
    Slot _slots[kSlots] = {};
};

} // namespace TNML

#endif
