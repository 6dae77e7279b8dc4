#include "render/model/color.h"

#include "geometry/color.h"
#include "render/model/pattern.h"

#include <Obrion/OBBase.h>

namespace TN {
namespace Render {

namespace {

// c x 255 + 0.5 truncated toward zero within 0..255; the range is checked before converting,
// so large values and NaN never reach the integer conversion.
uint32_t pack_component(float c)
{
    const float scaled = c * 255.0f + 0.5f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint32_t>(scaled);
}

const float kByteScale = 1.0f / 255.0f;

} // namespace

uint32_t pack_color(float r, float g, float b, float a, bool premultiply)
{
    if (premultiply) {
        r *= a;
        g *= a;
        b *= a;
    }
    return pack_component(r) << 24 | pack_component(g) << 16 | pack_component(b) << 8 | pack_component(a);
}

void unpack_color(uint32_t packed, float out[4])
{
    out[0] = float(packed >> 24) * kByteScale;
    out[1] = float((packed >> 16) & 0xff) * kByteScale;
    out[2] = float((packed >> 8) & 0xff) * kByteScale;
    out[3] = float(packed & 0xff) * kByteScale;
}

uint32_t color_from_dr_color(const void *value, DRColorSpaceRef space, Pattern **pattern)
{
    if (pattern)
        *pattern = nullptr;
    if (!value || OBGetTypeID(value) != DRColorGetTypeID())
        return 0;
    auto color = static_cast<DRColorRef>(const_cast<void *>(value));
    if (!(DRColorGetAlpha(color) > 0))
        return 0;
    // Pattern colours are drawn from their cell, not from a packed colour.
    if (DRPatternRef p = DRColorGetPattern(color)) {
        if (pattern)
            *pattern = Pattern::pattern_for_dr_pattern(p, space);
        return 0;
    }
    float components[4] = {0, 0, 0, 0};
    TN::get_color_components(color, space, components);
    return pack_color(components[0], components[1], components[2], components[3], true);
}

} // namespace Render
} // namespace TN
