/*
 * Sorts 32-bit keys one byte at a time, moving records back and forth between the caller's array
 * and a scratch buffer.
 */
#include "geometry/radix-sort.h"

#include <cstdlib>

void TN::radix_sort_pairs(RadixPair *records, size_t count, RadixPair *scratch)
{
    if (count < 2)
        return;

    // One read of the keys serves all four passes, since reordering records does not change how
    // often a byte occurs.
    size_t counts[4][256] = {};
    for (size_t i = 0; i < count; ++i) {
        const uint32_t key = records[i].key;
        for (int b = 0; b < 4; ++b)
            ++counts[b][(key >> (8 * b)) & 0xff];
    }
    // Turns counts into first output positions: 2, 0, 3 becomes 0, 2, 2.
    for (int b = 0; b < 4; ++b) {
        size_t start = 0;
        for (size_t &c : counts[b]) {
            const size_t n = c;
            c = start;
            start += n;
        }
    }

    enum { kStackRecords = 512 };
    RadixPair stack[kStackRecords];
    RadixPair *heap = nullptr;
    if (!scratch) {
        if (count <= kStackRecords) {
            scratch = stack;
        } else {
            heap = static_cast<RadixPair *>(std::malloc(count * sizeof(RadixPair)));
            if (!heap)
                return;
            scratch = heap;
        }
    }

    // Four passes, least significant byte first, ending back in the caller's array.
    RadixPair *from = records, *to = scratch;
    for (int b = 0; b < 4; ++b) {
        size_t *position = counts[b];
        // Records are taken in order and each position advances, so equal bytes keep the order
        // earlier passes gave them.
        for (size_t i = 0; i < count; ++i)
            to[position[(from[i].key >> (8 * b)) & 0xff]++] = from[i];
        RadixPair *t = from;
        from = to;
        to = t;
    }
    std::free(heap);
}
