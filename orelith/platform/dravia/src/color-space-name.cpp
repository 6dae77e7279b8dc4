// Colour spaces by name, as the markup gives them ("kDRColorSpace" followed by the space's name).
#include "color-space.h"

#include <cstring>

extern "C" {

// Turns a name into a colour space by matching its UTF-8 text against a small table and passing
// the paired id to dr::make_named_space.
const OBStringRef kDRColorSpaceSRGB = __OBStringMakeConstantString("kDRColorSpaceSRGB");
const OBStringRef kDRColorSpaceGenericRGB = __OBStringMakeConstantString("kDRColorSpaceGenericRGB");
const OBStringRef kDRColorSpaceGenericGray = __OBStringMakeConstantString("kDRColorSpaceGenericGray");

DR_EXPORT DRColorSpaceRef DRColorSpaceCreateWithName(OBStringRef name)
{
    char text[64];
    // The longest known name needs 25 bytes with its terminator, so 64 leaves room.
    if (name == nullptr || !OBStringGetCString(name, text, sizeof text, kOBStringEncodingUTF8))
        return nullptr;
    // A new name needs an entry here and a case for its id in make_named_space.
    static const struct
    {
        const char *name;
        uint32_t id;
    } names[] = {{"kDRColorSpaceSRGB", kDRColorSpaceIDSRGB},
                 {"kDRColorSpaceGenericRGB", kDRColorSpaceIDGenericRGB},
                 {"kDRColorSpaceGenericGray", kDRColorSpaceIDGenericGray}};
    for (const auto &entry : names)
        if (std::strcmp(text, entry.name) == 0)
            return dr::make_named_space(entry.id);
    return nullptr;
}

}
