// The standard colour spaces and the test whether a space needs colour matching.
#include "geometry/color.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Hands out shared colour spaces by index, each created on first request and then kept in a global
// table, and decides whether two spaces differ enough to need matching. The pointer returned is
// the table's own, with no extra reference for the caller. The native test also looks into the
// table, but never creates a space there.
std::atomic<DRColorSpaceRef> standard_spaces[7];
// One flag for each slot, so making one space does not hold up a request for another.
std::once_flag standard_space_made[7];

DRColorSpaceRef create_standard_space(int index)
{
    switch (index) {
    case TN::kStandardDeviceGray: return DRColorSpaceCreateDeviceGray();
    case TN::kStandardDeviceRGB: return DRColorSpaceCreateDeviceRGB();
    case TN::kStandardDisplayRGB: return DRColorSpaceCreateDisplayRGB();
    case TN::kStandardGenericGray: return DRColorSpaceCreateWithName(kDRColorSpaceGenericGray);
    case TN::kStandardGenericRGB: return DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    case TN::kStandardSRGB: return DRColorSpaceCreateWithName(kDRColorSpaceSRGB);
    }
    return nullptr;
}

} // namespace

DRColorSpaceRef TN::get_standard_color_space(int index)
{
    // Slot 0 is never filled; it lets the index address the arrays directly.
    if (index < 1 || index > 6)
        return nullptr;
    DRColorSpaceRef space = standard_spaces[index].load(std::memory_order_acquire);
    if (space)
        return space;
    // Made exactly once, by whichever thread comes first; racing threads wait for it.
    std::call_once(standard_space_made[index], [index] {
        standard_spaces[index].store(create_standard_space(index), std::memory_order_release);
    });
    // If creation gave null, the flag is spent all the same, so later calls return null without
    // another try.
    return standard_spaces[index].load(std::memory_order_acquire);
}

bool TN::color_space_is_native(DRColorSpaceRef space)
{
    if (!space)
        return true;
    // A slot not yet requested holds null, which cannot equal the non-null space tested here.
    if (space == standard_spaces[kStandardDeviceRGB].load(std::memory_order_acquire) ||
        space == standard_spaces[kStandardDisplayRGB].load(std::memory_order_acquire))
        return true;
    // As an unsigned value, a negative type becomes large and fails the comparison below.
    const uint32_t type = uint32_t(DRColorSpaceGetType(space));
    if (type <= 2)
        return true;
    if (type == kDRColorSpaceTypeNamed) {
        const void *descriptor = DRColorSpaceGetDescriptor(space);
        if (!descriptor)
            return false;
        uint32_t name;
        std::memcpy(&name, descriptor, sizeof(name));
        return name == 3 || name == 4;
    }
    return false;
}

bool TN::color_spaces_match(DRColorSpaceRef source, DRColorSpaceRef other)
{
    if (color_space_is_native(source))
        source = nullptr;
    if (color_space_is_native(other))
        other = nullptr;
    // The test is not symmetric: a native source matches any other space, while a non-native
    // source never matches a native one.
    if (!source)
        return true;
    if (!other)
        return false;
    return DRColorSpaceEqualToColorSpace(source, other);
}
