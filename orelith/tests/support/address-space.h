// What the process has mapped, read from /proc/self/maps: the number of mappings and their
// bytes, to see that memory mapped by a thread's work goes back when the thread ends.
#ifndef ORELITH_TESTS_ADDRESS_SPACE_H
#define ORELITH_TESTS_ADDRESS_SPACE_H

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace AddressSpace {

struct Mapped {
    size_t mappings = 0;
    size_t bytes = 0;
};

// Zero mappings when the file cannot be read.
inline Mapped now()
{
    Mapped mapped;
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return mapped;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        uintptr_t low = 0, high = 0;
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR, &low, &high) == 2) {
            ++mapped.mappings;
            mapped.bytes += high - low;
        }
    }
    std::fclose(maps);
    return mapped;
}

} // namespace AddressSpace

#endif
