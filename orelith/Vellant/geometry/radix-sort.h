#ifndef ORELITH_GEOMETRY_RADIX_SORT_H
#define ORELITH_GEOMETRY_RADIX_SORT_H

#include <cstddef>
#include <cstdint>

namespace TN {

// A record sorted by its key; the value is whatever the caller pairs with it (an index or a pointer).
struct RadixPair {
    uint32_t key;
    uintptr_t value;
};

// Sorts by key, ascending, unsigned and stable. `scratch` (may be null) holds `count` records; without
// it the sort uses the stack for up to 512 records and malloc beyond (when that fails the records stay
// as they were).
void radix_sort_pairs(RadixPair *records, size_t count, RadixPair *scratch = nullptr);

} // namespace TN

#endif
