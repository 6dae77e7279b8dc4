#include "geometry/color.h"

DRColorRef TN::create_pattern_color(DRPatternRef pattern)
{
    if (!pattern)
        return nullptr;
    DRColorSpaceRef space;
    const DRFloat colored[1] = {1.0f};
    const DRFloat uncolored[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const DRFloat *components;
    if (DRPatternIsColored(pattern)) {
        space = DRColorSpaceCreatePattern(nullptr);
        components = colored;
    } else {
        // A fresh device RGB space as the base: the pattern space holds on to it.
        DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
        space = DRColorSpaceCreatePattern(rgb);
        DRColorSpaceRelease(rgb);
        components = uncolored;
    }
    if (!space)
        return nullptr;
    DRColorRef color = DRColorCreateWithPattern(space, pattern, components);
    DRColorSpaceRelease(space);
    return color;
}
